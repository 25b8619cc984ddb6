"""Records and helpers built on the caller object: DeviceStatus, IoddDev, IoddEvent, the access helpers,
AccessLocks and DeviceContent. A small fake caller answers and logs every call made on it."""
import copy
import datetime
import inspect
import types

import pytest

from quorvel.base import Tessaly


class FakeCaller:
    """Answers what the records ask of the caller object and keeps every call in `log`, in order.
    `answers` maps an operation to a value, a callable computing it, or an exception to raise.
    It also serves as its own master driver (`_master`) and device driver (`_dev`)."""

    OPERATIONS = [
        "_checkLostDev", "_hasConnectionError", "_checkInspectionLevelWrongDev", "_hasIolink",
        "isWrongDevice", "getStatusPdInvalid", "read", "write", "getError", "getVariableNames",
        "getValueNames", "getValue", "sysCmd",
    ]

    def __init__(self, connected=True, **answers):
        self.log = []
        self._connected = connected
        self.answers = answers

    @property
    def connected(self):
        self.log.append(("connected",))
        return self._connected

    @property
    def _master(self):
        return self

    @property
    def _dev(self):
        return self

    def _call(self, op, *args, **kwargs):
        self.log.append((op, *args, *sorted(kwargs.items())))
        answer = self.answers[op]
        if isinstance(answer, BaseException):
            raise answer
        return answer(*args, **kwargs) if callable(answer) else answer

    def ops(self):
        return [entry[0] for entry in self.log]


def _operation(name):
    def method(self, *args, **kwargs):
        return self._call(name, *args, **kwargs)

    return method


for _name in FakeCaller.OPERATIONS:
    setattr(FakeCaller, _name, _operation(_name))


class FakeLogger:
    def __init__(self):
        self.notes = []

    def deprecated(self, msg, *args):
        self.notes.append(msg)


@pytest.fixture
def registered_logger(monkeypatch):
    logger = FakeLogger()
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=logger))
    return logger


# ---------------------------------------------------------------------------------------------
# DeviceStatus

STATUS_PROPS = ["lost", "preoperate", "wrongDevice", "pdValid", "connectionError"]


def connected_caller(**overrides):
    answers = dict(
        _checkLostDev=False, _hasConnectionError=False, _checkInspectionLevelWrongDev=False, _hasIolink=2,
        isWrongDevice=False, getStatusPdInvalid=False,
    )
    answers.update(overrides)
    return FakeCaller(True, **answers)


def test_status_of_a_disconnected_device_asks_nothing_else():
    caller = FakeCaller(False)
    status = Tessaly.DeviceStatus(caller)
    assert caller.log == []  # nothing asked at construction
    for prop in STATUS_PROPS:
        assert getattr(status, prop) == "not connected"
    assert status.connected is False
    assert caller.ops() == ["connected"] * 6
    assert repr(status) == str(status) == (
        '{\n    "DeviceStatus": {\n        "connected": false,\n        "lost": "not connected",\n'
        '        "preoperate": "not connected",\n        "wrongDevice": "not connected",\n'
        '        "pdValid": "not connected",\n        "connectionError": "not connected"\n    }\n}'
    )


@pytest.mark.parametrize(
    "lost_dev, conn_err, wrong_dev, expected, asked",
    [
        (True, True, True, True, ["_checkLostDev"]),
        (0, "broken", True, "broken", ["_checkLostDev", "_hasConnectionError"]),
        (0, None, 7, 7, ["_checkLostDev", "_hasConnectionError", "_checkInspectionLevelWrongDev"]),
        (None, 0, False, False, ["_checkLostDev", "_hasConnectionError", "_checkInspectionLevelWrongDev"]),
    ],
)
def test_lost_stops_at_the_first_true_check(lost_dev, conn_err, wrong_dev, expected, asked):
    caller = connected_caller(
        _checkLostDev=lost_dev, _hasConnectionError=conn_err, _checkInspectionLevelWrongDev=wrong_dev
    )
    assert Tessaly.DeviceStatus(caller).lost == expected
    assert caller.ops() == ["connected"] + asked


@pytest.mark.parametrize("iolink, expected", [(1, True), (2, False), (0, False)])
def test_preoperate_is_iolink_state_one(iolink, expected):
    caller = connected_caller(_hasIolink=iolink)
    assert Tessaly.DeviceStatus(caller).preoperate is expected
    assert caller.log[-1] == ("_hasIolink", ("diag", True))


