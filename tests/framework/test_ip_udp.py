"""The UDP socket of an IP family and its discovery (UdpBaseDriver), against loopback UDP fakes."""
import errno
import socket
import threading
import time

import pytest
from ip_stubs import log  # noqa: F401 - a fixture
from peers.faults import Fault
from peers.udp import LoopbackNetwork, UdpFake

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

REQUEST = b"QV?"
TIMEOUT = 0.3  # the family's reply time-out: a broadcast attempt always waits it out
LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}


def description(name, serial="S-1", code="PC-1", mac="00:02:01:00:00:01"):
    return [mac, "1.4", "310", "0x12", name, "Vendor", "Product", code, serial]


def reply(*args, **kwargs):
    """A fake master's discovery answer: "QV|" and the nine items of its description."""
    return ("QV|" + "|".join(description(*args, **kwargs))).encode()


def master(*args, **kwargs):
    """The protocol of a fake master: answers the discovery request only."""
    answer = reply(*args, **kwargs)
    return lambda data, sender: answer if data == REQUEST else None


class Family(fw.UdpBaseDriver, fw.IoddBaseDriver):
    """An IP family's base driver on the UDP transport, with the simplest discovery protocol."""

    @staticmethod
    def driverName():
        return "TestUDP"

    def __init__(self, udpPort, bindPort=0, options=None, timeout=TIMEOUT, retries=2):
        fw.UdpBaseDriver.__init__(self, udpPort, None, options, 0, timeout)
        fw.IoddBaseDriver.__init__(self, None, options, 0)
        self._discoverRetries = retries
        self.refreshOptions(options)
        self.initUdp(bindPort)
        self.stops = []
        self.judged = []

    def _processDiscoverRet(self, data, addr):
        self.judged.append((data, addr))
        return (data, True) if data.startswith(b"QV|") else (None, True)

    def _processDiscoverData(self, data, addr, options=None):
        assert self._threadLock.locked()
        return data[3:].decode().split("|")

    def _checkAndStopStreaming(self, arg):
        self.stops.append(arg)


@pytest.fixture
def stats(monkeypatch):
    stat = Tessaly.Statistics([Family])
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", stat)
    return stat


@pytest.fixture
def net():
    """Fakes on 127.0.0.x of one port, with the relay on 127.0.0.255."""
    network = LoopbackNetwork()
    yield network
    network.close()


@pytest.fixture
def family(log, stats, net):  # noqa: F811 - log is a fixture
    """make(**kwargs): a family whose masters are the fakes of `net`, interfaces the loopback network."""
    made = []

    def make(**kwargs):
        kwargs.setdefault("options", {"interfaces": dict(LOOPBACK_NET)})
        drv = Family(net.port, **kwargs)
        made.append(drv)
        return drv

    yield make
    for drv in made:
        drv.close()


def addresses(found):
    return [b.address for b in found]


class Wrapped:
    """The driver's socket with sendto failing for the destinations in `failing` (no traffic needed);
    counts its receives."""

    def __init__(self, sock, failing=()):
        self._sock, self.failing = sock, failing
        self.receives = 0

    def __getattr__(self, name):
        return getattr(self._sock, name)

    def recvfrom(self, size):
        self.receives += 1
        return self._sock.recvfrom(size)

    def sendto(self, data, to):
        if to[0] in self.failing:
            raise OSError(errno.ENETUNREACH, "Network is unreachable")
        return self._sock.sendto(data, to)


# ------------------------------------------------------------------ the socket

def test_init_binds_drains_and_announces_the_socket(family, net, log):  # noqa: F811
    net.add(2, None)
    drv = family()
    sock = drv._udp
    assert (sock.family, sock.type, sock.proto) == (socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    assert sock.getsockname()[0] == "0.0.0.0"
    assert sock.gettimeout() == drv._udpTimeout == TIMEOUT
    assert log.having("Using UDP socket") == [f"DEBUG: TestUDP: Using UDP socket {sock.fileno()}"]
    assert not log.having("WARNING")
    assert sock.getsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST) == 0


