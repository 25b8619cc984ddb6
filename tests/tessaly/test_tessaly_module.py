"""Loading the utility module: imports, the HTTP pool, the names and their order."""
import textwrap

import pytest
import urllib3

from quorvel.base import Tessaly as T

IMPORTS = ["deque", "time", "datetime", "re", "hashlib", "threading", "array", "traceback", "sys", "json", "copy",
           "importlib", "packaging", "np", "prettytable", "urllib3"]
FUNCTIONS = [
    "checkModuleVersion", "equals", "notequals", "toHex", "toHexDelim", "undefIfNone", "dict_depth", "postUrl",
    "readUrl", "postUrlNoException", "readUrlNoException", "format_exception", "is_list", "is_int_list",
    "is_str_list", "is_list_none", "matlabConvert", "isMatlabNaming", "find_line_data", "filesha256",
    "getRootNamespace", "getRootSchema", "getModuleVersions", "parseMseqCapability", "dictRename",
    "dictRenameCapitals", "dictReplace", "_convertToAscii", "_dictMatlabReplace", "_convertMatlabFieldName",
]
CLASSES = [
    "DeviceStatus", "IoddDev", "IoddEvent", "_IoddVarAccess", "_IoddSysAccess", "AccessLocks", "DeviceContent",
    "MasterCommands", "RepeatTimer", "ProcessDataStreamTable", "Stat", "StatMs", "StatSec", "StatMerge",
    "BaseStatistics", "Statistics", "MasterStatistics", "DevStatistics", "ConnStatistics", "DriverOptions",
    "CommonDriverManager", "Logger", "ErrorHandler",
    "NotImplementedAbstract", "NotImplementedYet", "VarnixException", "NonConformIoddException",
    "IoddCollectionException", "DriverException", "InvalidDataException", "CouldNotOpenMasterException",
    "InvalidCallException", "MasterException", "NotConnectedException", "MasterNotConnectedException",
    "NotSupportedError", "CommunicationFailedError", "MasterMalfunctionException", "CommException",
    "RequestException", "PermissionDeniedException", "IOLinkException", "InvalidIoddException",
    "NotSupportedBySimDeviceException", "SimNotPluggedinException", "NotSimulatorException", "NotAvailableException",
    "NoIoLinkException", "IndexUnavailableException", "TTimeException", "RecordFieldException",
    "BlockParameterException", "BlockParameterNotAllowedException", "BlockParameterAlreadyActiveException",
    "BlockParameterWritingNotActiveException", "BlockParameterReadingNotActiveException",
    "DriverIndexError", "DriverValueError", "DriverTypeError", "DriverOverflowError",
]
ALL_NAMES = IMPORTS + ["_http"] + FUNCTIONS + CLASSES


def test_counts():
    assert (len(IMPORTS), len(FUNCTIONS), len(CLASSES)) == (16, 30, 60)


def test_namespace_holds_only_the_listed_names_in_load_order():
    present = [n for n in vars(T) if not (n.startswith("__") and n.endswith("__"))]
    # classes of other parts of the module may still be missing; none may be extra or out of order
    assert present == [n for n in ALL_NAMES if n in vars(T)]
    own = IMPORTS + ["_http"] + FUNCTIONS + CLASSES[CLASSES.index("Logger"):]
    assert set(own) <= set(present)


def test_imports_are_the_modules():
    import array
    import collections
    import importlib.metadata
    import json
    import re

    import numpy
    import packaging.version
    import prettytable

    assert T.deque is collections.deque
    assert (T.array, T.json, T.re, T.np, T.prettytable) == (array, json, re, numpy, prettytable)
    assert T.importlib.metadata is importlib.metadata and T.packaging.version is packaging.version
    assert T.urllib3 is urllib3 and T.urllib3.util.Retry is urllib3.util.Retry


@pytest.mark.parametrize("name", FUNCTIONS)
def test_functions_belong_to_the_module(name):
    fn = getattr(T, name)
    assert fn.__name__ == name and fn.__module__ == "quorvel.base.Tessaly" and callable(fn)


def test_pool_settings():
    pool = T._http
    assert type(pool) is urllib3.PoolManager
    assert pool.connection_pool_kw["timeout"] == 10.0
    retry = pool.connection_pool_kw["retries"]
    default = urllib3.util.Retry()
    assert (retry.connect, retry.read, retry.status, retry.redirect) == (0, 0, 0, 3)
    assert (retry.total, retry.other, retry.backoff_factor, retry.raise_on_redirect) == (
        default.total, default.other, default.backoff_factor, default.raise_on_redirect)
    assert set(pool.connection_pool_kw) == {"timeout", "retries"}


def test_one_pool_for_every_module():
    from quorvel.base import _CorvaneBase

    assert T._http is T._http and _CorvaneBase.Tessaly._http is T._http


@pytest.mark.parametrize("package", ["prettytable", "packaging", "urllib3"])
def test_a_missing_package_stops_the_load_and_is_named(package, pyrun):
    code = textwrap.dedent(
        f"""
        import sys
        sys.modules["{package}"] = None
        from quorvel.base import Tessaly
        """
    )
    result = pyrun(code, check=False)
    assert result.returncode != 0
    # the interpreter's error for that package, as an import of it in Python would give
    assert "ModuleNotFoundError" in result.stderr and package in result.stderr
    assert "initialization failed" not in result.stderr


def test_numpy_is_imported_at_load_and_no_name_is_bound_later(pyrun):
    code = textwrap.dedent(
        """
        import sys
        from quorvel.base import Tessaly as T
        names = vars(T)
        print("numpy" in sys.modules, names["np"] is sys.modules.get("numpy"), "__getattr__" in names,
              "__dir__" in names, T.is_list(sys.modules["numpy"].zeros(2)))
        """
    )
    assert pyrun(code).stdout.split() == ["True", "True", "False", "False", "True"]


def test_a_broken_numpy_fails_the_load_with_its_own_error(pyrun, tmp_path):
    fake = tmp_path / "numpy"
    fake.mkdir()
    (fake / "__init__.py").write_text("raise RuntimeError('numpy is broken here')\n")
    code = textwrap.dedent(
        f"""
        import sys
        sys.path.insert(0, {str(tmp_path)!r})
        try:
            from quorvel.base import Tessaly
        except RuntimeError as e:
            print("failed:", e, "quorvel.base.Tessaly" in sys.modules)
        """
    )
    assert pyrun(code).stdout.strip() == "failed: numpy is broken here False"