@pytest.mark.parametrize("invalid, expected", [(False, True), (True, False), (0, True), ("yes", False)])
def test_pd_valid_negates_the_device_answer(invalid, expected):
    assert Tessaly.DeviceStatus(connected_caller(getStatusPdInvalid=invalid)).pdValid is expected


def test_wrong_device_asks_the_master_with_the_caller_and_passes_answers_unchanged():
    caller = connected_caller(isWrongDevice="maybe", _hasConnectionError=3)
    status = Tessaly.DeviceStatus(caller)
    assert status.wrongDevice == "maybe"
    assert caller.log[-1] == ("isWrongDevice", caller)
    assert status.connectionError == 3


def test_status_json_of_a_connected_device_and_the_order_of_questions():
    caller = connected_caller()
    text = repr(Tessaly.DeviceStatus(caller))
    assert text == (
        '{\n    "DeviceStatus": {\n        "connected": true,\n        "lost": false,\n'
        '        "preoperate": false,\n        "wrongDevice": false,\n        "pdValid": true,\n'
        '        "connectionError": false\n    }\n}'
    )
    asked = [op for op in caller.ops() if op != "connected"]
    assert asked == [
        "getStatusPdInvalid", "isWrongDevice", "_checkLostDev", "_hasConnectionError",
        "_checkInspectionLevelWrongDev", "_hasIolink", "_hasConnectionError",
    ]
    assert caller.ops().count("connected") == 6


def test_not_supported_shows_as_text_in_json_but_raises_from_the_property():
    err = Tessaly.NotSupportedError("no PD status on this master")
    caller = connected_caller(getStatusPdInvalid=err, isWrongDevice=Tessaly.NotSupportedError("no wrong dev"))
    status = Tessaly.DeviceStatus(caller)
    with pytest.raises(Tessaly.NotSupportedError):
        status.pdValid
    with pytest.raises(Tessaly.NotSupportedError):
        status.wrongDevice
    text = repr(status)
    assert '"pdValid": "no PD status on this master"' in text
    assert '"wrongDevice": "no wrong dev"' in text


@pytest.mark.parametrize(
    "overrides",
    [
        {"getStatusPdInvalid": Tessaly.DriverException("other driver failure")},
        {"_checkLostDev": RuntimeError("lost check failed")},
    ],
)
def test_other_failures_pass_through_the_text_form(overrides):
    caller = connected_caller(**overrides)
    expected = next(iter(overrides.values()))
    with pytest.raises(type(expected)) as info:
        repr(Tessaly.DeviceStatus(caller))
    assert info.value is expected


def test_not_connected_text_is_read_from_the_class_itself(monkeypatch):
    class Mine(Tessaly.DeviceStatus):
        _notConnText = "mine"

    assert Mine(FakeCaller(False)).lost == "not connected"
    monkeypatch.setattr(Tessaly.DeviceStatus, "_notConnText", "offline")
    assert Tessaly.DeviceStatus(FakeCaller(False)).pdValid == "offline"


# ---------------------------------------------------------------------------------------------
# IoddDev

class FakeMasterDriver:
    def __init__(self, portNumbering=0, name="Sim"):
        self.baseDrv = types.SimpleNamespace(portNumbering=portNumbering)
        self.name = name

    def driverName(self):
        return self.name


PAGE1 = {
    "Vendor ID": 888,
    "Device ID": 0x10203,
    "IO-Link Version ID": "1.1",
    "Frame Capability": {"IsduSupport": True, "Other Thing": 1},
    "Min Cycle Time": 2.3,
}


def make_dev(master=None, port=0, page1=None, devIdent=None, naming="original", address="127.0.0.5",
             masterName="M1", prodCode="PC-7"):
    return Tessaly.IoddDev(master, address, port, masterName, prodCode, devIdent=devIdent, page1=page1,
                           recordFieldNaming=naming)


@pytest.mark.parametrize(
    "master, port, port_id",
    [
        (None, 0, 0),
        (None, 3, 3),
        (FakeMasterDriver(0), 0, 0),
        (FakeMasterDriver(1), 0, 1),
        (FakeMasterDriver(5), 2, 3),  # shifts by exactly one
        (FakeMasterDriver(None), 2, 2),
    ],
)
def test_port_id_applies_the_base_drivers_port_numbering(master, port, port_id):
    dev = make_dev(master, port)
    assert dev.portId == port_id and type(dev.portId) is int
    assert dev.port == ("127.0.0.5", port_id)
    assert dev._port == port


