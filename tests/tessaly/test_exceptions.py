"""The exception classes: tree, documentation, messages and codes, and the IO-Link error forms."""
import pickle

import pytest

from quorvel.base import Tessaly as T

TREE = [
    ("NotImplementedAbstract", NotImplementedError, "Not implemented abstract exception"),
    ("NotImplementedYet", NotImplementedError, "Not implemented yet exception"),
    ("VarnixException", Exception, "Base class for Varnix exceptions"),
    ("NonConformIoddException", "VarnixException", "Non conform IODD exception"),
    ("IoddCollectionException", "VarnixException", "IoddCollection exception"),
    ("DriverException", "VarnixException", "Varnix driver exception"),
    ("InvalidDataException", "DriverException", "Invalid data received exception"),
    ("CouldNotOpenMasterException", "DriverException", "Could not open master driver exception"),
    ("InvalidCallException", "DriverException", "Invalid driver call exception"),
    ("MasterException", "DriverException", "Varnix master exception"),
    ("NotConnectedException", "VarnixException", "Not connected exception"),
    ("MasterNotConnectedException", "NotConnectedException", "Master not connected exception"),
    ("NotSupportedError", "DriverException", "Not supported exception"),
    ("CommunicationFailedError", "DriverException", "Communication failed exception"),
    ("MasterMalfunctionException", "DriverException", "Master malfunction exception"),
    ("CommException", "DriverException", "Communication exception"),
    ("RequestException", "DriverException", "Request exception"),
    ("PermissionDeniedException", "RequestException", "Permission denied exception"),
    ("IOLinkException", "VarnixException", "IO-Link exception"),
    ("InvalidIoddException", "VarnixException", "Invalid IODD exception"),
    ("NotSupportedBySimDeviceException", "VarnixException", "Function not supported by simulation device exception"),
    ("SimNotPluggedinException", "VarnixException", "Simulation device or master not plugged in exception"),
    ("NotSimulatorException", "VarnixException", "Not simulator exception"),
    ("NotAvailableException", "VarnixException", "Operation not available exception, check port config"),
    ("NoIoLinkException", "NotAvailableException", "IO-Link not active exception"),
    ("IndexUnavailableException", "VarnixException", "Index unavailable exception."),
    ("TTimeException", "VarnixException", "TTime exception."),
    ("RecordFieldException", "VarnixException", "Record field exception."),
    ("BlockParameterException", "VarnixException", "Block parameter exception"),
    ("BlockParameterNotAllowedException", "BlockParameterException", "Block parameter command not allowed exception"),
    ("BlockParameterAlreadyActiveException", "BlockParameterException", "Block parameter already active exception"),
    (
        "BlockParameterWritingNotActiveException",
        "BlockParameterException",
        "Block parameter writing not active exception",
    ),
    (
        "BlockParameterReadingNotActiveException",
        "BlockParameterException",
        "Block parameter reading not active exception",
    ),
]

NO_CODE = object()


BOTH = [("DriverIndexError", IndexError), ("DriverValueError", ValueError), ("DriverTypeError", TypeError),
        ("DriverOverflowError", OverflowError)]


def test_the_33_classes_are_defined_in_order_after_the_error_handler():
    names = [n for n in vars(T) if isinstance(getattr(T, n), type) and issubclass(getattr(T, n), BaseException)]
    assert names == [name for name, _, _ in TREE] + [name for name, _ in BOTH]
    module_names = list(vars(T))
    assert module_names.index("ErrorHandler") < module_names.index("NotImplementedAbstract")


@pytest.mark.parametrize("name,base,doc", TREE, ids=[t[0] for t in TREE])
def test_class_base_doc_and_names(name, base, doc):
    cls = getattr(T, name)
    expected_base = getattr(T, base) if isinstance(base, str) else base
    assert cls.__bases__ == (expected_base,)
    assert cls.__doc__ == doc
    assert cls.__module__ == "quorvel.base.Tessaly"
    assert cls.__qualname__ == name