def test_a_port_of_its_own_is_not_shared_and_a_second_user_fails(family, net, log):  # noqa: F811
    net.add(2, None)
    first = family()
    port = first._udp.getsockname()[1]
    assert first._udp.getsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT) == 0
    second = Family.__new__(Family)
    fw.UdpBaseDriver.__init__(second, net.port)
    fw.IoddBaseDriver.__init__(second)
    with pytest.raises(OSError) as info:
        second.initUdp(port)
    assert info.value.errno == errno.EADDRINUSE
    assert second._udp is None
    assert not second._threadLock.locked()


def free_udp_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def bound_elsewhere(port):
    """Whether another socket (one that asks to share the port) can bind `port` beside the driver's."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    try:
        probe.bind(("", port))
        return True
    except OSError as error:
        assert error.errno == errno.EADDRINUSE
        return False
    finally:
        probe.close()


@pytest.mark.parametrize("shared", [False, True])
def test_a_second_init_on_the_port_the_socket_holds_binds_and_replaces_it(family, net, log, shared):  # noqa: F811
    """The port the socket holds is bound again: the old socket gives it up and is closed, and a port of
    the family's own still admits nobody else."""
    if shared:
        port = free_udp_port()
        drv = Family(port, bindPort=port, options={"interfaces": dict(LOOPBACK_NET)})
    else:
        drv = family()
    try:
        old = drv._udp
        port = old.getsockname()[1]
        drv.initUdp(port)
        assert drv._udp is not old and old.fileno() == -1
        assert drv._udp.getsockname() == ("0.0.0.0", port) and drv._udp.gettimeout() == TIMEOUT
        assert drv._udp.getsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT) == int(shared)
        assert bound_elsewhere(port) == shared
        assert log.having("Using UDP socket")[-1] == f"DEBUG: TestUDP: Using UDP socket {drv._udp.fileno()}"
        # the new socket is the one the replies reach
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as peer:
            peer.sendto(b"hello", ("127.0.0.1", port))
        assert drv._udp.recvfrom(64)[0] == b"hello"
    finally:
        if shared:
            drv.close()


def test_a_second_init_on_another_port_replaces_the_socket_and_leaves_the_old_one(family, net):
    drv = family()
    old = drv._udp
    try:
        drv.initUdp(0)
        assert drv._udp is not old and drv._udp.getsockname()[1] != old.getsockname()[1]
        assert old.fileno() != -1  # dropped, not closed: its port is no concern of the new socket
    finally:
        old.close()


class RefusingBind(socket.socket):
    """A socket whose bind fails as binding a port the process may not use does."""

    def bind(self, address):
        raise PermissionError(errno.EACCES, "Permission denied")


@pytest.mark.parametrize("where", ["same port", "another port", "a port in use"])
def test_a_failed_bind_keeps_the_open_socket_and_raises_the_socket_error(family, net, monkeypatch, where):
    drv = family()
    old = drv._udp
    port = old.getsockname()[1]
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as stranger:
        stranger.bind(("", 0))
        if where == "a port in use":
            target, error = stranger.getsockname()[1], errno.EADDRINUSE
        else:
            target, error = port if where == "same port" else 0, errno.EACCES
            monkeypatch.setattr(socket, "socket", RefusingBind)
        with pytest.raises(OSError) as info:
            drv.initUdp(target)
    monkeypatch.undo()
    assert info.value.errno == error
    assert drv._udp is old and old.fileno() != -1 and old.getsockname()[1] == port
    assert not drv._threadLock.locked()
    # the socket is still its own port's only user
    assert old.getsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT) == 0 and not bound_elsewhere(port)


def test_the_masters_own_port_is_shared(log):  # noqa: F811
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    drv = Family(port, bindPort=port, options={"interfaces": dict(LOOPBACK_NET)})
    try:
        assert drv._udp.getsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT) == 1
    finally:
        drv.close()