def test_driver_and_master_fields():
    assert make_dev(FakeMasterDriver(name="RIR-IP")).driver == "RIR-IP"
    none = make_dev(None, masterName=None, prodCode=None)
    assert none.driver == "undefined"
    assert (none.masterName, none.masterProductCode) == ("undefined", "undefined")
    empty = make_dev(masterName="", prodCode="")
    assert (empty.masterName, empty.masterProductCode) == ("", "")


@pytest.mark.parametrize(
    "prop, successor, note",
    [
        ("name", "masterName", 'name: use "masterName" instead.'),
        ("productCode", "masterProductCode", 'productCode: use "masterProductCode" instead.'),
    ],
)
def test_deprecated_aliases_log_on_every_read(registered_logger, prop, successor, note):
    dev = make_dev()
    assert getattr(dev, prop) == getattr(dev, successor)
    getattr(dev, prop)
    assert registered_logger.notes == [note, note]


@pytest.mark.parametrize("prop", ["name", "productCode"])
def test_deprecated_alias_needs_a_registered_caller(monkeypatch, prop):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    with pytest.raises(AttributeError, match="^'NoneType' object has no attribute '_logger'$"):
        getattr(make_dev(), prop)


def test_page1_fields_in_original_naming():
    dev = make_dev(page1=PAGE1)
    assert (dev.vendorId, dev.deviceId, dev.ioLinkRevision, dev.isduSupported) == (888, 0x10203, "1.1", True)
    assert dev.page1 is PAGE1


def test_matlab_naming_converts_page1_keys_but_not_the_identification():
    ident = {"Vendor Name": "ACME", "Product-ID": "X1"}
    dev = make_dev(page1=PAGE1, devIdent=ident, naming="MATLAB")
    assert dev._recordFieldNaming is True
    assert set(dev.page1) == {"Vendor_ID", "Device_ID", "IO_Link_Version_ID", "Frame_Capability", "Min_Cycle_Time"}
    assert "Vendor ID" in PAGE1  # the caller's dict is left alone
    assert (dev.vendorId, dev.deviceId, dev.ioLinkRevision, dev.isduSupported) == (888, 0x10203, "1.1", True)
    assert dev.deviceIdentifier is ident


def test_page1_set_later_is_stored_unchanged_and_still_read_under_matlab_naming():
    dev = make_dev(naming="matlab")
    assert dev.vendorId is None
    assert dev._setPage1(PAGE1) is None
    assert dev.page1 is PAGE1
    assert (dev.vendorId, dev.isduSupported) == (888, True)


def test_invalid_naming_is_refused():
    with pytest.raises(Tessaly.VarnixException) as info:
        make_dev(naming="plain")
    assert str(info.value) == "Invalid record field naming: plain"


@pytest.mark.parametrize("page1", [None, {}])
def test_without_page1_the_ids_are_none(page1):
    dev = make_dev(page1=page1)
    assert [dev.vendorId, dev.deviceId, dev.ioLinkRevision, dev.isduSupported] == [None] * 4


@pytest.mark.parametrize(
    "page1, prop, result",
    [
        ({"Frame Capability": {"IsduSupport": False}}, "isduSupported", False),
        ({"Frame Capability": {}}, "isduSupported", None),
        ({"Frame Capability": {"Other": 1}}, "isduSupported", KeyError),
        ({"Device ID": 1}, "vendorId", KeyError),
    ],
)
def test_page1_lookups_and_missing_fields(page1, prop, result):
    dev = make_dev(page1=page1)
    if result is KeyError:
        with pytest.raises(KeyError):
            getattr(dev, prop)
    else:
        assert getattr(dev, prop) is result


@pytest.mark.parametrize("ident, expected", [(None, None), ({}, None), ({"Serial Number": "1"}, {"Serial Number": "1"})])
def test_device_identifier(ident, expected):
    assert make_dev(devIdent=ident).deviceIdentifier == expected


