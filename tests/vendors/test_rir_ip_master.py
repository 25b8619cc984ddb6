"""RirIpMasterDriver against a fake master: probe and full construction, connect and disconnect, the
connection refresh (also inside a held socket lock), events, the event-check counter, the bridge
record, the printable form, and the master commands."""
import datetime
import json
import threading
import time

import pytest

from peers.rir_ip import frame
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from rir_ip_world import OFF, app, base, master, net, peer  # noqa: F401

registry = fw.IoddBaseDriver.commonDrivers


def codes(peer):
    return [r[3] for r in peer.requests()]


def test_a_probe_connects_reads_and_disconnects(base, peer):
    m = corvane.RirIpMasterDriver(base, peer.host)
    assert codes(peer) == [0x99, 0x67, 0x9A]
    assert m.connected() is False and not registry.checkActiveMasterDriver(peer.host)
    assert (m.webVersion, type(m.commands)) == (2.0, corvane.RirIpMasterDriver.RirIpMasterCommands)
    assert sorted(m.commands.getNames()) == ["discoveryBlink", "factoryReset", "setRTC"]


def test_a_full_connect_detects_ports_once(master, peer):
    assert master.connected() and registry.checkActiveMasterDriver(peer.host)
    assert master.numPorts == 4 and master._portModes[1] == fw.IoddMasterDriver.Mode.OPERATE
    with pytest.raises(Tessaly.DriverException, match="already connected"):
        master.connect()
    master.disconnect()
    assert codes(peer)[-1] == 0x9A
    n = len(peer.requests(0x0A))
    master.connect(OFF["RIR-IP"])
    assert len(peer.requests(0x0A)) == n  # port count kept
    with pytest.raises(Tessaly.DriverException, match="already disconnected"):
        master.disconnect() or master.disconnect()


def test_a_refused_connect_leaves_nothing(base, peer):
    peer.model.connect_result = 1
    with pytest.raises(Tessaly.DriverException, match="^Failed to connect$"):
        corvane.RirIpMasterDriver(base, peer.host)
    assert codes(peer) == [0x99] and peer.host not in base.lastConnTime
    assert not registry.checkActiveMasterDriver(peer.host)


def test_a_failing_disconnect_telegram_is_only_logged(master, peer, app):
    peer.model.silent.add(0x9A)
    master.disconnect()
    assert master.connected() is False
    assert [l for l in app if "RIR-IP: failed to disconnect" in l]


def test_refresh_after_a_minute_precedes_the_next_telegram(master, peer, base, app):
    base.lastConnTime[peer.host] = time.time() - 59.5
    master.read(1, 64)
    assert codes(peer)[-1] == 0x02
    base.lastConnTime[peer.host] = time.time() - 61
    master.read(1, 64)
    assert codes(peer)[-2:] == [0x99, 0x02]
    assert base.lastConnTime[peer.host] > time.time() - 5
    assert [l for l in app if "sending connection refresh (61." in l]


def test_refresh_inside_a_held_socket_lock_neither_deadlocks_nor_drops_the_request(master, peer, base):
    base.lastConnTime[peer.host] = time.time() - 120
    result = []

    def held():
        with master._commThreadLock:
            result.append(master._processRIR(bytes.fromhex("0800020201400000"), None, 0x09, noLock=True))

    t = threading.Thread(target=held, daemon=True)
    t.start()
    t.join(5)
    assert not t.is_alive()
    assert result == [(b"\x02\x00\x01", 0x09, 1)]
    assert codes(peer)[-2:] == [0x99, 0x02]


def test_refused_refresh_is_tried_again(master, peer, base):
    base.lastConnTime[peer.host] = time.time() - 100
    peer.model.connect_result = 3
    master.read(1, 64)
    master.read(1, 64)
    assert codes(peer)[-4:] == [0x99, 0x02, 0x99, 0x02]


def test_event_counter_never_goes_below_zero(master, base):
    master.enableEventChecking()
    assert base._eventCheckDisabled == 0
    master.disableEventChecking()
    master.disableEventChecking()
    master.enableEventChecking()
    assert base._eventCheckDisabled == 1
    master.enableEventChecking()
    master.enableEventChecking()
    assert base._eventCheckDisabled == 0


def test_events_of_dio_channels_map_to_their_port(master, base, peer):
    from peers.rir_ip import event_telegram
    base.minEventcheckTime = 0
    pushed = []

    def once(request):
        if not pushed:
            pushed.append(peer.push(event_telegram(5, 0x1800)))
            time.sleep(0.02)
        return frame(0x67, 0, bytes.fromhex("313632000000123400001131323300"))

    peer.model.reply_override[0x67] = once
    port, event, dio = master.readEvent()
    assert (port, event[0], dio) == (1, 0x1800, True)
    assert master.readEvent(timeout=5) == (None, None, False)


def test_bridge_record_or_the_retry_message(base, peer):
    m = corvane.RirIpMasterDriver(base, peer.host, {"connectRetries": 2, "discoverRetries": 1})
    assert m.getIoddMasterBridge().address == peer.host
    peer.model.silent.add(0x96)
    base._discoverRetries = 1
    with pytest.raises(Tessaly.DriverException,
                       match=r"^Failed to get master for 127.0.0.5. Please increase connectRetries parameter \(actual: 2\)$"):
        m.getIoddMasterBridge()
    assert len(peer.requests(0x96)) == 3


