"""The subnet-scan discovery of the HTTP families (HttpBaseDriver.discover and its sweeps), with the
ping and the MAC look-up replaced and the master-information request scripted, plus one scan that
reaches a loopback HTTP fake."""
import ipaddress
import json
import re
import threading
import time
import types

import pytest
import urllib3
from ip_stubs import log  # noqa: F401 - a fixture
from peers.http import HttpFake

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

INFO = {"Vendor Name": "Acme", "Product Name": "AL1100", "Firmware Version": "2.1", "Serial Number": "000123"}
PERMISSION = ("No permission to send ping ICMP packets. For fixing this, see "
              "https://github.com/ValentinBELYN/icmplib/blob/main/docs/6-use-icmplib-without-privileges.md")


class Family(fw.HttpBaseDriver):
    """An HTTP family whose masters answer from the table `masters`: address -> information or error."""

    @staticmethod
    def driverName():
        return "TestHTTP"

    def __init__(self, masters=None, retries=3):
        super().__init__()
        self._discoverRetries = retries
        self.masters = dict(masters or {})
        self.asked = []

    def getMasterInfo(self, address, stat=None):
        assert stat is None
        self.asked.append((address, threading.current_thread().name))
        answer = self.masters.get(address, OSError("no master"))
        if isinstance(answer, BaseException):
            raise answer
        return answer


class Pings:
    """Stands for icmplib.ping: `alive` answers; every ping is kept with its thread."""

    def __init__(self, alive=()):
        self.alive = set(alive)
        self.calls = []
        self.error = {}  # address -> exception to raise
        self.lock = threading.Lock()
        self.now = self.most = 0
        self.hold = 0.0

    def __call__(self, address, count=1, timeout=0.5, privileged=True):
        assert (count, timeout, privileged) == (1, 0.5, False)
        with self.lock:
            self.calls.append((address, threading.current_thread().name))
            self.now += 1
            self.most = max(self.most, self.now)
        try:
            if self.hold:
                time.sleep(self.hold)
            error = self.error.get(address) or self.error.get("*")
            if error:
                raise error
            return types.SimpleNamespace(is_alive=address in self.alive)
        finally:
            with self.lock:
                self.now -= 1

    def addresses(self):
        return [a for a, _ in self.calls]


@pytest.fixture
def pings(monkeypatch):
    fake = Pings()
    monkeypatch.setattr(fw.icmplib, "ping", fake)
    return fake


@pytest.fixture
def macs(monkeypatch):
    """Stands for getmac's look-up: address -> MAC text."""
    table = {}
    monkeypatch.setattr(fw.getmac, "get_mac_address", lambda ip=None: table.get(ip))
    return table


@pytest.fixture
def stats(monkeypatch):
    stat = Tessaly.Statistics([Family])
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", stat)
    return stat


@pytest.fixture
def registry(monkeypatch):
    monkeypatch.setattr(fw.IoddBaseDriver, "_masterIps", {})
    return fw.IoddBaseDriver._masterIps


@pytest.fixture
def family(log, stats, pings, macs, registry):  # noqa: F811
    made = []

    def make(*args, **kwargs):
        made.append(Family(*args, **kwargs))
        return made[-1]

    yield make
    for drv in made:
        drv.close()


def iface(addr="127.168.1.20", netmask="255.255.255.0"):
    return {"addr": addr, "netmask": netmask}


def addresses(found):
    return [b.address for b in found]


# ------------------------------------------------------------------ given addresses

def test_one_address_that_answers_gives_its_record(family, pings, log, stats):  # noqa: F811
    drv = family({"127.168.0.10": INFO})
    found = drv.discover("127.168.0.10")
    assert isinstance(found, fw.IoddMasterBridge)
    assert (found.address, found.mac, found.vendorId, found.deviceId, found.name, found.vendor, found.productName,
            found.productCode, found.fwVersion, found.serial) == (
        "127.168.0.10", None, 310, 0, None, "Acme", "AL1100", "AL1100", "2.1", "000123")
    assert log.having("discover:") == ["DEBUG: TestHTTP discover: 127.168.0.10, Acme AL1100 (AL1100), fw 2.1"]
    assert pings.calls == [] and drv.asked == [("127.168.0.10", "MainThread")]
    view = drv._getStat("127.168.0.10")
    assert (view.discoveryAddrRepeats.count, view.discoveryAddrRepeats.max) == (1, 0)
    assert view.discoveryAddrDuration.count == 1 and view.discoveryAllDuration.count == 0