@pytest.mark.parametrize(
    "other_kwargs, equal",
    [
        (dict(masterName="other", prodCode="other", devIdent={"x": 1}), True),
        (dict(port=1), False),
        (dict(address="127.0.0.6"), False),
        (dict(page1={**PAGE1, "Vendor ID": 1}), False),
        (dict(page1={**PAGE1, "Device ID": 1}), False),
        (dict(page1={**PAGE1, "IO-Link Version ID": "1.0"}), True),
        (dict(master=FakeMasterDriver(1)), False),  # same port number, other port ID
    ],
)
def test_device_equality(other_kwargs, equal):
    base = make_dev(page1=PAGE1)
    kwargs = dict(page1=PAGE1)
    kwargs.update(other_kwargs)
    other = make_dev(**kwargs)
    assert (base == other) is equal
    assert (base != other) is (not equal)


def test_device_equality_duck_types_and_records_are_unhashable():
    dev = make_dev(page1=PAGE1)
    assert dev == types.SimpleNamespace(vendorId=888, deviceId=0x10203, port=("127.0.0.5", 0))
    with pytest.raises(AttributeError):
        dev == None  # noqa: E711
    with pytest.raises(TypeError):
        {dev}


def test_device_get_type_and_json():
    dev = make_dev(FakeMasterDriver(1, "Sim"), 2, page1=PAGE1, devIdent={"Serial Number": "Ä-1"})
    assert Tessaly.IoddDev._getType() is Tessaly.IoddDev and dev._getType() is Tessaly.IoddDev
    assert repr(dev) == str(dev) == (
        '{\n    "IoddDevice": {\n        "vendorId": 888,\n        "deviceId": 66051,\n        "driver": "Sim",\n'
        '        "master": {\n            "name": "M1",\n            "productCode": "PC-7"\n        },\n'
        '        "port": [\n            "127.0.0.5",\n            3\n        ],\n'
        '        "deviceIdentifier": {\n            "Serial Number": "Ä-1"\n        }\n    }\n}'
    )


def test_device_json_without_page1_or_master_logs_nothing(registered_logger):
    text = repr(make_dev(masterName=None))
    assert '"vendorId": null' in text and '"deviceId": null' in text and '"driver": "undefined"' in text
    assert '"name": "undefined"' in text and '"deviceIdentifier": null' in text
    assert registered_logger.notes == []


# ---------------------------------------------------------------------------------------------
# IoddEvent

EVENT = ("Temperature fault", 0x4000, "ERROR", "APPEARED", "DEVICE", 7, "12:30:45.123")


def make_event(address="127.0.0.5", port=1, description="Température trop haute", **items):
    fields = dict(zip(["name", "code", "type", "mode", "source", "counter", "time"], EVENT))
    fields.update(items)
    return Tessaly.IoddEvent(address, port, tuple(fields.values()), description)


def test_event_properties_map_the_tuple():
    ev = make_event()
    got = [ev.address, ev.port, ev.name, ev.description, ev.code, ev.type, ev.mode, ev.source, ev.counter, ev.time]
    assert got == ["127.0.0.5", 1, *EVENT[:1], "Température trop haute", *EVENT[1:]]


@pytest.mark.parametrize(
    "changes, kind, eq, exact",
    [
        (dict(time="00:00:00.000"), True, True, True),
        (dict(name="other", description="other", time="01:02:03.004"), True, True, False),
        (dict(port=2), True, False, False),
        (dict(address="127.0.0.9"), True, False, False),
        (dict(counter=8), True, False, False),
        (dict(source="MASTER"), False, False, False),
        (dict(code=1), False, False, False),
        (dict(type="WARNING"), False, False, False),
        (dict(mode="DISAPPEARED"), False, False, False),
        (dict(description="other"), True, True, False),
    ],
)
def test_event_comparisons(changes, kind, eq, exact):
    a, b = make_event(), make_event(**changes)
    assert (a.equalKind(b), a == b, a != b, a.equalExact(b)) == (kind, eq, not eq, exact)


def test_event_kind_stops_at_the_first_difference():
    class Probe:
        code = EVENT[1]
        source = "MASTER"

        @property
        def type(self):
            raise AssertionError("type must not be compared")

    assert make_event().equalKind(Probe()) is False


def test_event_equality_goes_through_the_records_own_equal_kind():
    class Loose(Tessaly.IoddEvent):
        def equalKind(self, event):
            return True

    a = Loose("127.0.0.5", 1, EVENT, "d")
    assert a == make_event(code=99, description="d")
    assert not a.equalExact(make_event(code=99, name="x", description="d"))


