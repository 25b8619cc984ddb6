"""IoddMasterDriver: port selections, per-port data, multi-data collections and the plural port-mode operations."""
import array
import enum

import pytest
from master_stubs import M, Mode, StubMaster, register, registry, stub  # noqa: F401

from quorvel.base import _CorvaneBase as fw

F = fw.MultiDataFunc


class Port(enum.IntEnum):
    THREE = 3


# On a master with four ports: (ports, data, normalised selection)
PARSE = [
    (None, None, [0, 1, 2, 3]),
    (None, ["a", "b"], [0, 1]),
    (None, ("a", "b"), [0, 1, 2, 3]),  # only a list sets the count
    (None, [], []),
    (2, None, [2]),
    (2, ["a", "b", "c"], [2]),
    (-1, None, [3]),  # -1 .. -numPorts count from the last port
    (-4, None, [0]),
    ([0, -4], None, [0, 0]),
    (-5, None, [-5]),
    (7, None, [7]),
    ("2", None, [2]),
    (2.9, None, [2]),
    (True, None, [1]),
    (Port.THREE, None, [3]),
    ((3, 1), None, [3, 1]),
    ([1, 1], None, [1, 1]),
    (range(2), None, [0, 1]),
    ({2}, None, [2]),
    (array.array("b", [1, -1]), None, [1, 3]),
    ([], None, []),
]


@pytest.mark.parametrize("ports, data, expected", PARSE, ids=[repr(p[0]) + "-" + repr(p[1]) for p in PARSE])
def test_parse_ports(stub, ports, data, expected):
    got = stub._parsePorts(ports, data)
    assert got == expected and type(got) is list and all(type(p) is int for p in got)


def test_parse_ports_gives_a_new_list(stub):
    ports = [0, 1]
    assert stub._parsePorts(ports) is not ports


@pytest.mark.parametrize("ports, error", [("x", ValueError), ([0, None], TypeError), (object(), TypeError)])
def test_parse_ports_refuses_what_int_refuses(stub, ports, error):
    with pytest.raises(error):
        stub._parsePorts(ports)


class Dev:
    def __init__(self, connected=True):
        self._connected = connected

    def connected(self):
        return self._connected


def test_get_ports_all_connected_and_free(registry):
    m = StubMaster(numPorts=4)
    register(registry, m, active=True)
    registry.addPort(m.address, 2, Dev())
    registry.addPort(m.address, 0, Dev())
    assert m._getPorts() == [0, 1, 2, 3]
    assert m._getPorts(True) == [2, 0]  # the registry's order
    assert m._getPorts(False) == [1, 3] and m._getPorts(0) == [1, 3]


def test_get_ports_of_a_master_unknown_to_the_registry(stub):
    assert stub._getPorts(True) == [] and stub._getPorts(False) == [0, 1, 2, 3]


@pytest.mark.parametrize("numPorts, ports, multi", [
    (4, None, True), (4, [3], False), (4, [1, 1], True), (4, 2, False), (4, (0, 1), True), (4, range(3), True),
    (4, [], False), (1, None, False), (1, [0, 0], False), (0, None, False),
])
def test_is_multi_ports(stub, numPorts, ports, multi):
    stub.numPorts = numPorts
    assert stub._isMultiPorts(ports) is multi


@pytest.mark.parametrize("data, index, islist, length, expected", [
    (["a", "b"], 1, True, 2, "b"),
    (["a", "b"], 0, True, 2, "a"),
    (["a", "b"], 3, True, 2, "b"),  # a short list gives its last element to every further port
    ("x", 3, False, 0, "x"),
    (["a", "b"], 0, False, 2, ["a", "b"]),
])
def test_extract_data(data, index, islist, length, expected):
    assert M.extractData(data, index, islist, length) == expected


@pytest.mark.parametrize("ret, ports, single", [
    (["r"], 2, True), (["r"], True, True), (["r"], Port.THREE, True), (["r"], 2.0, True),
    (["r"], [2], False), (["r"], None, False), (["r"], (2,), False), (["r"], "2", False),
    (["r1", "r2"], 2, False), ([], 2, False),
])
def test_is_single_port_ret(ret, ports, single):
    assert M.isSinglePortRet(ret, ports) is single


# getPortMode of the stub: OPERATE on even ports, SIO_INPUT on odd ones
@pytest.mark.parametrize("ports, expected", [
    (2, Mode.OPERATE),
    (-1, Mode.SIO_INPUT),
    ([2], [Mode.OPERATE]),
    ((1, 2), Mode.SIO_INPUT),  # any selection but a list gives the mode of its first port alone
    (range(2, 4), Mode.OPERATE),
    (None, [Mode.OPERATE, Mode.SIO_INPUT, Mode.OPERATE, Mode.SIO_INPUT]),
    ([], []),
])
def test_get_port_modes(stub, ports, expected):
    assert stub.getPortModes(ports) == expected


