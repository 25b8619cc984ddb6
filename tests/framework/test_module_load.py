"""Loading _CorvaneBase: its globals in order, optional packages, platform flags (fresh interpreters)."""
import json
import textwrap

import pytest

# Runs in the fresh interpreter before the import: fakes and blocks modules through sys.modules and a
# meta-path finder, then imports the framework module and reports what it bound and what it warned.
PRELUDE = textwrap.dedent(
    """
    import importlib.abc, importlib.machinery, json, sys, types, warnings

    class _Fakes(importlib.abc.MetaPathFinder, importlib.abc.Loader):
        def __init__(self, bodies):
            self.bodies = bodies
        def find_spec(self, name, path, target=None):
            if name in self.bodies:
                return importlib.machinery.ModuleSpec(name, self, is_package=True)
        def create_module(self, spec):
            return None
        def exec_module(self, module):
            self.bodies[module.__name__](module)

    def fake(**bodies):
        sys.meta_path.insert(0, _Fakes({k.replace("__", "."): v for k, v in bodies.items()}))

    def block(*names):
        for name in names:
            sys.modules[name] = None
    """
)

REPORT = textwrap.dedent(
    """
    def show(name):
        if not hasattr(m, name):
            return "<unbound>"
        value = getattr(m, name)
        if value is None or isinstance(value, bool):
            return value
        if isinstance(value, types.ModuleType):
            return "module " + value.__name__
        return getattr(value, "__module__", "?") + "." + getattr(value, "__qualname__", "?")

    names = ["BleakScanner", "BleakClient", "BleakError", "BleakBluetoothNotAvailableError", "matplotlib",
             "plt", "FuncAnimation", "Figure", "FuncFormatter", "serial", "IS_DARWIN", "Tessaly"]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        import quorvel.base._CorvaneBase as m
        shown = {n: show(n) for n in names}
    print(json.dumps({
        "globals": shown,
        "warnings": [str(w.message) for w in caught if "matplotlib" in str(w.message)],
        "coinit_flags": getattr(sys, "coinit_flags", "<unset>"),
    }))
    """
)

FAKE_BLEAK = """
def bleak_body(module):
    class BleakScanner: pass
    class BleakClient: pass
    module.BleakScanner, module.BleakClient = BleakScanner, BleakClient

def bleak_exc_body(module):
    class BleakError(Exception): pass
    module.BleakError = BleakError
"""


def load(pyrun, setup):
    out = pyrun(PRELUDE + textwrap.dedent(setup) + REPORT)
    return json.loads(out.stdout.strip().splitlines()[-1])


def test_real_packages_bind_every_optional_name(pyrun):
    report = load(pyrun, "")
    g = report["globals"]
    assert g["BleakScanner"].endswith(".BleakScanner") and g["BleakClient"].endswith(".BleakClient")
    assert g["BleakError"] == "bleak.exc.BleakError"
    assert g["BleakBluetoothNotAvailableError"] == "bleak.exc.BleakBluetoothNotAvailableError"
    assert g["matplotlib"] == "module matplotlib" and g["plt"] == "module matplotlib.pyplot"
    assert g["FuncAnimation"] == "matplotlib.animation.FuncAnimation"
    assert g["Figure"] == "matplotlib.figure.Figure"
    assert g["FuncFormatter"] == "matplotlib.ticker.FuncFormatter"
    assert g["serial"] == "module serial"
    assert g["Tessaly"] == "module quorvel.base.Tessaly"
    assert report["warnings"] == []
    assert report["coinit_flags"] == "<unset>"  # not Windows: left alone
    assert g["IS_DARWIN"] is False


UNBOUND = "<unbound>"