@pytest.mark.parametrize("name, builtin", BOTH)
def test_driver_errors_that_are_also_the_interpreters(name, builtin):
    cls = getattr(T, name)
    assert cls.__bases__ == (T.DriverException, builtin) and cls.__module__ == "quorvel.base.Tessaly"
    e = cls("Invalid port: 9")
    assert (str(e), e.message, e.code) == ("Invalid port: 9", "Invalid port: 9", -1)


@pytest.mark.parametrize("name, builtin", BOTH)
def test_a_raised_driver_error_crosses_a_process_boundary(name, builtin):
    """Not bound in the module, the class of an error the package raises could not be pickled: the error of
    a call in a worker process (multiprocessing, concurrent.futures) could not be handed back."""
    e = getattr(T, name)("Invalid port: 9")
    back = pickle.loads(pickle.dumps(e))
    assert type(back) is type(e) and isinstance(back, builtin)
    assert (back.message, back.code, back.args) == ("Invalid port: 9", -1, ("Invalid port: 9",))


def test_the_simulator_refuses_a_port_with_the_exported_class(caller):
    from quorvel.base import _Mirelo

    base = _Mirelo.SimBaseDriver(options={"initMaster": ""})
    try:
        core = base.createSimMasterDriver("m", 4, "RIR").core
        with pytest.raises(T.DriverIndexError, match=r"^Invalid port: 9 \(the master has 4 ports\)$"):
            core.getPortMode(9)
        with pytest.raises(T.DriverValueError, match="^Invalid port: 'two'$"):
            core.getPortMode("two")
    finally:
        base.close()


class FakeMaster:
    address = "127.0.0.7"

    def __init__(self, info):
        self._masterInfo = info

    @staticmethod
    def driverName():
        return "RIR-IP"


MESSAGES = [
    ("root", lambda: T.VarnixException("x"), "x", -1),
    ("root code", lambda: T.VarnixException("x", 7), "x", 7),
    ("root bool code", lambda: T.VarnixException("x", True), "x", True),
    ("root text code", lambda: T.VarnixException("x", "7"), "x", NO_CODE),
    ("root keywords", lambda: T.VarnixException(message="m", code=3), "m", 3),
    ("driver", lambda: T.DriverException("d"), "d", -1),
    ("non-str message kept", lambda: T.CommException(b"\x01"), b"\x01", -1),
    ("invalid call", lambda: T.InvalidCallException("bad"), "bad Please send us traceback for analyse.", -1),
    ("master error", lambda: T.MasterException("127.0.0.5", b"\x01\xab"), "Master Error (127.0.0.5): 01.ab", -1),
    ("master error empty", lambda: T.MasterException(address=5, bytesdata=b""), "Master Error (5): ", -1),
    ("not connected", lambda: T.NotConnectedException(), "not connected", -1),
    ("master not connected", lambda: T.MasterNotConnectedException(), "Master not connected", -1),
    ("not supported", lambda: T.NotSupportedError(), "Not supported by this master", -1),
    ("not supported name", lambda: T.NotSupportedError(name="readEvent"), '"readEvent" is not supported by this master', -1),
    ("not supported message wins", lambda: T.NotSupportedError("own", "readEvent"), "own", -1),
    ("not supported empty", lambda: T.NotSupportedError("", ""), "Not supported by this master", -1),
    ("not supported int name", lambda: T.NotSupportedError(None, 17), '"17" is not supported by this master', -1),
    ("comm failed", lambda: T.CommunicationFailedError(), "Communication failed", -1),
    (
        "malfunction",
        lambda: T.MasterMalfunctionException(FakeMaster({"Product Name": "BNI"})),
        'RIR-IP: master malfunction detected: "BNI" (127.0.0.7). Please restart the master.',
        -1,
    ),
    (
        "malfunction without product",
        lambda: T.MasterMalfunctionException(masterDrv=FakeMaster({})),
        'RIR-IP: master malfunction detected: "None" (127.0.0.7). Please restart the master.',
        -1,
    ),
    ("request", lambda: T.RequestException("r"), "r", 0),
    ("request code", lambda: T.RequestException("r", 404), "r", 404),
    ("request none code", lambda: T.RequestException("r", None), "r", NO_CODE),
    ("permission", lambda: T.PermissionDeniedException("p", 403), "p", 403),
    ("invalid iodd", lambda: T.InvalidIoddException("a.xml"), 'Not a valid IODD: "a.xml"', -1),
    ("sim device", lambda: T.NotSupportedBySimDeviceException(), "Function not supported by simulation device", -1),
    ("not plugged", lambda: T.SimNotPluggedinException(), "Simulation device or master not plugged in", -1),
    ("not plugged none", lambda: T.SimNotPluggedinException(None), "Simulation device or master not plugged in", -1),
    ("not plugged text", lambda: T.SimNotPluggedinException("port 2"), "port 2", -1),
    ("not simulator", lambda: T.NotSimulatorException(), "not simulator", -1),
    ("not available", lambda: T.NotAvailableException("DI"), "DI not active", -1),
    ("no io-link", lambda: T.NoIoLinkException(), "IO-Link not active", -1),
    ("index", lambda: T.IndexUnavailableException("i"), "i", -1),
    ("block", lambda: T.BlockParameterException("b"), "b", -1),
    ("block not allowed", lambda: T.BlockParameterNotAllowedException(), "Block parameter command not allowed", -1),
    ("block active", lambda: T.BlockParameterAlreadyActiveException(), "Block parameter already active", -1),
    ("block writing", lambda: T.BlockParameterWritingNotActiveException(), "Block parameter writing not active", -1),
    ("block reading", lambda: T.BlockParameterReadingNotActiveException(), "Block parameter reading not active", -1),
]


