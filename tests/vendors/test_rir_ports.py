"""RIR mode codes, the actual-mode request, reading and writing port configurations and the port
activation hooks, on a RIR master over a scripted transport."""
import pytest
from rir_scripted import NEGATIVE, TOO_BIG, DioMode, Mode, ScriptedRir, frame, logged

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

RIR = corvane.RirMasterDriver
M = fw.IoddMasterDriver
DS = M.DataStorageCfg
CMD = M.DataStorageCmd
INSP = M.InspectionLevel
ADDR = "127.0.0.7"


# ------------------------------------------------------------------ mode codes

@pytest.mark.parametrize("code, detail, member, warning", [
    (3, 1, Mode.SIO_DIAGNOSTIC_INPUT, None),
    (3, 7, Mode.SIO_INPUT, "127.0.0.7, port 2: unknown port mode detail: 3,7. Assuming mode SIO_INPUT"),
    (4, 9, Mode.SIO_OUTPUT, None),
    (12, 0, Mode.OPERATE, None),
    (15, 0, Mode.UNKNOWN, "127.0.0.7, port 2: unknown port mode: 15,0"),
    (2, 0, Mode.UNKNOWN, "127.0.0.7, port 2: unknown port mode: 2,0"),
])
def test_pin4_codes_decode(rir_log, code, detail, member, warning):
    assert RIR._cqFromRaw(code, detail, ADDR, 2) is member
    assert [line for line in rir_log if "WARNING" in line and line.endswith(warning or "")] == ([] if not warning else
                                                                                         [rir_log[-1]])


@pytest.mark.parametrize("code, detail, member, warning", [
    (3, 5, DioMode.INPUT, "Assuming mode INPUT"),
    (1, 0, Mode.UNKNOWN, "unknown port mode: 1,0"),
    (4, 0, DioMode.OUTPUT, None),
])
def test_pin2_codes_decode(rir_log, code, detail, member, warning):
    assert RIR._dioFromRaw(code, detail, ADDR, 1) is member
    assert bool(logged(rir_log, "WARNING: ", warning or "\0")) == bool(warning)


@pytest.mark.parametrize("mode, raw", [(None, (15, 0)), (Mode.SIO_INVERTED_INPUT, (3, 2)), (Mode.SIO_INPUT, (3, 0)),
                                       (8, (12, 0)), (Mode.STARTUP, (None, 0))])
def test_pin4_modes_encode(mode, raw):
    assert RIR._cqToRaw(mode) == raw


def test_pin2_modes_encode():
    assert RIR._dioToRaw(None) == (15, 0)
    assert RIR._dioToRaw(DioMode.NOT_SUPPORTED) == (None, 0)
    assert RIR._dioToRaw(DioMode.INVERTED_INPUT) == (3, 2)


# ------------------------------------------------------------------ actual mode

def mode_answer(port, payload):
    return frame(0x0E, port, bytes.fromhex(payload))


@pytest.mark.parametrize("payload, expected", [
    ("00 00 1E 00 00 00 2A 00 01 02", (0, 0, "none", "inactive")),
    ("00 03 1E 00 00 00 2A 00 01 02", (0x102, 42, "none", "sio_input")),
    ("00 0C 1E 00 00 00 2A 00 01 02", (0x102, 42, "3.0ms", "io-link")),
    ("00 01 00 00 00 00 2A 00 01 02", (0x102, 42, "none", "io-link")),
    ("00 0C", (0, 0, "none", "unknown")),
    ("00", (0, 0, "none", "unknown")),
    ("", (0, 0, "none", "unknown")),
    ("00 07 1E 00 00 00 2A 00 01 02", (0x102, 42, "none", "unknown")),
])
def test_actual_mode(rir, payload, expected):
    rir.script.add(mode_answer(1, payload))
    m = rir.getMode(1, noLock=True)
    assert list(m) == ["DeviceID", "VendorID", "MasterCycleTime", "ActualMode"]
    assert tuple(m.values()) == expected
    (_, sent, how), = rir.script.requests
    assert sent == bytes.fromhex("05 00 02 0E 01") and how["retPort"] and how["noLock"]