def test_event_against_foreign_objects_and_hashing():
    ev = make_event()
    with pytest.raises(AttributeError):
        ev == None  # noqa: E711
    with pytest.raises(AttributeError):
        ev in ["not an event"]
    with pytest.raises(TypeError):
        hash(ev)


@pytest.mark.parametrize("index, expected", [*[(i, EVENT[i]) for i in range(7)], (-1, EVENT[6]), (-7, EVENT[0])])
def test_event_indexing(index, expected):
    assert make_event()[index] == expected


@pytest.mark.parametrize(
    "index, error, text",
    [
        (7, IndexError, "Index out of range, only 0..6 allowed"),
        (-8, IndexError, "tuple index out of range"),
        ("0", TypeError, None),
        (slice(0, 2), TypeError, None),
    ],
)
def test_event_indexing_errors(index, error, text):
    with pytest.raises(error) as info:
        make_event()[index]
    if text:
        assert str(info.value) == text


def test_event_iterates_six_items_without_the_time():
    ev = make_event()
    assert tuple(ev) == EVENT[:6]
    name, code, typ, mode, source, counter = ev
    assert (name, counter) == (EVENT[0], EVENT[5])
    with pytest.raises(TypeError):
        len(ev)


def test_event_iteration_is_a_generator_reading_the_tuple_at_each_step():
    ev = make_event()
    it = iter(ev)
    assert inspect.isgenerator(it) and it.__qualname__ == "IoddEvent.__iter__"
    assert it.send(None) == EVENT[0]
    ev._event = tuple(f"new {i}" for i in range(7))  # read anew: later items come from the new tuple
    assert list(it) == ["new 1", "new 2", "new 3", "new 4", "new 5"]
    with pytest.raises(StopIteration):
        next(it)


def test_event_generator_ends_at_an_error_close_or_throw():
    short = Tessaly.IoddEvent("a", 0, EVENT[:2], "d")
    it = iter(short)
    assert [next(it), next(it)] == list(EVENT[:2])
    with pytest.raises(IndexError):
        next(it)
    with pytest.raises(StopIteration):  # a generator that raised is finished
        next(it)

    it = iter(make_event())
    next(it)
    it.close()
    with pytest.raises(StopIteration):
        next(it)

    it = iter(make_event())
    with pytest.raises(KeyError):
        it.throw(KeyError("x"))
    assert list(it) == []
    with pytest.raises(TypeError):
        iter(make_event()).send(1)  # a just-started generator takes only None


def test_event_get_type():
    assert Tessaly.IoddEvent._getType() is Tessaly.IoddEvent
    assert make_event()._getType() is Tessaly.IoddEvent


def test_event_json():
    assert repr(make_event(type=None)) == str(make_event(type=None)) == (
        '{\n    "Event": {\n        "address": "127.0.0.5",\n        "port": 1,\n'
        '        "name": "Temperature fault",\n        "description": "Température trop haute",\n'
        '        "code": 16384,\n        "type": null,\n        "mode": "APPEARED",\n        "source": "DEVICE",\n'
        '        "counter": 7,\n        "time": "12:30:45.123"\n    }\n}'
    )


def test_event_with_a_short_tuple_has_no_time():
    ev = Tessaly.IoddEvent("a", 0, EVENT[:6], "d")
    with pytest.raises(IndexError):
        ev.time
    with pytest.raises(IndexError):
        repr(ev)


# ---------------------------------------------------------------------------------------------
# Access helpers

def var_helper(**answers):
    caller = FakeCaller(**answers)
    return Tessaly._IoddVarAccess(caller), caller


def test_variable_read_and_write():
    helper, caller = var_helper(read=lambda name: f"value of {name}", write=0)
    assert helper.Temperature == "value of Temperature"
    helper.Setpoint = 12.5
    assert caller.log == [("read", "Temperature"), ("write", "Setpoint", 12.5)]
    assert "Setpoint" not in vars(helper)


@pytest.mark.parametrize(
    "ret, digits",
    [(5, "0005"), (32803, "8023"), (74565, "12345"), (0x80, "0080")],
)
def test_variable_write_error_text(ret, digits):
    helper, caller = var_helper(write=ret, getError=lambda code: f"error {code}")
    with pytest.raises(Tessaly.VarnixException) as info:
        helper.Setpoint = 1
    assert str(info.value) == f"Error 0x{digits}: error {ret}"
    assert info.value.code == -1
    assert caller.log[-1] == ("getError", ret)