@pytest.mark.parametrize("make,message,code", [m[1:] for m in MESSAGES], ids=[m[0] for m in MESSAGES])
def test_message_code_and_args(make, message, code):
    e = make()
    assert e.message == message
    assert e.args == (message,)
    assert str(e) == str(message)
    if code is NO_CODE:
        assert not hasattr(e, "code")
    else:
        assert e.code == code and type(e.code) is type(code)


@pytest.mark.parametrize(
    "make,text",
    [
        (lambda: T.NotImplementedAbstract(), "Abstract not implemented"),
        (lambda: T.NotImplementedYet(), "Not implemented yet"),
        (lambda: T.NotImplementedYet(""), "Not implemented yet"),
        (lambda: T.NotImplementedYet(message="multi-data"), "multi-data"),
    ],
)
def test_not_implemented_classes_carry_only_their_text(make, text):
    e = make()
    assert isinstance(e, NotImplementedError) and not isinstance(e, T.VarnixException)
    assert e.args == (text,) and str(e) == text
    assert not hasattr(e, "message") and not hasattr(e, "code")


def test_constructors_refuse_arguments_they_do_not_take():
    with pytest.raises(TypeError):
        T.NotImplementedAbstract("x")
    with pytest.raises(TypeError):
        T.NotConnectedException("x")
    with pytest.raises(TypeError):
        T.DriverException()