@pytest.mark.parametrize("port, text", [(256, TOO_BIG), (-1, NEGATIVE)])
@pytest.mark.parametrize("call", [
    lambda rir, port: rir.getMode(port),
    lambda rir, port: rir.dataStorageCommand(port, CMD.CLEAR),
], ids=["actual mode", "data-storage command"])
def test_a_port_that_is_no_byte_fails_its_conversion_before_sending(rir, call, port, text):
    with pytest.raises(OverflowError, match=text) as info:
        call(rir, port)
    assert type(info.value) is OverflowError
    assert rir.script.requests == []


def test_actual_mode_of_another_port(rir):
    rir.script.add(mode_answer(2, "00 0C 1E"))
    with pytest.raises(Tessaly.DriverException, match="Invalid port data"):
        rir.getMode(1)


# ------------------------------------------------------------------ port configuration

def config_answer(port, detail=0, mode=0x0C, rev=0x11, ds=0x00, insp=0, vid=0, did=0, inBytes=2, outBytes=3,
                  extra=b""):
    block = bytearray(31)
    block[0:4] = bytes([detail, mode, rev, ds])
    block[7] = insp
    block[8:10] = vid.to_bytes(2, "big")
    block[10:13] = did.to_bytes(3, "big")
    block[29:31] = bytes([inBytes, outBytes])
    return frame(0x10, port, b"\x00" + bytes(block) + extra)


def test_reading_a_configuration(rir):
    rir.script.add(config_answer(1, mode=0xFC, ds=0x80, insp=1, vid=0x1234, did=0x0A0B0C),
                   config_answer(5, detail=0, mode=3),
                   mode_answer(1, "00 0C 1E 00 00 00 2A 00 01 02"))
    cfg = rir.getPortConfig(1)
    assert cfg == {"modeCQ": Mode.OPERATE, "modeDIO": DioMode.INPUT, "iolRev": "1.1", "DS": DS.ENABLED,
                   "inspLevel": INSP.COMPATIBLE, "vid": 0x1234, "did": 0x0A0B0C, "inBytes": 2, "outBytes": 3,
                   "status": "ok"}
    assert list(cfg) == ["modeCQ", "modeDIO", "iolRev", "DS", "inspLevel", "vid", "did", "inBytes", "outBytes",
                         "status"]
    assert rir.script.sent() == [bytes.fromhex(t) for t in ("0500021001", "0500021005", "050002 0E01")]
    assert (rir._portModes[1], rir._dioModes[1], rir._inspLevels[1]) == (Mode.OPERATE, DioMode.INPUT, (0x1234, 0x0A0B0C))


def test_pin4_only_sends_one_request(rir):
    rir.script.add(config_answer(2, mode=0, rev=0x10))
    cfg = rir.getPortConfig(2, cqModeOnly=True)
    assert (cfg["modeDIO"], cfg["status"], cfg["iolRev"]) == (None, None, "1.0")
    assert len(rir.script.requests) == 1 and rir._inspLevels[2] == ()
    rir.script.add(config_answer(2, mode=0))
    assert rir.getPortMode(2) is Mode.INACTIVE


@pytest.mark.parametrize("mode, answer, status", [
    (0x0C, "00 0C 1E 00 00 00 2A 00 00 00", "failed"),   # no device ID
    (0x0C, "00 0C 00 00 00 00 2A 00 01 02", "failed"),   # no cycle time
    (0x01, "00 01 1E 00 00 00 2A 00 01 02", "ok"),
])
def test_an_activated_port_without_communicating_device_failed(rir, mode, answer, status):
    rir.script.add(config_answer(1, mode=mode), config_answer(5, mode=0), mode_answer(1, answer))
    assert rir.getPortConfig(1)["status"] == status


@pytest.mark.parametrize("mode", [0x00, 0x03, 0x0D])
def test_ports_not_running_io_link_are_ok_without_asking(rir, mode):
    rir.script.add(config_answer(1, mode=mode), config_answer(5, mode=0))
    assert rir.getPortConfig(1)["status"] == "ok" and len(rir.script.requests) == 2


def test_lengths_are_the_last_two_data_bytes(rir):
    rir.script.add(config_answer(1, mode=0, extra=b"\x07"))
    cfg = rir.getPortConfig(1, cqModeOnly=True)
    assert (cfg["inBytes"], cfg["outBytes"]) == (3, 7)