def test_assigning_ioc_writes_a_device_variable_and_keeps_the_caller():
    helper, caller = var_helper(write=0)
    helper._ioc = "replacement"
    assert caller.log == [("write", "_ioc", "replacement")]
    assert helper._ioc is caller


def test_own_members_never_ask_the_device():
    var, caller = var_helper()
    sys_helper = Tessaly._IoddSysAccess(caller)
    assert var._ioc is caller and sys_helper._ioc is caller
    var.__dir__, sys_helper.__getattr__, var.__class__
    assert caller.log == []


@pytest.mark.parametrize("name", ["_private", "__array__", "_repr_html_"])
def test_underscore_names_are_device_variables_too(name):
    helper, caller = var_helper(read=lambda n: f"value of {n}")
    assert getattr(helper, name) == f"value of {name}"
    assert caller.log == [("read", name)]


@pytest.mark.parametrize("name", ["_private", "__array__"])
def test_underscore_names_are_system_commands_too(name):
    caller = FakeCaller(getValue=lambda index, key: 7 if key == name else "seven")
    helper = Tessaly._IoddSysAccess(caller)
    assert getattr(helper, name).__doc__ == "System command 7 (0x7) : seven"
    assert caller.log == [("getValue", 2, name), ("getValue", 2, 7)]


@pytest.mark.parametrize("cls_name", ["_IoddVarAccess", "_IoddSysAccess"])
def test_copies_and_bare_helpers_do_not_recurse(cls_name):
    cls = getattr(Tessaly, cls_name)
    caller = FakeCaller()
    dup = copy.copy(cls(caller))
    assert dup._ioc is caller and caller.log == []
    bare = cls.__new__(cls)
    with pytest.raises(AttributeError):
        bare.Temperature


def test_variable_dir_lists_the_callers_names_sorted():
    helper, caller = var_helper(getVariableNames=["b_var", "A_var", "a_var"])
    assert dir(helper) == ["A_var", "a_var", "b_var"]
    assert caller.log == [("getVariableNames", ("matlabNaming", True), ("sort", True))]


SYS_COMMANDS = {"Restore factory settings": 130, "Device reset": 128}


def sys_helper(**answers):
    def get_value(index, key):
        assert index == 2
        if isinstance(key, int):
            return {v: k for k, v in SYS_COMMANDS.items()}[key]
        return SYS_COMMANDS[key]

    caller = FakeCaller(getValue=get_value, getValueNames=["Device reset", "Restore-factory settings"], **answers)
    return Tessaly._IoddSysAccess(caller), caller


def test_system_command_attribute_is_a_documented_function_sending_on_each_call():
    helper, caller = sys_helper(sysCmd=lambda name: f"sent {name}")
    fn = getattr(helper, "Restore factory settings")
    assert fn.__doc__ == "System command 130 (0x82) : Restore factory settings"
    assert caller.ops() == ["getValue", "getValue"]
    assert caller.log[1] == ("getValue", 2, 130)
    assert fn() == "sent Restore factory settings"
    assert fn() == "sent Restore factory settings"
    assert caller.ops().count("sysCmd") == 2
    assert getattr(helper, "Device reset") is not getattr(helper, "Device reset")


def test_unknown_system_command_raises_what_the_caller_raises():
    helper, caller = sys_helper()
    with pytest.raises(KeyError):
        helper.Explode
    assert "sysCmd" not in caller.ops()


def test_system_command_dir_uses_matlab_names():
    helper, caller = sys_helper()
    assert dir(helper) == ["Device_reset", "Restore_factory_settings"]
    assert caller.log == [("getValueNames", 2, ("sort", True))]


@pytest.mark.parametrize("name", ["Device_reset", "_ioc", "anything"])
def test_system_command_helper_refuses_assignments(name):
    helper, caller = sys_helper()
    with pytest.raises(Tessaly.VarnixException) as info:
        setattr(helper, name, 1)
    assert str(info.value) == "Set attribute for system command accessor not allowed"
    assert helper._ioc is caller and caller.log == []


# ---------------------------------------------------------------------------------------------
# AccessLocks