def test_one_address_without_a_master_is_asked_once(family):
    drv = family()
    assert drv.discover("127.168.0.10") == []
    assert drv.discover(["127.168.0.10"]) == []
    assert len(drv.asked) == 2


def test_a_host_name_is_asked_only_without_address_checking(family):
    drv = family({"master.local": INFO})
    assert drv.discover("master.local") == [] and drv.asked == []
    assert drv.discover("master.local", {"addrCheck": False}).address == "master.local"


def test_addresses_in_a_list(family):
    drv = family({"127.168.0.10": INFO, "127.168.0.11": dict(INFO, **{"Serial Number": "2"})})
    assert drv.discover(["127.168.0.10"]).address == "127.168.0.10"
    found = drv.discover(["127.168.0.11", "127.168.0.10"], match={"serial": "x"})
    assert addresses(found) == ["127.168.0.11", "127.168.0.10"]


@pytest.mark.parametrize("broken, error, why", [
    ({k: v for k, v in INFO.items() if k != "Firmware Version"}, KeyError, "'Firmware Version'"),
    (None, TypeError, "'NoneType' object is not subscriptable"),
])
def test_a_master_information_missing_a_key_ends_the_discovery(family, log, broken, error, why):  # noqa: F811
    """The look-up's own error reaches the caller, the masters found before it are not returned, and
    the lock is released: the next discovery runs."""
    drv = family({"127.168.0.11": INFO, "127.168.0.10": broken, "127.168.0.12": INFO})
    with pytest.raises(error, match=f"^{re.escape(why)}$") as raised:
        drv.discover(["127.168.0.11", "127.168.0.10", "127.168.0.12"])
    assert type(raised.value) is error
    assert [a for a, _ in drv.asked] == ["127.168.0.11", "127.168.0.10"]
    assert log.having("WARNING") == []
    assert drv.discover("127.168.0.12").address == "127.168.0.12"


@pytest.mark.parametrize("retries, address", [(0, "127.168.0.10"), (0, None), (3, [])])
def test_nothing_to_ask(family, pings, retries, address):
    drv = family({"127.168.0.10": INFO}, retries=retries)
    drv._addresses = [iface()] if retries == 0 else []
    assert drv.discover(address) == []
    assert drv.asked == [] and pings.calls == []


# ------------------------------------------------------------------ ping sweep

@pytest.mark.parametrize("netmask", ["255.255.255.0", "24", "/24"])
def test_a_ping_sweep_pings_the_whole_network(family, pings, log, netmask):  # noqa: F811
    pings.alive = {"127.168.1.7", "127.168.1.9"}
    drv = family({"127.168.1.9": INFO})
    drv._addresses = [iface(netmask=netmask)]
    found = drv.discover()
    assert addresses(found) == ["127.168.1.9"] and isinstance(found, list)
    assert sorted(pings.addresses(), key=lambda a: int(a.rsplit(".", 1)[1])) == [
        f"127.168.1.{i}" for i in range(256)]
    assert pings.calls[0] == ("127.168.1.0", "MainThread")  # the driver's first ping
    assert all(name != "MainThread" for _, name in pings.calls[1:])
    assert drv._firstPing is False
    assert sorted(a for a, _ in drv.asked) == ["127.168.1.7", "127.168.1.9"]
    assert log.having("scanning") == ["DEBUG: TestHTTP 127.168.1.255: scanning 256 IPs"]
    assert drv._getStat("127.168.1.9").discoveryAllRepeats.count == 1


def test_a_network_without_masters_is_swept_each_attempt(family, pings):
    drv = family(retries=2)
    drv._addresses = [iface(netmask="/30")]
    assert drv.discover() == []
    assert sorted(pings.addresses()) == sorted(["127.168.1.20", "127.168.1.21", "127.168.1.22",
                                                "127.168.1.23"] * 2)