def test_a_short_configuration_is_no_port(rir):
    rir.script.add(truncated_config(1))
    with pytest.raises(Tessaly.DriverException, match="^Port not available$"):
        rir.getPortConfig(1)
    assert rir._portModes[1] is None


def truncated_config(port):
    full = config_answer(port)
    data = full[5:-1]
    return frame(0x10, port, data)


def test_an_unknown_data_storage_level_fails_its_lookup_after_every_cache_and_the_mode_read(rir):
    rir.script.add(config_answer(1, mode=0x0C, ds=0x42, insp=1, vid=0x1234, did=0x0A0B0C),
                   config_answer(5, mode=3), mode_answer(1, "00 0C 1E 00 00 00 2A 00 01 02"))
    with pytest.raises(ValueError, match="66"):
        rir.getPortConfig(1)
    assert (rir._portModes[1], rir._dioModes[1], rir._inspLevels[1]) == (Mode.OPERATE, DioMode.INPUT,
                                                                         (0x1234, 0x0A0B0C))
    assert rir.script.sent()[-1] == bytes.fromhex("0500020E01")


def test_an_unknown_inspection_level_fails_its_lookup_after_the_mode_caches(rir):
    rir.script.add(config_answer(1, mode=0xFC, insp=7), config_answer(5, mode=3))
    with pytest.raises(ValueError, match="7"):
        rir.getPortConfig(1)
    assert (rir._portModes[1], rir._dioModes[1], rir._inspLevels[1]) == (Mode.OPERATE, DioMode.INPUT, None)


def test_a_short_pin2_answer_is_no_port(rir):
    rir.script.add(config_answer(1, mode=0), frame(0x10, 5, b"\x00\x00"))
    with pytest.raises(Tessaly.DriverException, match="^Port not available$"):
        rir.getPortConfig(1)


def ok(port):
    return frame(0x0F, port)


def test_writing_an_activated_mode_with_defaults(rir, monkeypatch):
    updates = []
    monkeypatch.setattr(RIR, "_updatePortCfg", lambda self, *a: updates.append(a), raising=False)
    rir.script.add(ok(1), mode_answer(1, "00 0C 1E 00 00 00 2A 00 01 02"))
    assert rir.setPortConfig(1, Mode.OPERATE, noLock=True) is None
    sent = rir.script.sent()
    assert sent[0] == bytes.fromhex("24 00 02 0F 01 00 0C 11 00 00 00 00 00 00 00 00 00 00") + bytes(16) + b"\x20\x20"
    assert sent[1] == bytes.fromhex("05 00 02 0E 01")
    assert all(r[2]["noLock"] for r in rir.script.requests)
    assert rir.script.requests[0][2]["errStr"] == "Failed to set port mode."
    assert updates == [(1, Mode.OPERATE, None, True, True, True)]
    assert rir._inspLevels[1] == ()


@pytest.mark.parametrize("mode, inBytes, outBytes, written", [
    (Mode.OPERATE, 0, 0, b"\x20\x20"), (Mode.OPERATE, 0, 8, b"\x00\x08"), (Mode.INACTIVE, 0, 0, b"\x00\x00")])
def test_lengths_of_activated_modes(rir, monkeypatch, mode, inBytes, outBytes, written):
    monkeypatch.setattr(RIR, "_updatePortCfg", lambda self, *a: None, raising=False)
    rir.script.add(ok(0), mode_answer(0, "00 0C 1E"))
    rir.setPortConfig(0, mode, inBytes=inBytes, outBytes=outBytes)
    assert rir.script.sent()[0][-2:] == written


def test_pin2_goes_to_its_channel_and_carries_only_its_mode(rir, monkeypatch):
    monkeypatch.setattr(RIR, "_updatePortCfg", lambda self, *a: None, raising=False)
    rir.script.add(ok(2), ok(6))
    rir.setPortConfig(2, Mode.SIO_OUTPUT, DioMode.DIAGNOSTIC_INPUT, vid=5, did=6, inspLevel=INSP.IDENTICAL)
    cq, dio = rir.script.sent()
    assert cq[5:9] == bytes([0, 4, 0x11, 0]) and cq[12:18] == bytes([2, 0, 5, 0, 0, 6])
    assert dio == bytes.fromhex("24 00 02 0F 06 01 03") + bytes(29)
    assert rir._inspLevels[2] == (5, 6)