def test_without_reuseport_on_the_platform_no_option_is_set(monkeypatch, log):  # noqa: F811
    monkeypatch.delattr(socket, "SO_REUSEPORT")
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    drv = Family(port, bindPort=port, options={"interfaces": dict(LOOPBACK_NET)})
    try:
        assert drv._udp.getsockopt(socket.SOL_SOCKET, 15) == 0  # SO_REUSEPORT on Linux
    finally:
        drv.close()


def test_clear_buffer_drops_queued_datagrams_and_names_their_senders(family, net, log):  # noqa: F811
    a, b = net.add(2, None), net.add(3, None)
    drv = family()
    target = ("127.0.0.1", drv._udp.getsockname()[1])
    for fake, data in ((a, b"one"), (b, b"two"), (a, b"three")):
        fake.send(data, target)
    drv._clearBuffer()
    warnings = log.having("WARNING")
    assert warnings in (["WARNING: TestUDP: clear buffer 3 messages received from {'127.0.0.2', '127.0.0.3'}"],
                        ["WARNING: TestUDP: clear buffer 3 messages received from {'127.0.0.3', '127.0.0.2'}"])
    assert drv._udp.gettimeout() == TIMEOUT
    a.send(b"four", target)
    drv._clearBuffer(False)
    assert len(log.having("WARNING")) == 1
    drv.setUdpTimeout(0.0)
    with pytest.raises(BlockingIOError):
        drv._udp.recvfrom(1024)


def test_init_drains_the_new_socket_under_the_lock(net, log, stats):  # noqa: F811
    seen = []

    class Watched(Family):
        def _clearBuffer(self, logInfo=True):
            seen.append((self._udp.gettimeout(), self._threadLock.locked(), logInfo))
            return super()._clearBuffer(logInfo)

    drv = Watched(net.port or 9, options={"interfaces": dict(LOOPBACK_NET)})
    drv.close()
    assert seen == [(0.1, True, True)]


def test_a_peer_that_never_stops_sending_does_not_hold_the_drain(family, net, monkeypatch):
    drv = family()
    target = ("127.0.0.1", drv._udp.getsockname()[1])
    stop = threading.Event()

    def flood():
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.9", 0))
            while not stop.wait(0.01):
                s.sendto(b"stream", target)

    # The drain's bound is a second of time.time: here each reading of the clock is a tenth later.
    clock = [time.time()]

    def fast():
        clock[0] += 0.1
        return clock[0]

    flooder = threading.Thread(target=flood, daemon=True)
    flooder.start()
    try:
        with monkeypatch.context() as patch:
            patch.setattr(time, "time", fast)
            drv._clearBuffer(False)
    finally:
        stop.set()
        flooder.join()
    assert drv._udp.gettimeout() == TIMEOUT


def test_set_timeout_changes_the_socket_only(family):
    drv = family()
    drv.setUdpTimeout(0.5)
    assert drv._udp.gettimeout() == 0.5
    drv.setUdpTimeout()
    assert drv._udp.gettimeout() == TIMEOUT == drv._udpTimeout


def test_close_twice_closes_the_socket_once(family, log, monkeypatch):  # noqa: F811
    calls = []
    original = fw.IoddBaseDriver.close
    monkeypatch.setattr(fw.IoddBaseDriver, "close", lambda self: calls.append(self) or original(self))
    drv = family()
    sock = drv._udp
    fd = sock.fileno()
    drv.close()
    drv.close()
    assert sock.fileno() == -1 and drv._udp is None
    assert log.having("Closing") == [f"DEBUG: TestUDP: Closing UDP socket {fd}"]
    assert calls == [drv, drv]


def test_close_without_a_caller_writes_nothing(family, monkeypatch, log):  # noqa: F811
    drv = family()
    sock = drv._udp
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    drv.close()
    assert sock.fileno() == -1
    assert not log.having("Closing")


# ------------------------------------------------------------------ directed discovery