@pytest.mark.parametrize("netmask, scanned", [("255.255.252.0", None), ("255.255.254.0", 512), ("31", 2),
                                              ("32", 1)])
def test_how_large_a_network_is_swept(family, pings, log, netmask, scanned):  # noqa: F811
    drv = family(retries=1)
    drv._addresses = [iface("127.168.5.20", netmask)]
    assert drv.discover() == []
    if scanned is None:
        assert pings.calls == []
        assert log.having("discard") == ["DEBUG: TestHTTP 127.168.7.255: discard scanning (too much addresses: 1024)"]
    else:
        assert len(pings.calls) == scanned


def test_workers_never_exceed_their_number(family, pings):
    pings.hold = 0.02
    drv = family(retries=1)
    drv._maxNumParallelDiscoveries = 3
    drv._addresses = [iface(netmask="/28")]
    drv.discover()
    assert len(pings.calls) == 16 and pings.most == 3


def test_an_unreachable_master_is_not_asked_again_in_the_same_discovery(family, pings):
    pings.alive = {"127.168.1.21"}
    drv = family({"127.168.1.21": urllib3.exceptions.ConnectTimeoutError("slow")}, retries=3)
    drv._addresses = [iface(netmask="/30")]
    assert drv.discover() == []
    assert pings.addresses().count("127.168.1.21") == 1 and len(drv.asked) == 1
    drv.discover()
    assert pings.addresses().count("127.168.1.21") == 2  # a new discovery tries it again


def test_a_single_interface_with_one_master_gives_a_list(family, pings):
    pings.alive = {"127.168.1.22"}
    drv = family({"127.168.1.22": INFO})
    found = drv.discover([iface(netmask="30")])
    assert addresses(found) == ["127.168.1.22"]


def test_missing_permission_to_ping_is_told_to_the_caller(family, pings):
    pings.error["*"] = fw.icmplib.SocketPermissionError(False)
    drv = family()
    drv._addresses = [iface(netmask="/30")]
    for _ in range(2):
        with pytest.raises(Tessaly.DriverException) as info:
            drv.discover()
        assert str(info.value) == PERMISSION
        assert drv._firstPing is True and not drv._threadLock.locked()


@pytest.mark.parametrize("error", [fw.icmplib.SocketPermissionError(False), OSError("host gone")],
                         ids=["no permission", "other error"])
@pytest.mark.parametrize("macStart", [None, "00:02:01:"])
def test_a_failing_ping_in_a_worker_ends_that_worker_and_the_sweep_goes_on(family, pings, macs, log,  # noqa: F811
                                                                           macStart, error):
    pings.alive = {"127.0.0.21"}
    macs["127.0.0.21"] = "00:02:01:00:00:21"
    pings.error["127.0.0.22"] = error
    drv = family({"127.0.0.21": INFO})
    drv._firstPing = False
    drv._addresses = [iface("127.0.0.20", "/30")]
    assert addresses(drv.discover(macStart=macStart)) == ["127.0.0.21"]
    assert "127.0.0.22" in pings.addresses()
    assert log.having("127.0.0.22") == []  # the caller is not told


def test_a_worker_that_outlives_its_join_cannot_change_the_result(family, pings, monkeypatch):
    release = threading.Event()

    class Slow(Family):
        def getMasterInfo(self, address, stat=None):
            if address == "127.168.1.22":
                release.wait(5)
            return super().getMasterInfo(address, stat)

    real_thread = threading.Thread

    class ShortJoin(real_thread):
        def join(self, timeout=None):
            return super().join(0.2 if timeout == 10.0 else timeout)

    pings.alive = {"127.168.1.21", "127.168.1.22"}
    drv = Slow({"127.168.1.21": INFO, "127.168.1.22": INFO})
    drv._firstPing = False
    monkeypatch.setattr(fw.threading, "Thread", ShortJoin)
    try:
        infos = drv._checkPing(ipaddress.IPv4Network("127.168.1.20/30"))
    finally:
        monkeypatch.setattr(fw.threading, "Thread", real_thread)
        release.set()
    late = [t for t in threading.enumerate() if t.name == "discover ping 127.168.1.22"]
    assert late, "the slow worker outlived its join"
    assert all(t.daemon for t in late)  # a worker left behind does not hold the interpreter's exit
    for t in late:
        t.join(2)
    assert list(infos) == ["127.168.1.21"]