def test_missing_values_come_from_the_current_configuration(rir, monkeypatch):
    monkeypatch.setattr(RIR, "_updatePortCfg", lambda self, *a: None, raising=False)
    rir.script.add(config_answer(1, detail=2, mode=3, rev=0x10, ds=0x81, inBytes=4, outBytes=5), config_answer(5, mode=0),
                   ok(1))
    rir.setPortConfig(1, None, inBytes=None, iolVer=None, dsCfg=None)
    assert rir.script.sent()[2] == bytes.fromhex("24 00 02 0F 01 02 03 10 81") + bytes(25) + b"\x04\x20"


def test_a_compatible_level_needs_both_ids_before_anything_is_sent(rir):
    with pytest.raises(ValueError, match="No vendor and device ID"):
        rir.setPortConfig(1, Mode.OPERATE, inspLevel=INSP.COMPATIBLE, vid=0, did=5)
    assert rir.script.requests == []


@pytest.mark.parametrize("mode", [Mode.STARTUP, Mode.UNKNOWN])
def test_modes_without_a_rir_code_send_nothing(rir, mode):
    with pytest.raises(Tessaly.DriverException, match="cannot be set on a RIR master"):
        rir.setPortConfig(1, mode)
    assert rir.script.requests == []


@pytest.mark.parametrize("field, text", [({"vid": 0x10000}, TOO_BIG), ({"did": 0x1000000}, TOO_BIG),
                                         ({"inBytes": 256}, TOO_BIG), ({"vid": -1}, NEGATIVE),
                                         ({"did": -(1 << 70)}, NEGATIVE), ({"did": 1 << 70}, TOO_BIG)])
def test_values_that_do_not_fit_send_nothing(rir, field, text):
    with pytest.raises(OverflowError, match=text) as info:
        rir.setPortConfig(1, Mode.INACTIVE, **field)
    assert type(info.value) is OverflowError
    assert rir.script.requests == []


def test_a_refused_write_records_nothing(rir, monkeypatch):
    updates = []
    monkeypatch.setattr(RIR, "_updatePortCfg", lambda self, *a: updates.append(a), raising=False)
    rir.script.add(frame(0x02, 1, b"\x05"))
    with pytest.raises(Tessaly.DriverException, match="^Failed to set port mode.$"):
        rir.setPortConfig(1, Mode.OPERATE)
    assert updates == [] and rir._inspLevels[1] is None


def test_an_activated_port_that_does_not_come_up_is_revived(rir, monkeypatch, rir_log):
    monkeypatch.setattr(RIR, "_updatePortCfg", lambda self, *a: None, raising=False)
    rir.script.add(ok(3), mode_answer(3, "00 00"), frame(0x01, 3, b"\x00"), frame(0x01, 3, b"\x00"))
    rir.setPortConfig(3, Mode.OPERATE)
    assert rir.script.sent()[2:] == [bytes.fromhex("07000201030000"), bytes.fromhex("07000201030001")]
    assert logged(rir_log, "WARNING: ", "127.0.0.7 port 3 IO-Link failed, try to revive")


# ------------------------------------------------------------------ activation hooks

def test_reading_the_port_modes(rir, monkeypatch):
    configs = {0: Mode.OPERATE, 1: Mode.PREOPERATE, 2: Mode.INACTIVE, 3: Mode.SIO_INPUT}
    monkeypatch.setattr(rir, "getPortConfig", lambda port: {"modeCQ": configs[port], "modeDIO": DioMode.INPUT},
                        raising=False)
    assert rir._readPortModes() is True
    assert rir._portsActivated == [True, False, False, False]
    assert rir._portModes == [configs[p] for p in range(4)] and rir._dioModes == [DioMode.INPUT] * 4


def test_reading_the_port_modes_of_no_ports(rir_stats, rir_log):
    master = ScriptedRir(numPorts=0)
    assert master._readPortModes() is False and master.script.requests == []