@pytest.mark.parametrize("prop, sub", [("localParameterizationLock", 3), ("localUserInterfaceLock", 4)])
def test_access_lock_properties_go_to_the_device_every_time(prop, sub):
    caller = FakeCaller(read=lambda *a: a == (12, sub), write=0x8033)
    locks = Tessaly.AccessLocks(caller)
    assert getattr(locks, prop) is True
    assert getattr(locks, prop) is True
    setattr(locks, prop, True)  # the write result is not examined
    assert caller.log == [("read", 12, sub), ("read", 12, sub), ("write", 12, sub, True)]
    with pytest.raises(AttributeError):
        delattr(locks, prop)


@pytest.mark.parametrize(
    "value, expected",
    [
        ({"Local Parameterization": True, "Name": "Zähler"},
         '{\n    "AccessLocks": {\n        "Local Parameterization": true,\n        "Name": "Zähler"\n    }\n}'),
        (b"\x00\x0c".hex(), '{\n    "AccessLocks": "000c"\n}'),
    ],
)
def test_access_locks_json(value, expected):
    caller = FakeCaller(read=value)
    assert repr(Tessaly.AccessLocks(caller)) == expected
    assert caller.log == [("read", 12)]


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda: Tessaly.VarnixException("index not available"), "index not available"),
        (lambda: Tessaly.IndexUnavailableException("index not available"), "index not available"),
        (lambda: Tessaly.NotConnectedException(), "not connected"),
        (lambda: Tessaly.IOLinkException(0x8011, None), "IO-Link error code 0x8011"),
    ],
)
def test_access_locks_json_shows_system_failures_as_text(make, text):
    caller = FakeCaller(read=make())
    assert repr(Tessaly.AccessLocks(caller)) == '{\n    "AccessLocks": "%s"\n}' % text


def test_access_locks_json_raises_other_failures():
    caller = FakeCaller(read=OSError("gone"))
    with pytest.raises(OSError):
        repr(Tessaly.AccessLocks(caller))


# ---------------------------------------------------------------------------------------------
# DeviceContent

def test_empty_device_content():
    content = Tessaly.DeviceContent()
    assert [content.master, content.port, content.date, content.time] == [None] * 4
    assert content.hasIodd() is False


@pytest.fixture
def fixed_clock(monkeypatch):
    calls = []

    def now():
        calls.append(1)
        return datetime.datetime(2025, 2, 3, 9, 5, 7, 999999)

    fake = types.SimpleNamespace(datetime=types.SimpleNamespace(now=now))
    monkeypatch.setattr(Tessaly, "datetime", fake)
    return calls


@pytest.mark.parametrize("data", [b"", {}, b"\x01\x02", 0])
def test_content_with_data_is_stamped_from_one_clock_reading(fixed_clock, data):
    content = Tessaly.DeviceContent({"Vendor Name": "X"}, 2, data)
    assert (content.date, content.time) == ("2025-02-03", "09:05:07")
    assert len(fixed_clock) == 1
    assert content._data is data and content.port == 2


def test_content_without_data_has_no_stamp(fixed_clock):
    info = {"Vendor Name": "X"}
    content = Tessaly.DeviceContent(info, 1, None)
    assert content.master is info and content.port == 1
    assert (content.date, content.time) == (None, None)
    assert fixed_clock == []


@pytest.mark.parametrize("naming, matlab", [("MATLAB", True), ("matlab", True), ("Original", False)])
def test_content_naming_is_matched_without_case(naming, matlab):
    info = {"Vendor Name": "X", "Serial-Number": "1"}
    content = Tessaly.DeviceContent(info, recordFieldNaming=naming)
    if matlab:
        first, second = content.master, content.master
        assert first == second == {"Vendor_Name": "X", "Serial_Number": "1"}
        assert first is not second
        assert info == {"Vendor Name": "X", "Serial-Number": "1"}
    else:
        assert content.master is info


def test_content_with_invalid_naming_is_refused():
    with pytest.raises(Tessaly.VarnixException) as info:
        Tessaly.DeviceContent(recordFieldNaming="plain")
    assert str(info.value) == "Invalid record field naming: plain"


def test_content_matlab_master_without_information_fails_clearly():
    content = Tessaly.DeviceContent(recordFieldNaming="matlab")
    with pytest.raises(Tessaly.VarnixException):
        content.master


def test_content_has_iodd():
    assert Tessaly.DeviceContent(ioc=FakeCaller()).hasIodd() is True
    assert Tessaly.DeviceContent(ioc=None).hasIodd() is False


# ---------------------------------------------------------------------------------------------
# What help() shows of the records: the meaning of each property and method