def test_repr(master, base, peer):
    text = repr(master)
    inner = json.loads(text)["IoddMasterDriver"]
    assert list(inner) == ["address", "driverInfo", "masterInfo", "portInfo", "connected"]
    assert inner["portInfo"][1] == str(fw.IoddMasterDriver.Mode.OPERATE) and inner["connected"] is True
    master._masterInfo = None
    with master._threadLock:
        n = len(peer.requests())
        assert json.loads(repr(master))["IoddMasterDriver"]["masterInfo"] == "undefined"
        assert len(peer.requests()) == n
    master.disconnect()
    base.close()
    assert json.loads(repr(master)) == {"IoddMasterDriver": "invalid"}


# ------------------------------------------------------------------ commands


@pytest.mark.parametrize("word", ["VANTU", " vantu", "", "vant", None])
def test_factory_reset_needs_its_confirmation_word(master, peer, word):
    master._masterInfo["MAC Address"] = "02:11:22:33:44:55"
    n = len(peer.requests())
    with pytest.raises(Tessaly.DriverException, match="^Invalid factory reset password$"):
        master.commands.factoryReset(word)
    assert len(peer.requests()) == n


def test_factory_reset_telegram_and_a_changed_setting(master, peer, monkeypatch):
    with pytest.raises(KeyError):
        master.commands.factoryReset("vantu")
    master._masterInfo["MAC Address"] = "02:11:22:33:44:55"
    master.commands.factoryReset("vantu")
    assert peer.requests()[-1] == (bytes.fromhex("3200029D") + corvane.RirIpBaseDriver._discovery
                                   + bytes.fromhex("02112233445500"))
    monkeypatch.setattr(corvane.RirIpMasterDriver.RirIpMasterCommands, "_factoryResetWord", "other")
    with pytest.raises(Tessaly.DriverException):
        master.commands.factoryReset("vantu")


@pytest.mark.parametrize("web, value", [(2.0, "65F2E6C0"), (1.9, "C0E6F265")])
def test_set_clock_byte_order_by_web_version(master, peer, monkeypatch, web, value):
    class Fixed(datetime.datetime):
        @classmethod
        def now(cls, tz=None):
            return datetime.datetime(2024, 3, 14, 12, 0, 0)

    monkeypatch.setattr(datetime, "datetime", Fixed)
    master.webVersion = web
    assert master.commands.setRTC() is None
    assert peer.requests(0xB5) == [bytes.fromhex("090002B500" + value)]


@pytest.mark.parametrize("command, code, args", [("setRTC", 0xB5, ()), ("factoryReset", 0x9D, ("vantu",)),
                                                 ("discoveryBlink", 0x98, ())])
def test_a_refused_command_raises(master, peer, command, code, args):
    master._masterInfo["MAC Address"] = "02:11:22:33:44:55"
    peer.model.reply_override[code] = lambda r: bytes.fromhex("060002020005")
    with pytest.raises(Tessaly.DriverException, match=f"^Unexpected master error code {peer.host}: 5$"):
        getattr(master.commands, command)(*args)


def test_a_disconnected_master_gives_way_a_connected_one_does_not(base, peer):
    first = corvane.RirIpMasterDriver(base, peer.host)
    second = corvane.RirIpMasterDriver(base, peer.host, OFF["RIR-IP"], True)
    assert registry.getMasterDriver(peer.host) is second and first.connected() is False
    with pytest.raises(Tessaly.DriverException, match='master already active for "127.0.0.5"'):
        corvane.RirIpMasterDriver(base, peer.host)
    second.disconnect()


def test_a_failed_data_storage_read_leaves_polls_on_and_the_socket_free(master, peer, base):
    peer.model.silent.add(0x16)
    with pytest.raises(TimeoutError):
        master.getDataStorage(1)
    assert base._eventCheckDisabled == 0 and not base._threadLock.locked()
    peer.model.silent.discard(0x16)
    assert master.getMasterInfo()["Address"] == peer.host


def test_stream_input_from_the_queue_or_one_non_blocking_read(master, peer, base):
    master.clearStreamBuffer()
    master._pdPort = 1
    master.getStreamBuffer().put(frame(0x20, 1, b"\x01\x02\x00"))
    assert master._hasData() == (8, frame(0x20, 1, b"\x01\x02\x00"))
    assert master._hasData() == (0, b"")
    assert base._udp.gettimeout() == base._udpTimeout
    peer.push(frame(0x20, 1, b"\x07\x00"))
    time.sleep(0.05)
    assert master._hasData() == (7, frame(0x20, 1, b"\x07\x00"))


def test_an_unreachable_master_cannot_be_opened(base, net):
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match=r" \(127\.0\.0\.9\)$"):
        base.getMaster("127.0.0.9")
    assert "127.0.0.9" not in base.lastConnTime


def test_data_storage_write_refreshes_inside_the_held_lock(master, peer, base):
    content = (0x0123, 0x010203, 7, [(64, 0), (80, 1)], {64: {0: b"\x01\x2c"}, 80: {1: b"x" * 30}}, None)
    base.lastConnTime[peer.host] = time.time() - 61
    done = []
    t = threading.Thread(target=lambda: done.append(master.setDataStorage(1, *content)), daemon=True)
    t.start()
    t.join(10)
    assert done == [None]
    chunks = peer.requests(0x17)
    assert [c[5] for c in chunks] == list(range(len(chunks) - 1)) + [0x80 + len(chunks) - 1]
    assert codes(peer)[-len(chunks) - 2:-len(chunks)] == [0x99, 0x18]  # the refresh went first, in the lock
    assert base._eventCheckDisabled == 0 and not base._threadLock.locked()
    vid, did, chksum, index_list, data, ds0 = master.getDataStorage(1)
    assert (vid, did, chksum, [tuple(i) for i in index_list], ds0) == (0x0123, 0x010203, 7, [(64, 0), (80, 1)], None)
    assert data[80][1] == b"x" * 30