@pytest.mark.parametrize("make", [lambda: T.InvalidCallException(5), lambda: T.NotAvailableException(None)])
def test_suffixed_messages_need_text(make):
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize(
    "cls,caught",
    [
        ("RequestException", True),
        ("PermissionDeniedException", True),
        ("NotSupportedError", True),
        ("MasterException", True),
        ("MasterMalfunctionException", True),
        ("IOLinkException", False),
        ("NotConnectedException", False),
        ("MasterNotConnectedException", False),
        ("NotAvailableException", False),
    ],
)
def test_driver_exception_handler_catches_its_subtree_only(cls, caught):
    samples = {
        "RequestException": lambda: T.RequestException("r"),
        "PermissionDeniedException": lambda: T.PermissionDeniedException("p", 403),
        "NotSupportedError": lambda: T.NotSupportedError(),
        "MasterException": lambda: T.MasterException("a", b""),
        "MasterMalfunctionException": lambda: T.MasterMalfunctionException(FakeMaster({})),
        "IOLinkException": lambda: T.IOLinkException(1, None),
        "NotConnectedException": lambda: T.NotConnectedException(),
        "MasterNotConnectedException": lambda: T.MasterNotConnectedException(),
        "NotAvailableException": lambda: T.NotAvailableException("x"),
    }
    try:
        raise samples[cls]()
    except T.DriverException:
        got = True
    except T.VarnixException:
        got = False
    assert got == caught


def test_subclass_handlers():
    with pytest.raises(T.NotConnectedException):
        raise T.MasterNotConnectedException()
    with pytest.raises(T.NotAvailableException):
        raise T.NoIoLinkException()


class Source:
    """An error-text source as the caller object provides it."""

    def __init__(self, fail=None):
        self.fail = fail
        self.calls = []

    def _getErrorText(self, code):
        self.calls.append(("text", code))
        return f"text of {code}"

    def _getError(self, message):
        self.calls.append(("code", message))
        if self.fail:
            raise self.fail
        return 0x8023

    def __bool__(self):
        return True


@pytest.mark.parametrize("error", [0x8011, [0x80, 0x11], (0x80, 0x11)])
def test_iolink_error_without_source_gets_the_standard_text(error):
    e = T.IOLinkException(error, None)
    assert e.message == "IO-Link error code 0x8011"
    assert e.code == 32785


def test_iolink_error_code_zero_and_bool():
    assert T.IOLinkException(0, None).message == "IO-Link error code 0x0000"
    assert T.IOLinkException(0, None).code == 0
    assert T.IOLinkException(True, None).code is True


def test_iolink_error_text_from_source():
    src = Source()
    e = T.IOLinkException((0x80, 0x11), src)
    assert (e.message, e.code) == ("text of 32785", 32785)
    assert src.calls == [("text", 32785)]


def test_iolink_text_finds_its_code_through_the_source():
    src = Source()
    e = T.IOLinkException(message="Access denied", code=src)
    assert (e.message, e.code) == ("Access denied", 0x8023)


@pytest.mark.parametrize("fail", [T.VarnixException("none"), T.RecordFieldException("sub")])
def test_iolink_text_without_known_code_gets_minus_one(fail):
    e = T.IOLinkException("Access denied", Source(fail))
    assert (e.message, e.code) == ("Access denied", -1)


def test_iolink_source_errors_other_than_system_ones_propagate():
    with pytest.raises(KeyError):
        T.IOLinkException("Access denied", Source(KeyError("x")))
    with pytest.raises(AttributeError):
        T.IOLinkException("Access denied", None)
    with pytest.raises(IndexError):
        T.IOLinkException([0x80], None)


def test_iolink_text_and_code_kept_as_given():
    e = T.IOLinkException("Index not available", 0x8011)
    assert (e.message, e.code) == ("Index not available", 0x8011)
    b = T.IOLinkException(b"\x80\x11", 5)
    assert (b.message, b.code, str(b)) == (b"\x80\x11", 5, str(b"\x80\x11"))


def test_iolink_error_text_follows_a_replaced_error_handler(monkeypatch):
    class Handler:
        @staticmethod
        def getErrorMsg(code):
            return f"E{code}"

    monkeypatch.setattr(T, "ErrorHandler", Handler)
    assert T.IOLinkException(7, None).message == "E7"


def test_subclass_of_a_system_exception_from_python():
    class Mine(T.DriverException):
        pass

    e = Mine("m")
    assert (e.message, e.code, e.args) == ("m", -1, ("m",))
    with pytest.raises(T.VarnixException, match="^m$"):
        raise e