DOCUMENTED = [
    ("DeviceStatus", "connected", "Device is connected."),
    ("DeviceStatus", "lost", "Connection to the device or to the master is lost, or a wrong device or a wrong "
                             "data-storage content is in place."),
    ("DeviceStatus", "preoperate", "Port of the device is in preoperate mode (set by setPortConfig)."),
    ("DeviceStatus", "wrongDevice", "Wrong device on the port: the inspection level of the port is compatible "
                                    "and the vendor ID or the device ID differs."),
    ("DeviceStatus", "pdValid", "Process data of the device are valid."),
    ("DeviceStatus", "connectionError", "Connection to the master is broken."),
    ("IoddDev", "address", "Master address"),
    ("IoddDev", "portId", "Port ID"),
    ("IoddDev", "port", "Port: tuple of master address and port ID"),
    ("IoddDev", "driver", "Driver name"),
    ("IoddDev", "name", 'Master name (deprecated: use "masterName")'),
    ("IoddDev", "masterName", "Master name"),
    ("IoddDev", "vendorId", "Vendor ID"),
    ("IoddDev", "deviceId", "Device ID"),
    ("IoddDev", "ioLinkRevision", "IO-Link revision"),
    ("IoddDev", "isduSupported", "ISDU support"),
    ("IoddDev", "page1", "Direct parameter page 1"),
    ("IoddDev", "productCode", 'Master product code (deprecated: use "masterProductCode")'),
    ("IoddDev", "masterProductCode", "Master product code"),
    ("IoddDev", "deviceIdentifier", "Device identification (dict)"),
    ("IoddEvent", "address", "Event address (the master)"),
    ("IoddEvent", "port", "Event port"),
    ("IoddEvent", "name", "Event name"),
    ("IoddEvent", "description", "Event description"),
    ("IoddEvent", "code", "Event code"),
    ("IoddEvent", "time", "Event time, form hh:mm:ss.fff"),
    ("IoddEvent", "type", "Event type"),
    ("IoddEvent", "mode", "Event mode"),
    ("IoddEvent", "source", "Event source"),
    ("IoddEvent", "counter", "Event counting number"),
    ("IoddEvent", "equalKind", "Event is of the same kind: code, type, mode and source are equal."),
    ("IoddEvent", "equalExact", "Event is exactly equal: equal, and name and description are equal too."),
    ("IoddEvent", "__eq__", "Event is equal: address, port, code, type, mode, source and counter are equal."),
    ("IoddEvent", "__getitem__", "Item of the event tuple (deprecated: use the properties)"),
    ("AccessLocks", "localParameterizationLock", "Local parameterization lock"),
    ("AccessLocks", "localUserInterfaceLock", "Local user interface lock"),
    ("MasterCommands", None, "Base master commands."),
]


@pytest.mark.parametrize("cls_name, member, first_line", DOCUMENTED)
def test_records_document_their_members(cls_name, member, first_line):
    cls = getattr(Tessaly, cls_name)
    doc = (cls if member is None else cls.__dict__[member]).__doc__
    assert doc is not None and doc.split("\n")[0] == first_line


@pytest.mark.parametrize("member, values", [
    ("type", ["NOTIFICATION: notification event", "WARNING: warning event", "ERROR: error event"]),
    ("mode", ["SINGLE_SHOT: single shot event", "APPEARED: an appeared event", "DISAPPEARED: a disappeared event"]),
    ("source", ["GATEWAY: the gateway", "MASTER: the master", "PORT: the port", "DEVICE: the device"]),
])
def test_event_texts_document_their_values(member, values):
    doc = Tessaly.IoddEvent.__dict__[member].__doc__
    assert doc.split("\n")[2:] == values


@pytest.mark.parametrize("member, texts", [
    ("localParameterizationLock", ["True (locked): the control elements on the device are disabled (write protection)",
                                   "False (unlocked): unlocked"]),
    ("localUserInterfaceLock", ["True (locked): the controls and displays on the device are disabled",
                                "False (unlocked): unlocked"]),
])
def test_access_locks_document_their_values(member, texts):
    assert Tessaly.AccessLocks.__dict__[member].__doc__.split("\n")[2:] == texts


def test_status_tells_what_to_check():
    assert "look first at wrongDevice" in Tessaly.DeviceStatus.__dict__["lost"].__doc__
    assert "try to reconnect the master" in Tessaly.DeviceStatus.__dict__["connectionError"].__doc__