# ------------------------------------------------------------------ MAC sweep

def test_a_mac_sweep_asks_the_family_prefix_only(family, pings, macs, registry):
    pings.alive = {"127.168.1.1", "127.168.1.2", "127.168.1.3", "127.168.1.4", "127.168.1.5"}
    macs.update({"127.168.1.1": "00:02:01:4a:b0:11", "127.168.1.2": "00:07:46:01:02:03",
                 "127.168.1.3": "00:02:01:00:00:03", "127.168.1.4": "00:00:00:00:00:00",
                 "127.168.1.5": "00:02:01:00:00:05"})
    registry.update({"Other": ["127.168.1.3"], "TestHTTP": ["127.168.1.5"]})
    drv = family({"127.168.1.1": INFO, "127.168.1.5": INFO})
    drv._addresses = [iface()]
    found = drv.discover(macStart="00:02:01:")
    assert sorted(addresses(found)) == ["127.168.1.1", "127.168.1.5"]
    assert all(b.mac is None for b in found)
    assert sorted(a for a, _ in drv.asked) == ["127.168.1.1", "127.168.1.5"]  # not .2 (prefix), not .3 (other)
    assert all(name == "MainThread" for _, name in drv.asked)
    assert sorted(pings.addresses(), key=lambda a: int(a.rsplit(".", 1)[1])) == [
        f"127.168.1.{i}" for i in range(1, 255)]
    assert all(name != "MainThread" for _, name in pings.calls) and drv._firstPing is True


@pytest.mark.parametrize("netmask", ["31", "32", "24"])
def test_a_mac_sweep_without_any_mac_gives_up_at_once(family, pings, netmask):
    drv = family(retries=3)
    drv._addresses = [iface(netmask=netmask)]
    assert drv.discover(macStart="00:02:01:") == []
    assert len(pings.calls) == {"31": 0, "32": 0, "24": 254}[netmask]


def test_a_mac_sweep_without_permission_to_ping_finds_nothing(family, pings):
    pings.error["*"] = fw.icmplib.SocketPermissionError(False)
    drv = family()
    drv._addresses = [iface("127.0.0.20", "/29")]
    assert drv.discover(macStart="00:02:01:") == []
    assert len(pings.calls) == 6  # one attempt: no MAC address found, the entry is given up


@pytest.mark.parametrize("answer, mac", [("00:02:01:4a:b0:11", "00:02:01:4a:b0:11"), ("00:00:00:00:00:00", None),
                                         (None, None), ("", None)])
def test_mac_look_up(macs, answer, mac):
    macs["127.0.0.1"] = answer
    assert fw.HttpBaseDriver._getMac("127.0.0.1") == mac


# ------------------------------------------------------------------ end to end

def test_a_scan_reaches_a_master_over_http(family, pings):
    fake = HttpFake(lambda request: (200, json.dumps(INFO)))
    port = fake.address.split(":")[1]

    class Rest(Family):
        def getMasterInfo(self, address, stat=None):
            return json.loads(self._sendRcv(f"{address}:{port}", "/iolink/v1/identification", None, timeout=0.5))

    pings.alive = {"127.0.0.1"}
    drv = Rest()
    drv._masterThreadLocks, drv._lastEventCheckTime = {}, {}
    drv.initHttp()
    drv._addresses = [{"addr": "127.0.0.1", "netmask": "30"}]
    try:
        found = drv.discover()
    finally:
        drv.close()
        fake.close()
    assert [(b.address, b.productCode) for b in found] == [("127.0.0.1", "AL1100")]
    assert [r.path for r in fake.requests] == ["/iolink/v1/identification"]
