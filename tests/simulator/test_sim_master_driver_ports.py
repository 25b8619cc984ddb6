"""The simulated master driver's ports: the port count, the port configuration with its identity
check events, and the device-state queries of the framework."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from sim_master_world import Ev, Mode
from waiting import wait_until

MD = F.IoddMasterDriver
DS, IOL, INSP, DIO = MD.DataStorageCfg, MD.IolVersion, MD.InspectionLevel, MD.DioMode

NEW_PORT = {"_iolMode": -1, "_cfgPortMode": Mode.INACTIVE, "_cfgDioMode": DIO.INPUT, "_cfgDsMode": DS.DISABLED,
            "_cfgIolRev": IOL.IOL_11, "_cfgInspLevel": INSP.NO_CHECK, "_cfgVid": 0, "_cfgDid": 0,
            "_cfgPdInBytes": 32, "_cfgPdOutBytes": 32, "_dataStorage": None, "evPdOutStatus": [False, True],
            "pdOut": bytearray(1), "_digitalOutput": 0, "_inspLevels": None, "_portModes": None, "_dioModes": None}


def port_state(master, port):
    state = {name: getattr(master.core, name)[port] for name in NEW_PORT}
    state["events"], state["eventCounters"] = master.events[port], master.eventCounters[port]
    return state


def fresh():
    return dict(NEW_PORT, events=None, eventCounters=0)


def list_lengths(master):
    return {len(getattr(master.core, name)) for name in NEW_PORT} | {len(master.events), len(master.eventCounters)}


# --------------------------------------------------------------------------------------------- port count


def test_growing_gives_new_ports_their_defaults_each_with_its_own_objects(make_master):
    master = make_master(numPorts=4)
    assert master.setNumPorts(6) is None
    assert (master.numPorts, master.core.numPorts, list_lengths(master)) == (6, 6, {6})
    for port in (4, 5):
        assert port_state(master, port) == fresh()
    assert master.core.evPdOutStatus[4] is not master.core.evPdOutStatus[5]
    assert master.core.pdOut[4] is not master.core.pdOut[5] and type(master.core.pdOut[4]) is bytearray
    assert master._portModes is master.core._portModes


@pytest.mark.parametrize("count, ok", [(1024, True), (1025, False), (0, True)])
def test_the_port_count_limit(make_master, count, ok):
    master = make_master(numPorts=4)
    if ok:
        master.setNumPorts(count)
        assert (master.numPorts, list_lengths(master)) == (count, {count})
    else:
        with pytest.raises(Tessaly.VarnixException, match=r"^Max\. number of ports exceeded \(max\. 1024\)$"):
            master.setNumPorts(count)
        assert (master.numPorts, list_lengths(master)) == (4, {4})


@pytest.mark.parametrize("count", [-1, 2.5, "3", None, 10**30])
def test_a_count_that_is_no_whole_number_from_0_is_refused_before_any_change(make_master, count):
    master = make_master(numPorts=4)
    with pytest.raises(Tessaly.VarnixException):
        master.setNumPorts(count)
    assert (master.numPorts, master.core.numPorts, list_lengths(master)) == (4, 4, {4})


def test_ports_holding_a_device_are_not_removed(make_master, plug):
    master = make_master(numPorts=8)
    plug(master, 5)
    for count in (5, 3):
        with pytest.raises(Tessaly.VarnixException,
                           match=r"^Cannot remove connected ports\. Please disconnect them first\.$"):
            master.setNumPorts(count)
        assert (master.numPorts, list_lengths(master)) == (8, {8})
    master.setNumPorts(6)
    assert master.numPorts == 6 and master.getSimDevicePorts() == [5]


def test_a_removed_port_comes_back_new_and_leaves_no_events(drv):
    """Left behind, a removed port's order elements made the next event read index the cut event lists
    (IndexError)."""
    drv.setPortConfig(3, Mode.OPERATE, DIO.OUTPUT, 2, 2, DS.UPLOAD, IOL.IOL_10)
    drv.setDataStorage(3, 1, 2, 3, [], {}, 0)
    drv.writeDigitalOutput(3, 1, None)
    drv.triggerEvent(3, 0x43, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    drv.triggerEvent(1, 0x10, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    drv.triggerEvent(3, 0x10, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    assert drv._wrongDevice == {3: True} and drv._lostDevice == {3: True, 1: True}
    drv.setNumPorts(3)
    assert list(drv.eventOrder) == [1]
    assert drv.readEvent()[0] == 1 and drv.readEvent() == (None, None, False)
    drv.setNumPorts(4)
    assert port_state(drv, 3) == fresh() and drv.getStatusEventAvailable() == [False] * 4


def removed_and_added_again(master, port):
    """Port `port` and the ports above it removed, then the count put back."""
    count = master.numPorts
    master.setNumPorts(port)
    master.setNumPorts(count)


@pytest.mark.parametrize("codes, wrong, lost", [([0x43], True, False), ([0x10], None, True),
                                                ([0x43, 0x10], True, True)], ids=["wrong", "lost", "both"])
def test_the_device_flags_of_a_removed_port_stay_as_they_are(drv, codes, wrong, lost):
    for code in codes:
        drv.triggerEvent(3, code, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    flags = dict(drv._wrongDevice), dict(drv._lostDevice)
    drv.setNumPorts(3)
    assert (drv._wrongDevice, drv._lostDevice) == flags
    drv.setNumPorts(4)
    assert (drv._wrongDevice, drv._lostDevice) == flags
    assert (drv._getWrongDeviceInfo(3), drv.getLostDeviceInfo(3)) == (wrong, lost)


def test_events_on_a_port_added_again_are_read_in_their_order(drv):
    """An order entry left by the removed port made the next read hand out port 3's event before port 2's,
    which came first."""
    drv.triggerEvent(3, 0x10, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    removed_and_added_again(drv, 3)
    drv.triggerEvent(2, 0x42, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    drv.triggerEvent(3, 0x44, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    read = [drv.readEvent() for _ in range(3)]
    assert [(port, record and record[0]) for port, record, _ in read] == [(2, 0x42), (3, 0x44), (None, None)]


@pytest.fixture
def timed(make_master, logged):
    """A master "sim" connected with its event timer running every 50 ms (the timer logs to `logged`)."""
    master = make_master(options={"eventCheckPeriod": 0.05})
    master.connect()
    yield master
    timer = master._eventTimer
    master.disconnect(None, True)
    if timer:
        timer.join(5)


def test_a_collected_event_of_a_removed_port_leaves_the_collections_readable(timed):
    """The collection order kept the removed port's entry: every read of all collections, and every
    hand-out across ports, indexed the cut lists (IndexError)."""
    timed.triggerEvent(3, 0x42, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    wait_until(lambda: timed.getEventCollection(3), what="the event timer's collection of port 3")
    timed.setNumPorts(3)
    assert timed.getEventCollection() == []
    assert timed.popEventFifo()[1] is None


def test_an_event_of_an_added_port_is_collected_and_handed_out(timed):
    """The fifo and the per-port callbacks kept the old count: the timer's pass ended its thread on the
    added port ("list index out of range"), and the port's event could not be handed out."""
    called = []
    timed.setEventCallback(0, lambda *event: called.append(event))
    timed.triggerEvent(0, 0x42, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    wait_until(lambda: called, what="the callback of port 0")
    timed.setNumPorts(6)
    timed.triggerEvent(5, 0x44, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    wait_until(lambda: timed.getEventCollection(5), what="the event timer's collection of port 5")
    port, record, _ = timed.popEventFifo(5)
    assert (port, record[0]) == (5, 0x44)
    timed.triggerEvent(0, 0x43, Ev.EventType.ERROR, Ev.EventMode.APPEARED)
    wait_until(lambda: len(called) == 2, what="the callback of port 0 after the resize")


def test_the_framework_event_lists_follow_the_count_once_they_exist(drv):
    """The framework makes its per-port collection lists from the count it found: left at that length,
    an event of a port added later failed on its collection look-up (IndexError) and was lost."""
    drv._eventCollections = [["e"], None, None, None]
    drv.eventCollectionFifo = [1, 0, 0, 0]
    drv._eventCallbacks = None
    drv.setNumPorts(6)
    assert drv._eventCollections == [["e"]] + [None] * 5 and drv.eventCollectionFifo == [1] + [0] * 5
    assert drv._eventCallbacks is None
    drv.setNumPorts(1)
    assert drv._eventCollections == [["e"]] and drv.eventCollectionFifo == [1]


def test_the_count_changes_also_while_not_connected(make_master):
    master = make_master(numPorts=2)
    master.setNumPorts(3)
    assert master.core.getMasterInfo()["Number Of Ports"] == 3


# --------------------------------------------------------------------------------------------- configuration


def test_port_operations_need_the_connection(make_master):
    master = make_master()
    calls = [lambda: master.getPortMode(0), lambda: master.getPortModes(), lambda: master.getPortConfig(0),
             lambda: master.setPortConfig(0, Mode.OPERATE), lambda: master.setPortModes(None, Mode.OPERATE)]
    for call in calls:
        with pytest.raises(Tessaly.MasterNotConnectedException):
            call()
    assert master.core._cfgPortMode == [Mode.INACTIVE] * 4


def test_set_port_config_with_defaults_resets_the_rest(drv, plug):
    plug(drv, 1, pdIn=b"\x01\x02\x03", pdOutLen=5)
    for port in (1, 2):
        drv.setPortConfig(port, Mode.SIO_INPUT, DIO.OUTPUT, 7, 7, DS.UPLOAD_DOWNLOAD, IOL.IOL_10, INSP.IDENTICAL, 10, 20)
        drv.setPortConfig(port, Mode.OPERATE)
    expected = {"modeCQ": Mode.OPERATE, "modeDIO": DIO.OUTPUT, "iolRev": "1.1", "DS": DS.DISABLED,
                "inspLevel": INSP.NO_CHECK, "vid": 0, "did": 0, "inBytes": 3, "outBytes": 5, "status": "ok"}
    assert drv.getPortConfig(1) == expected
    assert list(drv.getPortConfig(1)) == list(expected)
    assert drv.getPortConfig(2) == dict(expected, inBytes=32, outBytes=32)
    assert drv._inspLevels[1] == ()


def test_port_config_view_and_caches(drv):
    drv.core.setPortConfig(2, Mode.PREOPERATE, DIO.DISABLED, 1, 1, DS.ENABLED, IOL.IOL_10, INSP.COMPATIBLE, 5, 6)
    drv._inspLevels[2] = drv._dioModes[2] = drv._portModes[2] = None
    config = drv.getPortConfig(2)
    assert (config["iolRev"], config["DS"], config["vid"], config["did"]) == ("1.0", DS.ENABLED, 5, 6)
    assert (drv._inspLevels[2], drv._dioModes[2], drv._portModes[2]) == ((5, 6), DIO.DISABLED, Mode.PREOPERATE)
    assert drv.getPortConfig(4) == {} and drv.getPortConfig(40) == {}


@pytest.mark.parametrize("ports, shape", [(2, Mode.OPERATE), ([2], [Mode.OPERATE]), (None, [Mode.OPERATE] * 4),
                                          ((1, 3), Mode.OPERATE)])  # a tuple is no list: its first port
def test_port_modes_shape(drv, ports, shape):
    assert drv.getPortModes(ports) == shape


def test_set_port_modes_goes_through_this_master_with_the_last_port_marked(drv):
    seen = []
    real = drv.setPortConfig

    def spy(port, *args, lastPort=True, **kwargs):
        seen.append((port, lastPort))
        return real(port, *args, lastPort=lastPort, **kwargs)

    drv.setPortConfig = spy
    assert drv.setPortModes([3, 0], Mode.SIO_OUTPUT, DIO.OUTPUT) is None
    assert seen == [(3, False), (0, True)]
    assert drv.core._cfgPortMode == [Mode.SIO_OUTPUT, Mode.OPERATE, Mode.OPERATE, Mode.SIO_OUTPUT]
    assert drv.core._cfgDioMode[0] == DIO.OUTPUT


def test_a_compatible_level_without_ids_stores_nothing(drv):
    with pytest.raises(ValueError, match='^No vendor and device ID specified along with "compatible" inspection'):
        drv.setPortConfig(1, Mode.SIO_INPUT, inspLevel=INSP.COMPATIBLE, vid=0, did=7)
    assert drv.core._cfgPortMode[1] == Mode.OPERATE and drv.core._cfgInspLevel[1] == INSP.NO_CHECK


@pytest.mark.parametrize("mode, vid, did, code", [
    ("RIR", 99, 20, 0x43), ("RIR", 10, 99, 0x44), ("RIR", 99, 99, 0x43), ("RIR", 10, 20, None),
    ("STD", 99, 20, 0x1802), ("STD", 10, 99, 0x1803), ("IFM", 99, 20, 0x1802), ("IFM", 10, 20, None),
])
def test_identity_check_when_a_port_gains_iolink(make_master, plug, mode, vid, did, code):
    master = make_master(mode=mode)
    master.connect({"activatePorts": "off"}, check=True)
    plug(master, 1, vendorId=10, deviceId=20)
    master.setPortConfig(1, Mode.OPERATE, inspLevel=INSP.COMPATIBLE, vid=vid, did=did)
    assert master._inspLevels[1] == (vid, did)
    if code is None:
        assert master.readEvent() == (None, None, False) and master._getWrongDeviceInfo(1) is None
    else:
        port, record, dio = master.readEvent()
        assert (port, record[:4], dio) == (1, (code, Ev.EventType.ERROR, Ev.EventMode.APPEARED,
                                                   Ev.EventSource.MASTER), False)
        assert master._getWrongDeviceInfo(1) is True and master.getLostDeviceInfo(1) is False
    master.setPortConfig(1, Mode.OPERATE, inspLevel=INSP.COMPATIBLE, vid=vid, did=did)
    assert master.readEvent() == (None, None, False)


def test_device_state_queries(drv):
    assert drv._getWrongDeviceInfo(0) is None and drv.getLostDeviceInfo(0) is False
    drv._wrongDevice[0], drv._lostDevice[0] = False, True
    assert drv._getWrongDeviceInfo(0) is False and drv.getLostDeviceInfo(0) is True


class Inspection:
    def __init__(self, wrong, lost):
        self.wrong, self.lost = wrong, lost

    def _checkInspectionLevelWrongDev(self):
        return self.wrong

    def _checkLostDev(self):
        return self.lost


@pytest.mark.parametrize("wrong, lost, result", [(None, False, None), (0, True, 0), (True, False, True),
                                                 (True, True, False), ("yes", 0, True)])
def test_a_wrong_device_is_one_that_fails_inspection_and_is_not_lost(make_master, wrong, lost, result):
    assert make_master().isWrongDevice(Inspection(wrong, lost)) is result