@pytest.mark.parametrize(
    "setup, expected",
    [
        pytest.param(
            'block("bleak")',
            {"BleakScanner": None, "BleakClient": UNBOUND, "BleakError": UNBOUND,
             "BleakBluetoothNotAvailableError": None},
            id="without-bleak",
        ),
        pytest.param(
            FAKE_BLEAK + "fake(bleak=bleak_body, bleak__exc=bleak_exc_body)",
            {"BleakScanner": "__main__.bleak_body.<locals>.BleakScanner",
             "BleakClient": "__main__.bleak_body.<locals>.BleakClient",
             "BleakError": "__main__.bleak_exc_body.<locals>.BleakError",
             "BleakBluetoothNotAvailableError": None},
            id="bleak-without-not-available-error",
        ),
        pytest.param(
            # The scanner imports, the client does not: the scanner falls back to None and the names
            # after the failing one stay unbound.
            FAKE_BLEAK + "fake(bleak=lambda m: setattr(m, 'BleakScanner', object), bleak__exc=bleak_exc_body)",
            {"BleakScanner": None, "BleakClient": UNBOUND, "BleakError": UNBOUND,
             "BleakBluetoothNotAvailableError": None},
            id="bleak-without-client",
        ),
    ],
)
def test_bluetooth_package_is_optional(pyrun, setup, expected):
    g = load(pyrun, setup)["globals"]
    assert {name: g[name] for name in expected} == expected


def test_without_matplotlib_loads_silently(pyrun):
    report = load(pyrun, 'block("matplotlib")')
    g = report["globals"]
    assert (g["matplotlib"], g["plt"]) == (None, None)
    assert {g["FuncAnimation"], g["Figure"], g["FuncFormatter"]} == {UNBOUND}
    assert report["warnings"] == []


def test_broken_matplotlib_loads_with_one_warning(pyrun):
    report = load(pyrun, """
        def broken(module):
            raise ImportError("libfreetype.so.6: cannot open shared object file")
        fake(matplotlib=broken)
    """)
    g = report["globals"]
    assert (g["matplotlib"], g["plt"]) == (None, None)
    assert g["FuncAnimation"] == UNBOUND
    assert report["warnings"] == ["Failed to import matplotlib: libfreetype.so.6: cannot open shared object file"]


def test_broken_pyplot_after_matplotlib_still_falls_back(pyrun):
    # matplotlib itself imports, pyplot does not: both end up None, nothing later is bound.
    report = load(pyrun, """
        def broken(module):
            raise ImportError("no display backend")
        fake(matplotlib__pyplot=broken)
    """)
    g = report["globals"]
    assert (g["matplotlib"], g["plt"], g["FuncAnimation"]) == (None, None, UNBOUND)
    assert report["warnings"] == ["Failed to import matplotlib: no display backend"]


def test_another_error_of_the_plotting_package_ends_the_load(pyrun):
    code = PRELUDE + textwrap.dedent("""
        def broken(module):
            raise RuntimeError("plotting exploded")
        fake(matplotlib=broken)
        import quorvel.base._CorvaneBase as m
        print("loaded")
    """)
    result = pyrun(code, check=False)
    assert result.returncode != 0 and result.stdout == ""
    assert "RuntimeError: plotting exploded" in result.stderr


def test_plotting_is_imported_while_the_module_loads(pyrun):
    code = textwrap.dedent("""
        import sys
        import quorvel.base._CorvaneBase as m
        loaded = ("matplotlib.pyplot" in sys.modules, "plt" in vars(m), "FuncAnimation" in vars(m))
        import matplotlib.pyplot
        print(loaded, m.plt is matplotlib.pyplot)
    """)
    assert pyrun(code).stdout.strip() == "(True, True, True) True"


def test_without_serial_package_the_name_is_absent(pyrun):
    assert load(pyrun, 'block("serial")')["globals"]["serial"] == UNBOUND


@pytest.mark.parametrize("module, package", [
    ("Tessaly", "prettytable"), ("Tessaly", "packaging"), ("Tessaly", "urllib3"),
    *[("_CorvaneBase", p) for p in ["isodate", "psutil", "bitstring", "urllib3", "getmac", "icmplib"]],
    ("_Mirelo", "bitstring"), ("_Corvane", "yaml"), ("_Corvane", "case_insensitive_dict"),
])
def test_mandatory_package_missing_fails_the_load_with_the_import_error_of_that_package(pyrun, module, package):
    code = PRELUDE + textwrap.dedent(f"""
        block("{package}")
        try:
            import quorvel.base.{module}
        except BaseException as e:
            print(json.dumps([type(e).__name__, e.name, str(e)]))
        """)
    kind, name, text = json.loads(pyrun(code).stdout.strip().splitlines()[-1])
    assert kind == "ModuleNotFoundError" and name.split(".")[0] == package  # or the submodule imported
    assert package in text and "initialization failed" not in text