@pytest.mark.parametrize("ports", [(), range(0)])
def test_get_port_modes_of_an_empty_selection_that_is_no_list_has_no_first_port(stub, ports):
    with pytest.raises(IndexError):
        stub.getPortModes(ports)
    assert stub.calls == []


def test_get_port_modes_asks_each_port_without_taking_the_lock_itself(stub):
    stub.getPortModes([3, 1])
    assert stub.calls == [("getPortMode", 3), ("getPortMode", 1)]
    assert not stub._threadLock.locked()


DS, IOL, INSP = M.DataStorageCfg, M.IolVersion, M.InspectionLevel


def test_set_port_modes_configures_every_port_and_marks_the_last(stub):
    assert stub.setPortModes(None, Mode.OPERATE) is None
    # unchanged pin 2, 32 bytes in and out, data storage off, IO-Link 1.1, no validation
    expected = (Mode.OPERATE, None, 32, 32, DS.DISABLED, IOL.IOL_11, INSP.NO_CHECK, 0, 0)
    assert stub.calls == [("setPortConfig", p, expected, {"lastPort": p == 3}) for p in range(4)]


def test_set_port_modes_passes_its_arguments_in_the_order_of_set_port_config(stub):
    stub.setPortModes(-3, Mode.SIO_OUTPUT, M.DioMode.INPUT, DS.UPLOAD, IOL.IOL_10, INSP.IDENTICAL, 0x123, 5, 2, 1)
    assert stub.calls == [("setPortConfig", 1,
                           (Mode.SIO_OUTPUT, M.DioMode.INPUT, 2, 1, DS.UPLOAD, IOL.IOL_10, INSP.IDENTICAL, 0x123, 5),
                           {"lastPort": True})]


def test_set_port_modes_stops_at_the_first_failure(stub):
    def setPortConfig(port, *args, **kwargs):
        stub.calls.append(port)
        if port == 1:
            raise RuntimeError("port 1 refused")

    stub.setPortConfig = setPortConfig
    with pytest.raises(RuntimeError, match="port 1 refused"):
        stub.setPortModes([0, 1, 2], Mode.OPERATE)
    assert stub.calls == [0, 1]


@pytest.mark.parametrize("ports", [[], ()])
def test_set_port_modes_of_no_port_is_an_index_error(stub, ports):
    with pytest.raises(IndexError):
        stub.setPortModes(ports, Mode.OPERATE)
    assert stub.calls == []


# ---------------------------------------------------------------------------------------------
# Multi-data collections


class Iodd:
    def __init__(self, port):
        self.port = ("127.0.0.1", port)


DEV_READ = F.DEVICE | F.READ
DEV_WRITE = F.DEVICE | F.WRITE


@pytest.mark.parametrize("coll, multi", [
    ([], False),
    ([(DEV_READ, None, Iodd(0)), (DEV_READ, None, Iodd(1)), (DEV_WRITE, None, Iodd(3))], False),
    ([(DEV_READ, None, Iodd(0)), (F.READ, None, 0)], True),
    ([(F.READ, None, 0), (F.WRITE, None, 1)], True),
    ([(F.READ, None, 0), (F.WRITE, None, 0, b"x")], False),
    ([(F.READ | F.RAW, None, 0), (F.READ, None, [0, 1])], True),
    ([(F.READ_PROCESS_DATA, None, 0), (F.WRITE_PROCESS_DATA, None, 1), (F.READ_DIGITAL_INPUT, None, 2)], False),
    ([(F.READ_PROCESS_DATA, None, 0), (F.READ, None, 1)], False),
    ([[F.READ, "prepared", 0], [F.READ, "prepared", 2]], True),
])
def test_is_multi_port_var(coll, multi):
    assert M._isMultiPortVar(coll) is multi


@pytest.mark.parametrize("coll, error", [([(F.READ,)], ValueError), ([(F.READ, None)], IndexError)])
def test_is_multi_port_var_refuses_short_entries(coll, error):
    with pytest.raises(error):
        M._isMultiPortVar(coll)


def test_multi_data_port_of_a_device_request():
    iodd = Iodd(2)
    assert M._getMultiDataPort(DEV_READ, (iodd, 16)) == ([2], iodd)


@pytest.mark.parametrize("func, args, expected", [
    (F.READ_PROCESS_DATA, (None,), (None, None)),
    (F.READ, ([0, 1], 16), ([0, 1], None)),
    (F.WRITE_DIGITAL_OUTPUT, (3, True), (3, None)),
])
def test_multi_data_port_of_a_master_request(func, args, expected):
    assert M._getMultiDataPort(func, args) == expected


@pytest.mark.parametrize("func, args, error", [(F.READ, (), IndexError), (DEV_READ, (object(),), AttributeError)])
def test_multi_data_port_errors(func, args, error):
    with pytest.raises(error):
        M._getMultiDataPort(func, args)