class Modes:
    """getMode answers in order; setPortConfig calls recorded."""

    def __init__(self, master, monkeypatch, *answers):
        self.answers = list(answers)
        self.sets = []
        monkeypatch.setattr(master, "getMode", self.getMode, raising=False)
        monkeypatch.setattr(master, "setPortConfig", lambda *a, **k: self.sets.append((a, k)), raising=False)

    def getMode(self, port, noLock=False):
        mode, cycle = self.answers.pop(0)
        return {"DeviceID": 7, "VendorID": 1, "MasterCycleTime": cycle, "ActualMode": mode}


def test_port_activity(rir, monkeypatch):
    Modes(rir, monkeypatch, ("inactive", "none"), ("io-link", "3.0ms"))
    assert rir._isPortActive(1) == (False, 7, "inactive")
    assert rir._isPortActive(1) == (True, 7, "io-link")


def test_a_port_up_at_once_needs_no_retry(rir, monkeypatch, rir_log):
    modes = Modes(rir, monkeypatch, ("io-link", "none"))
    assert rir._checkAndReactivateIolinkMode(1, Mode.OPERATE) == 0
    assert modes.sets == [] and not logged(rir_log, "WARNING: ")


def test_a_port_that_needs_the_retry(rir, monkeypatch, rir_log):
    modes = Modes(rir, monkeypatch, ("sio_input", "none"), ("io-link", "2.0ms"))
    assert rir._checkAndReactivateIolinkMode(1, Mode.OPERATE, DS.UPLOAD, 4, noLock=True) == 1
    assert modes.sets == [((1, Mode.INACTIVE), {"lastPort": False, "noLock": True}),
                          ((1, Mode.OPERATE), {"dsCfg": DS.UPLOAD, "outBytes": 4, "lastPort": False, "noLock": True})]
    assert len(logged(rir_log, "WARNING: ")) == 1


def test_a_port_that_stays_down_is_switched_off_and_counted_as_digital_io_once(rir, monkeypatch, rir_log):
    for _ in range(2):
        modes = Modes(rir, monkeypatch, ("sio_input", "none"), ("inactive", "none"))
        assert rir._checkAndReactivateIolinkMode(2, Mode.OPERATE) == 0
        assert modes.sets[-1] == ((2, Mode.INACTIVE), {"lastPort": False, "noLock": False})
    assert rir._dioPorts == [2]
    assert logged(rir_log, "WARNING: ", "127.0.0.7, port 2: port activation failed. Deactivating it.")


def test_checking_the_connection_needs_a_cycle_time_and_does_not_count_the_port(rir, monkeypatch):
    modes = Modes(rir, monkeypatch, ("io-link", "none"), ("io-link", "none"))
    assert rir._checkAndReactivateIolinkMode(2, Mode.OPERATE, checkConn=True) == 0
    assert len(modes.sets) == 3 and rir._dioPorts == []


@pytest.mark.parametrize("port", [4, 5])
def test_ports_beyond_the_masters_are_refused_before_anything_is_sent(rir, port):
    """The port caches are lists by port: a port beyond them failed with IndexError once its telegrams
    had gone out. The same error now comes before any telegram."""
    with pytest.raises(IndexError, match="outside the 4 ports of master 127.0.0.7") as info:
        rir.getPortConfig(port)
    assert isinstance(info.value, Tessaly.DriverException)
    with pytest.raises(IndexError, match="outside the 4 ports"):
        rir.setPortConfig(port, Mode.OPERATE)
    assert rir.script.requests == []


@pytest.mark.parametrize("call", [
    lambda rir: rir.getPortConfig(-1),
    lambda rir: rir.getPortConfig(-1, cqModeOnly=True),
    lambda rir: rir.setPortConfig(-1, Mode.OPERATE),
    lambda rir: rir.setPortConfig(-1, Mode.OPERATE, pinDIO=DioMode.INPUT, inBytes=None),
], ids=["read", "read pin 4", "write", "write after reading"])
def test_a_negative_port_fails_its_conversion_before_sending_and_leaves_the_caches(rir, call):
    before = (list(rir._portModes), list(rir._dioModes), list(rir._inspLevels))
    with pytest.raises(OverflowError, match=NEGATIVE):
        call(rir)
    assert rir.script.requests == []
    assert (list(rir._portModes), list(rir._dioModes), list(rir._inspLevels)) == before