def test_windows_sets_com_flag_even_without_bleak(pyrun):
    report = load(pyrun, """
        import platform
        platform.system = lambda: "Windows"
        block("bleak")
    """)
    assert report["coinit_flags"] == 0
    assert report["globals"]["BleakScanner"] is None
    assert report["globals"]["IS_DARWIN"] is False


def test_windows_flag_is_set_before_bleak_loads(pyrun):
    out = pyrun(PRELUDE + textwrap.dedent("""
        import platform
        platform.system = lambda: "Windows"
        seen = []
        def bleak_body(module):
            seen.append(getattr(sys, "coinit_flags", "<unset>"))
            raise ModuleNotFoundError("No module named 'bleak'")
        fake(bleak=bleak_body)
        import quorvel.base._CorvaneBase
        print(sorted(set(seen)))
    """))
    assert out.stdout.strip() == "[0]"


def test_darwin_sets_is_darwin(pyrun):
    report = load(pyrun, """
        import platform
        platform.system = lambda: "Darwin"
    """)
    assert report["globals"]["IS_DARWIN"] is True
    assert report["coinit_flags"] == "<unset>"


# The module globals, in the order the module body binds them, then the shared types.
GLOBALS_IN_ORDER = [
    "sys", "platform", "IntEnum", "Enum", "deque", "ElementTree", "math", "ctypes", "inspect", "types",
    "socket", "os", "json", "time", "datetime", "threading", "ipaddress", "shutil", "tempfile", "csv",
    "traceback", "warnings", "struct", "queue", "asyncio", "functools", "BleakScanner", "BleakClient",
    "BleakError", "BleakBluetoothNotAvailableError", "isodate", "psutil", "bitstring", "urllib3", "getmac",
    "icmplib", "serial", "Tessaly", "IS_DARWIN", "hybrid_method", "SubAccMode", "MultiDataFunc", "DrvEnum", "DrvStrEnum", "PlotBackendEnum",
    "DbgThreadingLock",
]


def test_globals_are_bound_in_load_order():
    import quorvel.base._CorvaneBase as m

    bound = [name for name in vars(m) if name in GLOBALS_IN_ORDER]
    assert bound == GLOBALS_IN_ORDER


def test_bound_objects_are_the_standard_ones():
    import collections
    import enum
    import xml.etree.ElementTree

    import icmplib
    import quorvel.base._CorvaneBase as m
    import quorvel.base.Tessaly as tessaly

    assert m.IntEnum is enum.IntEnum and m.Enum is enum.Enum and m.deque is collections.deque
    assert m.ElementTree is xml.etree.ElementTree
    assert m.icmplib is icmplib and hasattr(m.icmplib, "ping")
    assert m.Tessaly is tessaly


def test_module_level_objects_report_the_module():
    import quorvel.base._CorvaneBase as m

    for name in ["SubAccMode", "MultiDataFunc", "DrvEnum", "DrvStrEnum", "PlotBackendEnum", "DbgThreadingLock",
                 "hybrid_method"]:
        assert getattr(m, name).__module__ == "quorvel.base._CorvaneBase", name


@pytest.mark.parametrize(
    "module, cls, member",
    [
        ("_CorvaneBase", "IoddMasterDriver", "connect"),  # instance method
        ("_CorvaneBase", "DrvEnum", "fromStr"),  # class method
        ("_CorvaneBase", "IoddBaseDriver", "sleep"),  # static method
        ("_Mirelo", "Sim", "read"),
        ("Tessaly", "Logger", "info"),
    ],
)
def test_methods_report_the_module_that_made_them(module, cls, member):
    import importlib

    m = importlib.import_module("quorvel.base." + module)
    assert getattr(getattr(m, cls), member).__module__ == m.__name__


def test_property_accessors_report_the_module():
    import quorvel.base._CorvaneBase as m

    prop = m.IoddMasterDriver.__dict__["eventCheckPeriod"]
    assert prop.fget.__module__ == prop.fset.__module__ == "quorvel.base._CorvaneBase"