@pytest.mark.parametrize("address", ["127.0.0.2", ["127.0.0.2"]])
def test_one_address_that_answers_gives_its_record(family, net, stats, address):
    fake = net.add(2, master("m2"))
    drv = family()
    drv._udp = Wrapped(drv._udp)
    try:
        found = drv._udpDiscover(REQUEST, address)
        assert drv._udp.receives == 1  # done once it answered: no wait for a time-out
    finally:
        drv._udp = drv._udp._sock
    assert isinstance(found, fw.IoddMasterBridge)
    assert (found.address, found.mac, found.fwVersion, found.vendorId, found.deviceId, found.name, found.vendor,
            found.productName, found.productCode, found.serial) == (
        "127.0.0.2", "00:02:01:00:00:01", "1.4", "310", "0x12", "m2", "Vendor", "Product", "PC-1", "S-1")
    assert len(fake.received) == 1  # answered: no second attempt
    view = drv._getStat("127.0.0.2")
    assert (view.discoveryAddrRepeats.count, view.discoveryAddrRepeats.max) == (1, 0)
    assert view.discoveryAddrDuration.count == 1 and view.discoveryAllDuration.count == 0
    assert drv.stops == [None]


def test_two_addresses_give_a_list_even_with_one_answer(family, net):
    net.add(2, master("m2"))
    silent = net.add(3, None)
    drv = family()
    assert addresses(drv._udpDiscover(REQUEST, ["127.0.0.3", "127.0.0.2"])) == ["127.0.0.2"]
    assert len(silent.received) == 2  # asked again in the second attempt


def test_no_answer_gives_an_empty_list_after_every_attempt(family, net, log):  # noqa: F811
    fake = net.add(2, master("m2"), Fault("silence"))
    drv = family(retries=3)
    assert drv._udpDiscover(REQUEST, "127.0.0.2") == []
    assert len(fake.received) == 3
    assert len(log.having("send discovery request")) == 3


@pytest.mark.parametrize("retries, address", [(0, "127.0.0.2"), (2, [])])
def test_nothing_to_send_ends_at_once(family, net, retries, address):
    fake = net.add(2, master("m2"))
    drv = family(retries=retries)
    drv._addresses = []
    assert drv._udpDiscover(REQUEST, address) == []
    assert fake.received == [] and drv.stops == [None]


def test_a_host_name_is_not_asked_unless_address_checking_is_off(family, net, log):  # noqa: F811
    fake = net.add("127.0.0.1", master("local"))
    drv = family()
    assert drv._udpDiscover(REQUEST, "localhost") == []
    assert fake.received == [] and not log.having("send discovery")
    found = drv._udpDiscover(REQUEST, "localhost", {"addrCheck": False})
    assert found.address == "127.0.0.1" and found.name == "local"
    # The name itself never equals the sender's address text: it is asked in every attempt, and the
    # repeated answer is ignored as found.
    assert len(fake.received) == 2
    assert drv._getStat("127.0.0.1").discoveryAddrRepeats.count == 1


def test_a_failed_send_drops_that_address(family, net, log):  # noqa: F811
    good = net.add(2, master("m2"), Fault("silence"))
    drv = family(retries=3)
    drv._udp = Wrapped(drv._udp, {"127.0.0.3"})
    try:
        assert drv._udpDiscover(REQUEST, ["127.0.0.3", "127.0.0.2"]) == []
    finally:
        drv._udp = drv._udp._sock
    failed = log.having("send discovery failed")
    assert failed == ["DEBUG: TestUDP 127.0.0.3: send discovery failed: [Errno 101] Network is unreachable"]
    assert len(good.received) == 3


