"""The vi-Vod IP base driver: its one socket and options, discovery of every master that answers, master
information and opening master drivers."""
import threading

import pytest
from vivod_world import FAST, base, clock, log, net, sent_apart, stats  # noqa: F401 - fixtures

from peers.faults import Fault
from peers.vivod import DISCOVERY, ViVodModel, reply, short_event
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw


def test_one_driver_per_process(base):  # noqa: F811
    first = base()
    with pytest.raises(Tessaly.DriverException, match="^viVod-IP already active.$"):
        corvane.ViVodIpBaseDriver(options=dict(FAST))
    assert first.isValid() and first._udp.fileno() >= 0
    first.close()
    second = base()
    assert second.getDriverInfo()["name"] == "viVod-IP"
    assert (second.getDriverInfo()["version"], second.getDriverInfo()["build"]) == ("1.9.2", "0001")


def test_defaults_and_options(log, stats):  # noqa: F811
    drv = corvane.ViVodIpBaseDriver()
    try:
        assert drv._udp.gettimeout() == 2.1 and drv._udp.getsockname()[1] == 5010
        assert (drv._discoverRetries, drv._sendRetries, drv._recvRetries) == (3, 3, 3)
        for options, field, value in [({"sendRetries": 0}, "_sendRetries", 1), ({"receiveRetries": -2}, "_recvRetries", 1),
                                      ({"discoverRetries": "4"}, "_discoverRetries", 4),
                                      ({"sendRetries": 2.9}, "_sendRetries", 2)]:
            drv.refreshOptions(options)
            assert getattr(drv, field) == value
        drv.refreshOptions({"timeout": 5.0})
        assert drv._udp.gettimeout() == 5.0
        with pytest.raises(ValueError):
            drv.refreshOptions({"sendRetries": "many"})
    finally:
        drv.close()
    drv.refreshOptions({"timeout": 3.0})
    assert drv._udpTimeout == 3.0 and drv._udp is None
    assert drv._checkAndStopStreaming(None) is None


# ------------------------------------------------------------------ discovery

def test_discovery_broadcasts_the_request_and_finds_every_answering_master(base, net):  # noqa: F811
    a = net.master(2, chatter=[b"hello", reply(0x21)])
    b = net.master(3, model=ViVodModel(serial=b"", product="Other"))
    quiet = net.master(4, answers_discovery=False)
    drv = base(discoverRetries=2)
    found = drv.discover()
    assert sorted(x.address for x in found) == [a.address, b.address]
    assert net.relay.received[0][0] == DISCOVERY and len(DISCOVERY) == 20
    one = {x.address: x for x in found}
    assert (one[a.address].serial, one[b.address].serial) == ("01a2ff", "unknown")
    assert (one[a.address].vendor, one[a.address].productName, one[a.address].fwVersion) == ("viVod", "Wi-Fi Master",
                                                                                             "1.0.7")
    assert (one[a.address].mac, one[a.address].vendorId, one[a.address].name, one[a.address].productCode) == (
        None, None, None, None)
    assert quiet.address not in drv._masterIps.get("viVod-IP", [])


def test_masters_answering_at_once_are_all_found(base, net):  # noqa: F811
    """Each answer is read while the others wait on the socket: none of them is lost to that read."""
    masters = [net.master(n) for n in range(2, 6)]
    drv = base(discoverRetries=1)
    found = drv.discover()
    assert sorted(x.address for x in found) == sorted(m.address for m in masters)


def test_a_master_that_refuses_its_information_ends_the_discovery_with_its_error(base, net, log):  # noqa: F811
    net.master(2, model=ViVodModel(errors={0x22: 1}))
    net.master(4)
    drv = base(discoverRetries=1, timeout=0.1, sendRetries=1, receiveRetries=1)
    with pytest.raises(Tessaly.DriverException):
        drv.discover()
    assert not drv._threadLock.locked()


def test_a_master_that_does_not_answer_its_information_is_left_out(base, net, log):  # noqa: F811
    silent = net.master(3, fault=lambda data: Fault() if data == DISCOVERY else Fault("silence"))
    good = net.master(4)
    drv = base(discoverRetries=1, timeout=0.1, sendRetries=1, receiveRetries=1)
    found = drv.discover()
    assert [x.address for x in found] == [good.address]
    assert log.having(f"Failed connection to viVod-IP {silent.address}: timed out (try reconnect WiFi)")


