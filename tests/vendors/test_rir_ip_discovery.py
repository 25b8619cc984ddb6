"""RIR-IP discovery against fake masters behind the loopback broadcast relay: the request, decoding the
answers, directed discovery, the blink request, and datagrams sorted during discovery."""
import select

import pytest

from peers.rir_ip import event_telegram, frame
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from rir_ip_world import known

SAMPLE = (bytes(6) + bytes.fromhex("0019310A0B0C") + b"\xee" * 9 + b"BNI\x00" + b"\xee" * 10
          + bytes.fromhex("313632000000037851504231303000"))


def test_the_answer_decodes_into_a_bridge_description(rir_ip_base):
    assert len(SAMPLE) == 50
    mac, fw_, vid, did, name, vendor, product, code, serial = rir_ip_base._processDiscoverData(SAMPLE, "x")
    assert (mac, fw_, vid, did, name, serial) == ("00:19:31:0A:0B:0C", "1.6.2", 888, 5328962, "BNI", None)
    assert (product, code) == tuple(fw.CommonMasterDriver._didToNameCode(888, 5328962))


@pytest.mark.parametrize("data", [SAMPLE[:21], SAMPLE[:21] + b"A" * 30])
def test_undecodable_answers_give_no_record(rir_ip_base, data):
    assert rir_ip_base._processDiscoverData(data, "x") is None


def test_a_firmware_version_that_is_not_utf8_gives_no_record(rir_ip_base):
    assert rir_ip_base._processDiscoverData(SAMPLE[:35] + b"\xff" + SAMPLE[36:], "x") is None


def test_a_name_that_is_not_utf8_fails_the_hook_with_its_decoding_error(rir_ip_base):
    data = SAMPLE[:21] + b"B\xffI\x00" + SAMPLE[25:]
    with pytest.raises(UnicodeDecodeError):
        rir_ip_base._processDiscoverData(data, "x")


@pytest.mark.parametrize("data", [b"", b"\x03\x00", b"\x03\x00\x02"], ids=["empty", "no format byte", "no code"])
def test_a_datagram_too_short_to_sort_is_refused(rir_ip_base, data):
    with pytest.raises(Tessaly.DriverException, match="^Invalid data received: ") as info:
        rir_ip_base._processDiscoverRet(data, "127.0.0.9")
    assert isinstance(info.value, IndexError)  # as reading the missing byte fails


def test_an_answer_of_another_kind_is_passed_on_as_complete(rir_ip_base):
    assert rir_ip_base._processDiscoverRet(b"\x03\x00\x05", "127.0.0.9") == (b"\x03\x00\x05", True)


def test_broadcast_finds_every_master_and_an_address_finds_one(rir_ip_base, rir_ip_net):
    a, b = rir_ip_net.add(5), rir_ip_net.add(6)
    b.model.name = "second"
    found = rir_ip_base.discover()
    assert sorted(x.address for x in found) == [a.host, b.host]
    assert {x.address: x.name for x in found}[b.host] == "second"
    assert all(r == bytes.fromhex("2B000296") + corvane.RirIpBaseDriver._discovery for r in a.requests())
    one = rir_ip_base.discover(a.host)
    assert isinstance(one, fw.IoddMasterBridge) and one.mac == "00:19:31:0A:0B:0C" and one.serial == "unknown"


def test_events_met_during_discovery_are_filed(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    known(rir_ip_base, peer)
    assert rir_ip_base._processDiscoverRet(event_telegram(1, 0x1800), peer.host) == (event_telegram(1, 0x1800), False)
    assert rir_ip_base.events[peer.host][1][0][0] == 0x1800


def test_a_stream_with_nothing_behind_it_is_unusable(rir_ip_base):
    assert rir_ip_base._processDiscoverRet(frame(0x20, 2, b"\x01"), "127.0.0.5") == (None, True)
    assert rir_ip_base._pdUnknownStreams == {"127.0.0.5": 2}
    assert rir_ip_base._udp.gettimeout() == rir_ip_base._udpTimeout


def test_blink_is_sent_to_the_bridge_address(rir_ip_base, rir_ip_net):
    peer = rir_ip_net.add(5)
    bridge = rir_ip_base._genMasterBridge(peer.host, "m", 1, 2, "n", "v", "p", "c", "1.0", "s")
    assert rir_ip_base.discoveryBlink(bridge) is None
    assert peer.requests() == [bytes.fromhex("0500029800")]


@pytest.mark.parametrize("answer", ["0600020200" "05", "0600029700" "00", "0900028200" "80110000", "04000205"],
                         ids=["master error", "another code", "IO-Link error", "error code without port"])
def test_blink_ignores_what_the_master_answers(rir_ip_base, rir_ip_peer, answer):
    rir_ip_peer.model.reply_override[0x98] = lambda request: bytes.fromhex(answer)
    assert rir_ip_base.discoveryBlink(rir_ip_peer.host) is None
    assert rir_ip_peer.requests() == [bytes.fromhex("0500029800")]


@pytest.mark.parametrize("answer", ["0D00026700" + "00" * 8, "0700020901" "0100"],
                         ids=["master information", "ISDU read"])
def test_blink_takes_an_answer_that_confirms_another_request_at_once(rir_ip_base, rir_ip_peer, answer):
    """Such an answer was passed over as a late one: the blink waited out every send and raised
    TimeoutError, leaving the master marked with a connection error."""
    rir_ip_peer.model.reply_override[0x98] = lambda request: bytes.fromhex(answer)
    assert rir_ip_base.discoveryBlink(rir_ip_peer.host) is None
    assert rir_ip_peer.requests() == [bytes.fromhex("0500029800")]
    assert rir_ip_base._hasConnErr.get(rir_ip_peer.host) is False


def test_blink_raises_what_the_exchange_itself_fails_with(rir_ip_base, rir_ip_peer):
    rir_ip_peer.model.reply_override[0x98] = lambda request: bytes.fromhex("0600039800" "00")
    with pytest.raises(Tessaly.DriverException, match="^Invalid data format: 06.00.03.98.00.00$"):
        rir_ip_base.discoveryBlink(rir_ip_peer.host)
    rir_ip_peer.model.silent.add(0x98)
    with pytest.raises(TimeoutError):
        rir_ip_base.discoveryBlink(rir_ip_peer.host)


def test_what_follows_a_stream_is_not_taken_for_the_streaming_masters_answer(rir_ip_base, rir_ip_net):
    a, b = rir_ip_net.add(5), rir_ip_net.add(6)
    b.push(b.model.discovery_answer())
    assert select.select([rir_ip_base._udp], [], [], 5)[0]  # B's answer waits on the socket
    assert rir_ip_base._processDiscoverRet(frame(0x20, 1, b"\x01"), a.host) == (None, True)
    a.push(a.model.discovery_answer())
    assert select.select([rir_ip_base._udp], [], [], 5)[0]
    got = rir_ip_base._processDiscoverRet(frame(0x20, 1, b"\x01"), a.host)
    assert got == (a.model.discovery_answer(), True)