def test_replies_of_hosts_not_asked_are_refused(family, net, log):  # noqa: F811
    """A directed discovery took any sender's reply: a host that was never asked was recorded as a
    master found."""
    rogue = net.add(3, None)

    def asked(data, sender):
        rogue.send(reply("rogue"), sender)  # answers a request it never got
        return reply("m2")

    net.add(2, asked)
    drv = family()
    found = drv._udpDiscover(REQUEST, ["127.0.0.2"])
    assert found.address == "127.0.0.2"
    assert drv._getStat("127.0.0.3").discoveryAddrRepeats.count == 0
    assert log.having("not asked") == ["DEBUG: TestUDP 127.0.0.3: discovery reply from an address not asked, ignored"]


def test_another_masters_reply_is_not_the_record_of_the_address_asked(family, net):
    """Taken whatever sent it, a reply of another master (late for an earlier broadcast, say) that came
    while a silent address was asked was returned as that address's record."""
    other = net.add(3, None)

    def silent(data, sender):
        other.send(reply("m3"), sender)  # the other master's datagram comes meanwhile
        return None

    asked = net.add(2, silent)
    drv = family(retries=1)
    assert drv._udpDiscover(REQUEST, "127.0.0.2") == []
    assert len(asked.received) == 1


def test_a_late_reply_never_answers_the_next_discovery(family, net):
    net.add(2, master("m2"), Fault("late", delay=0.6))
    net.add(3, master("m3"), Fault("late", delay=0.3))  # answers after the stale reply came
    drv = family(retries=1, timeout=0.5)
    assert drv._udpDiscover(REQUEST, "127.0.0.2") == []  # its answer comes after the attempt
    found = drv._udpDiscover(REQUEST, "127.0.0.3")
    assert found.address == "127.0.0.3"


def test_a_late_reply_within_the_discovery_counts_once(family, net):
    fake = net.add(2, master("m2"), Fault("late", delay=0.4))
    drv = family(retries=2)
    found = drv._udpDiscover(REQUEST, ["127.0.0.2", "127.0.0.5"])
    assert addresses(found) == ["127.0.0.2"]
    assert len(fake.received) == 2  # still pending when the second attempt was sent


def test_a_duplicate_answer_is_recorded_once_and_not_judged(family, net):
    net.add(2, master("m2"), Fault("duplicate"))
    net.add(3, master("m3"), Fault("late", delay=0.1))  # keeps the attempt going past the duplicate
    drv = family()
    assert sorted(addresses(drv._udpDiscover(REQUEST, ["127.0.0.2", "127.0.0.3"]))) == ["127.0.0.2", "127.0.0.3"]
    assert [a for _, a in drv.judged].count("127.0.0.2") == 1


# ------------------------------------------------------------------ broadcast discovery

def test_broadcast_finds_every_master_of_the_network(family, net, stats):
    a, b = net.add(2, master("m2")), net.add(3, master("m3", serial="", code=""))
    drv = family()
    found = drv._udpDiscover(REQUEST)
    assert sorted(addresses(found)) == ["127.0.0.2", "127.0.0.3"]
    assert [f.serial for f in found if f.name == "m3"] == ["unknown"]
    assert len(a.received) == len(b.received) == 1  # the interface answered: not broadcast again
    assert net.relay.received[0][0] == REQUEST
    view = drv._getStat("127.0.0.3")
    assert view.discoveryAllRepeats.count == 1 and view.discoveryAddrRepeats.count == 0


def test_broadcast_log_lines(family, net, log):  # noqa: F811
    net.add(3, master("m3", serial="", code=""))
    drv = family()
    drv._udpDiscover(REQUEST)
    assert log.having("discover") == ["DEBUG: TestUDP 127.0.0.255: send discovery broadcast",
                                      "DEBUG: TestUDP discover: 127.0.0.3, Vendor Product, fw 1.4, serial unknown"]


def test_an_interface_given_as_address_gives_a_list(family, net):
    net.add(2, master("m2"))
    drv = family()
    found = drv._udpDiscover(REQUEST, [dict(LOOPBACK_NET, broadcast="127.0.0.255")])
    assert addresses(found) == ["127.0.0.2"]