def test_events_of_other_masters_during_a_discovery_reach_their_state(base, net):  # noqa: F811
    """Dropped with the discovery's other datagrams, a master's report that its device was lost never
    reached its state: the device was shown present until the master reported it again."""
    found = net.master(2)
    others = [net.master(n, answers_discovery=False) for n in (3, 4)]
    drv = base(discoverRetries=1)
    for other in others:
        drv.getMaster(other.address)

    def answer(data, sender):
        if data != DISCOVERY:
            return found._handle(data, sender)
        # around the answer: met by the discovery's receive, or waiting when the information is read
        others[0].send(short_event(5))
        found.fake.send(b"0", sender)
        others[1].send(short_event(5))
        return None

    found.fake.handler = answer
    assert [x.address for x in drv.discover()] == [found.address]
    assert [drv.getLostDeviceInfo(other.address, 0) for other in others] == [True, True]


def test_directed_discovery_gives_one_record(base, net):  # noqa: F811
    peer = net.master(2)
    drv = base()
    one = drv.discover(peer.address)
    assert isinstance(one, fw.IoddMasterBridge) and one.address == peer.address
    assert drv.discover("127.0.0.7") == []


def test_master_information(base, net):  # noqa: F811
    a = net.master(2)
    b = net.master(3, model=ViVodModel(product="Second"))
    drv = base()
    info = drv.getMasterInfo(a.address, None)
    assert list(info) == ["Address", "MAC Address", "Vendor ID", "Device ID", "Serial Number", "Vendor Name",
                          "Product Name", "Product Code", "Firmware Version", "Stack Version", "Hardware-Revision",
                          "Application Tag"]
    assert info["Serial Number"] == "01a2ff" and info["Stack Version"] == "2.1"
    drv.getMasterInfo(a.address, None)
    drv.getMasterInfo(b.address, None)
    assert drv._masterIps["viVod-IP"].count(a.address) == 1
    assert drv._masterInfo["Product Name"] == "Second"
    assert [r[0] for r in a.requests[:5]] == [0x20, 0x21, 0x22, 0x23, 0x24]


def test_get_master_of_a_silent_address_cannot_open_it(base, net):  # noqa: F811
    peer = net.master(2, fault=Fault("silence"))
    drv = base(timeout=0.05, sendRetries=1, receiveRetries=1)
    with pytest.raises(Tessaly.CouldNotOpenMasterException, match="timed out"):
        drv.getMaster(peer.address)
    assert not fw.IoddBaseDriver.commonDrivers.checkMasterDriver(peer.address)
    assert not fw.IoddBaseDriver.commonDrivers.checkActiveMasterDriver(peer.address)


@pytest.mark.parametrize("connected", [False, True])
def test_get_master_of_an_address_with_a_registered_master_is_refused(base, net, connected):  # noqa: F811
    peer = net.master(2)
    drv = base()
    drv.discover(peer.address)  # discovery registers no master driver
    first = drv.getMaster(peer.address, connect=connected)
    sent = len(peer.requests)
    for connect in (False, True):
        with pytest.raises(Tessaly.DriverException, match=f'^viVod-IP master already active for "{peer.address}"$'):
            drv.getMaster(peer.address, connect=connect)
    assert len(peer.requests) == sent  # refused before anything is sent
    assert fw.IoddBaseDriver.commonDrivers.getMasterDriver(peer.address) is first
    assert first.connected() is connected



@pytest.mark.parametrize("timeout, ahead", [(0.3, 0.5), (5.0, 2.5)])
def test_a_found_master_sending_process_data_all_along_does_not_hold_the_attempt(base, net, clock, timeout,
                                                                                   ahead):  # noqa: F811
    """Its datagrams keep every receive from timing out: the attempt ends one receive time-out after the
    master was found, or 2 s after it when that comes first. Each datagram comes half a second later on
    the discovery's clock."""
    peer = net.master(2, pd_period=0.05)
    # from the answer to the discovery's information read on: a jump of the clock while that read waits
    # would end it by its own time-out, and the master would not be found
    found = threading.Event()
    answer = peer.fake.send

    def send(data, to):
        answer(data, to)
        if data[:1] == b"\x24":
            found.set()

    peer.fake.send = send
    sent_apart(peer, clock, 0.5, once=found)
    drv = base(discoverRetries=1, timeout=timeout)
    assert [x.address for x in drv.discover()] == [peer.address]
    # ended by the first datagram past that end; the peer sends on by its own period meanwhile, so a
    # loaded machine may see one or two more before the discovery returns
    assert ahead <= clock.ahead <= ahead + 1.0, clock.ahead