def test_a_master_with_a_wrong_ip_setting_is_still_found(family, net):
    stray = net.add("127.0.1.5", master("stray"))
    drv = family(retries=2)
    assert addresses(drv._udpDiscover(REQUEST)) == ["127.0.1.5"]
    # its answer does not belong to the interface's network, so the interface is asked again
    assert len(stray.received) == 2


def test_a_failed_broadcast_is_retried_until_it_is_all_that_is_left(family, net, log):  # noqa: F811
    net.add(2, master("m2"))
    drv = family(retries=3)
    other = {"addr": "127.10.0.1", "netmask": "24", "broadcast": "127.10.0.255"}
    drv._udp = Wrapped(drv._udp, {"127.10.0.255"})
    try:
        found = drv._udpDiscover(REQUEST, [other, dict(LOOPBACK_NET, broadcast="127.0.0.255")])
        assert drv._udp.getsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST) == 0
    finally:
        drv._udp = drv._udp._sock
    assert addresses(found) == ["127.0.0.2"]
    # attempt 0 sends to both, attempt 1 only to the failing one, which sends nothing and ends it
    assert log.having("broadcast failed") == [
        "DEBUG: TestUDP 127.10.0.255: send discovery broadcast failed: Network is unreachable "
        "(Error [Errno 101] Network is unreachable)"] * 2
    assert len(net.relay.received) == 1


# ------------------------------------------------------------------ replies the family cannot use

def garbage_handler(data, sender):
    return b"\xff\xfe QV" if data == REQUEST else None


@pytest.mark.parametrize("bad, error", [
    (Fault("garbage", garbage=b"QV|\xff\xfe|x"), UnicodeDecodeError),  # no text
    (Fault("truncated", at=20), ValueError),                           # too few items
    (Fault("garbage", garbage=b"QV|" + b"|" * 12), ValueError),         # too many items
])
def test_a_description_that_fails_ends_the_discovery_without_a_result(family, net, log, bad, error):  # noqa: F811
    net.add(2, master("m2"), bad)
    net.add(3, master("m3"), Fault("late", delay=0.05))
    drv = family(retries=1)
    with pytest.raises(error):
        drv._udpDiscover(REQUEST)
    assert not drv._threadLock.locked() and drv.stops == []
    assert not log.having("skipped")


def test_a_reply_hook_that_fails_ends_the_attempt_silently(family, net, log):  # noqa: F811
    class Picky(Family):
        def _processDiscoverRet(self, data, addr):
            if addr == "127.0.0.2":
                raise ValueError("cannot read")
            return super()._processDiscoverRet(data, addr)

    net.add(2, master("m2"))
    net.add(3, master("m3"), Fault("late", delay=0.05))
    drv = Picky(net.port, options={"interfaces": dict(LOOPBACK_NET)}, retries=1)
    try:
        assert drv._udpDiscover(REQUEST) == []  # the attempt ended before m3's reply was read
    finally:
        drv.close()
    assert not log.having("cannot read") and not log.having("skipped")


@pytest.mark.parametrize("junk, found", [(4, ["127.0.0.2"]), (5, [])])
def test_unusable_datagrams_end_the_attempt_from_the_fifth(family, net, junk, found):
    def noisy(data, sender):
        for _ in range(junk):
            fake.send(b"noise", sender)
        return reply("m2")

    fake = net.add(2, noisy)
    drv = family(retries=1)
    assert addresses(drv._udpDiscover(REQUEST)) == found


def test_datagrams_not_complete_are_not_replies(family, net):
    class Multi(Family):
        """Answers come in parts: the reply counts once the closing datagram "0" came."""

        def _processDiscoverRet(self, data, addr):
            if data == b"0":
                return self.parts.pop(addr, None), True
            self.parts[addr] = data
            return data, False

    def parts(data, sender):
        fake.send(reply("m2"), sender)
        return b"0"

    fake = net.add(2, parts)
    drv = Multi(net.port, options={"interfaces": dict(LOOPBACK_NET)}, retries=1)
    drv.parts = {}
    try:
        assert addresses(drv._udpDiscover(REQUEST)) == ["127.0.0.2"]
    finally:
        drv.close()


def test_an_abstract_description_hook_leaves_the_discovery_and_the_lock(family, net):
    class Unfinished(Family):
        _processDiscoverData = fw.UdpBaseDriver._processDiscoverData

    net.add(2, master("m2"))
    drv = Unfinished(net.port, options={"interfaces": dict(LOOPBACK_NET)})
    try:
        with pytest.raises(Tessaly.NotImplementedAbstract):
            drv._udpDiscover(REQUEST, "127.0.0.2")
        assert not drv._threadLock.locked()
    finally:
        drv.close()


class Chatty(Family):
    """Takes b"ev" for an event of a known master (not complete) and a reply named "drop" for none."""

    def _processDiscoverRet(self, data, addr):
        return (data, False) if data == b"ev" else super()._processDiscoverRet(data, addr)

    def _processDiscoverData(self, data, addr, options=None):
        return None if b"|drop|" in data else super()._processDiscoverData(data, addr, options)


@pytest.mark.parametrize("chatter", [b"ev", reply("drop"), reply("stranger")],
                         ids=["events", "replies the family drops", "replies of a host not asked"])
def test_a_host_that_keeps_sending_does_not_hold_a_directed_discovery(net, log, chatter):  # noqa: F811
    """Each datagram restarted the receive: a silent host's discovery lasted as long as a neighbour
    kept sending, with the family's lock held all that time."""
    silent, chatty = net.add(2, None), net.add(3, None)
    drv = Chatty(net.port, options={"interfaces": dict(LOOPBACK_NET)}, retries=3)
    stop, done, found = threading.Event(), threading.Event(), []
    to = ("127.0.0.1", drv._udp.getsockname()[1])

    def keep_sending():  # 10 Hz, far more often than the receive time-out
        while not stop.wait(0.1):
            chatty.send(chatter, to)

    def discover():
        found.append(drv._udpDiscover(REQUEST, "127.0.0.2"))
        done.set()

    threads = [threading.Thread(target=f, daemon=True) for f in (keep_sending, discover)]
    try:
        for t in threads:
            t.start()
        ended = done.wait(30)  # a guard only: the discovery takes three time-outs
        sending = threads[0].is_alive()
    finally:
        stop.set()
        for t in threads:
            t.join(30)
        drv.close()
    assert ended and sending
    assert found == [[]] and len(silent.received) == 3


def test_the_time_a_family_takes_over_a_reply_costs_no_other_masters_reply(net, log, stats, monkeypatch):  # noqa: F811
    """A family that asks a master itself while it judges its reply (its information, which does not
    come) spent the attempt's time: the other masters' replies waiting meanwhile were never read."""
    clock = [time.time()]
    monkeypatch.setattr(time, "time", lambda: clock[0])

    class Asking(Family):
        def _processDiscoverData(self, data, addr, options=None):
            if addr == "127.0.0.2":
                clock[0] += 2 * TIMEOUT  # its own exchange timed out: the reply is dropped
                return None
            return super()._processDiscoverData(data, addr, options)

    net.add(2, master("m2"))
    net.add(3, master("m3"), Fault("late", delay=0.05))
    drv = Asking(net.port, options={"interfaces": dict(LOOPBACK_NET)}, retries=1)
    try:
        assert addresses(drv._udpDiscover(REQUEST)) == ["127.0.0.3"]
    finally:
        drv.close()


def test_the_socket_is_held_for_the_whole_discovery(family, net):
    net.add(2, master("m2"), Fault("silence"))
    drv = family(retries=1, timeout=0.3)
    seen = []

    def other_user():
        seen.append(drv._threadLock.acquire(timeout=0.1))
        if seen[-1]:
            drv._threadLock.release()

    t = threading.Timer(0.05, other_user)
    t.start()
    drv._udpDiscover(REQUEST, "127.0.0.2")
    t.join()
    assert seen == [False]
