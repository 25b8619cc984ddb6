"""Host interfaces of the IP families (EthBaseDriver) and the broadcast computation they share."""
import ipaddress
import socket
import types

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

from ip_stubs import log  # noqa: F401 - a fixture

broadcastIP = fw.HttpBaseDriver._getBroadcastIP


def nic(address, netmask="255.255.255.0", broadcast=None, family=socket.AF_INET):
    """One address of an interface as psutil reports it."""
    return types.SimpleNamespace(family=family, address=address, netmask=netmask, broadcast=broadcast, ptp=None)


LOOPBACK = ("lo", [nic("127.0.0.1", "255.0.0.0"), nic("::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                                                       family=socket.AF_INET6)])
ETH = ("eth0", [nic("00:11:22:33:44:55", None, "ff:ff:ff:ff:ff:ff", family=fw.psutil.AF_LINK),
                nic("127.168.1.20", "255.255.255.0", "127.168.1.255")])


def entry(addr, netmask, broadcast):
    return {"addr": addr, "netmask": netmask, "broadcast": broadcast}


@pytest.fixture
def interfaces(monkeypatch):
    """The host's interfaces as psutil reports them: set `.value` to a list of (name, addresses)."""
    state = types.SimpleNamespace(value=[LOOPBACK, ETH])
    monkeypatch.setattr(fw.psutil, "net_if_addrs", lambda: dict(state.value))
    return state


class Family(fw.EthBaseDriver, fw.IoddBaseDriver):
    """An IP family's base driver as far as its host interfaces go."""

    @staticmethod
    def driverName():
        return "TestIP"

    def __init__(self):
        fw.IoddBaseDriver.__init__(self)
        fw.EthBaseDriver.__init__(self)


# ------------------------------------------------------------------ broadcast computation

@pytest.mark.parametrize("address, netmask, broadcast", [
    ("127.168.1.20", "255.255.255.0", "127.168.1.255"),
    ("127.168.1.20", "24", "127.168.1.255"),
    ("127.168.1.20", "/24", "127.168.1.255"),
    ("127.168.1.20", 24, "127.168.1.255"),  # a prefix length from a user's mapping
    ("127.0.0.5", "16", "127.0.255.255"),
    ("127.0.0.5", "", "127.0.0.5"),  # the address alone
    ("127.16.5.4", "255.255.254.0", "127.16.5.255"),
    ("127.0.0.1", "255.255.255.0", "127.0.0.255"),
])
def test_broadcast_of_an_interface(address, netmask, broadcast):
    assert broadcastIP(address, netmask) == broadcast


@pytest.mark.parametrize("address, netmask, error", [
    ("127.168.1.20/24", "24", ipaddress.AddressValueError),  # an address with a suffix is not split
    ("127.168.1.256", "24", ipaddress.AddressValueError),
    ("host.local", "24", ipaddress.AddressValueError),
    ("127.168.1.20", "33", ipaddress.NetmaskValueError),
    ("127.168.1.20", "255.0.255.0", ipaddress.NetmaskValueError),
    ("127.168.1.20", "/", ipaddress.NetmaskValueError),
])
def test_the_address_library_refuses_bad_text_in_its_own_words(address, netmask, error):
    with pytest.raises(error) as info:
        broadcastIP(address, netmask)
    with pytest.raises(error) as expected:
        ipaddress.IPv4Network(address + ("/" + netmask if netmask[0] != "/" else netmask), strict=False)
    assert str(info.value) == str(expected.value)


def test_a_netmask_that_is_not_text_is_refused():
    with pytest.raises(TypeError):
        broadcastIP("127.168.1.20", None)
    with pytest.raises(TypeError):
        broadcastIP(None, "24")


# ------------------------------------------------------------------ the host list

@pytest.mark.parametrize("host, expected", [
    ([LOOPBACK, ETH], [entry("127.168.1.20", "255.255.255.0", "127.168.1.255")]),
    # a second address in the same network: only the first one found
    ([ETH, ("eth1", [nic("127.168.1.21", "255.255.255.0", "127.168.1.255"), nic("127.1.2.3", "255.255.0.0",
                                                                                "127.1.255.255")])],
     [entry("127.168.1.20", "255.255.255.0", "127.168.1.255"), entry("127.1.2.3", "255.255.0.0", "127.1.255.255")]),
    # no broadcast reported: computed from address and netmask
    ([("wlan0", [nic("127.0.0.5", "255.255.0.0", None)]), ("tun0", [nic("127.8.0.2", "255.255.255.252", "")])],
     [entry("127.0.0.5", "255.255.0.0", "127.0.255.255"), entry("127.8.0.2", "255.255.255.252", "127.8.0.3")]),
    # only 127.0.0.1 is left out of the loopback addresses; a family without a name is no IPv4
    ([("lo", [nic("127.0.0.1", "255.0.0.0"), nic("127.0.1.1", "255.255.255.0")]),
      ("odd", [nic("x", None, family=-1)])],
     [entry("127.0.1.1", "255.255.255.0", "127.0.1.255")]),
])
def test_exist_reports_the_host_interfaces(interfaces, host, expected):
    interfaces.value = host
    assert Family.exist() == (expected, None, None, None)
    assert Family().exist("ignored") == (expected, None, None, None)


def test_exist_without_interfaces_reports_the_error(interfaces):
    interfaces.value = [LOOPBACK]
    assert Family.exist() == ([], None, None, "no network interfaces found or specified")


# ------------------------------------------------------------------ refreshOptions

@pytest.mark.parametrize("options, expected", [
    ({"interfaces": "127.168.1.20"}, [entry("127.168.1.20", "/24", "127.168.1.255")]),
    ({"interfaces": ["127.0.0.5"], "netmask": "255.0.0.0"}, [entry("127.0.0.5", "255.0.0.0", "127.255.255.255")]),
    ({"interfaces": [{"addr": "127.0.0.5", "netmask": 16, "name": "plant"}]},
     [{"addr": "127.0.0.5", "netmask": 16, "name": "plant", "broadcast": "127.0.255.255"}]),
    # a broadcast the user gave is replaced; duplicates stay
    ({"interfaces": ({"addr": "127.0.0.5", "netmask": "8", "broadcast": "127.2.3.4"}, "127.0.0.5", "127.0.0.5"),
      "netmask": "/30"},
     [entry("127.0.0.5", "8", "127.255.255.255"), entry("127.0.0.5", "/30", "127.0.0.7"),
      entry("127.0.0.5", "/30", "127.0.0.7")]),
    # nothing given: the host's list
    ({"interfaces": []}, [entry("127.168.1.20", "255.255.255.0", "127.168.1.255")]),
    ({"interfaces": ""}, [entry("127.168.1.20", "255.255.255.0", "127.168.1.255")]),
    ({}, [entry("127.168.1.20", "255.255.255.0", "127.168.1.255")]),
    (None, [entry("127.168.1.20", "255.255.255.0", "127.168.1.255")]),
])
def test_refresh_options_resolves_the_interfaces(interfaces, log, options, expected):
    given = repr(options)
    drv = Family()
    assert drv.refreshOptions(options) is None
    assert drv._addresses == expected
    assert repr(options) == given  # the user's mappings are copied, not changed


def test_the_next_class_refreshes_first(interfaces, log):
    drv = Family()
    drv.refreshOptions({"debugEventTimer": 3, "interfaces": "127.0.0.1"})
    assert drv.debugEventTimer == 3


def test_a_changed_list_is_announced_once(interfaces, log):
    drv = Family()
    options = {"interfaces": ["127.0.0.5", {"addr": "127.1.0.5", "netmask": "16"}]}
    drv.refreshOptions(options)
    first = drv._addresses
    assert log == ["DEBUG: TestIP: using host interface: 127.0.0.5, netmask /24",
                   "DEBUG: TestIP: using host interface: 127.1.0.5, netmask 16"]
    drv.refreshOptions(options)
    assert len(log) == 2
    assert drv._addresses == first and drv._addresses is not first  # rebound, never changed in place
    drv.refreshOptions(None)
    assert log[2:] == ["DEBUG: TestIP: host interface found: 127.168.1.20, netmask 255.255.255.0"]


def test_no_interface_at_all_refuses_and_keeps_the_list(interfaces, log):
    drv = Family()
    drv.refreshOptions({"interfaces": "127.0.0.5"})
    kept = drv._addresses
    interfaces.value = [LOOPBACK]
    with pytest.raises(Tessaly.DriverException) as info:
        drv.refreshOptions({})
    assert str(info.value) == "TestIP: failed to get interfaces (not connected to network)"
    assert info.value.code == -1
    assert drv._addresses is kept


@pytest.mark.parametrize("interfaces_option, error", [
    ([{"addr": "127.0.0.5"}], KeyError),
    ([{"netmask": "24"}], KeyError),
    (["127.0.0.5", "127.168.1.20/24"], ValueError),
    ([{"addr": "127.0.0.5", "netmask": "255.0.255.0"}], ValueError),
])
def test_a_bad_interface_item_fails_and_keeps_the_list(interfaces, log, interfaces_option, error):
    drv = Family()
    drv.refreshOptions(None)
    kept = drv._addresses
    with pytest.raises(error):
        drv.refreshOptions({"interfaces": interfaces_option})
    assert drv._addresses is kept


def test_a_family_answering_exist_itself_supplies_the_host_list(log):
    class OwnHosts(Family):
        @staticmethod
        def exist(searchPaths=None):
            return ([entry("127.9.9.9", "8", "127.255.255.255")], None, None, None)

    drv = OwnHosts()
    drv.refreshOptions({})
    assert drv._addresses == [entry("127.9.9.9", "8", "127.255.255.255")]


def test_refresh_needs_the_callers_logger(interfaces, monkeypatch):
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    with pytest.raises(AttributeError):
        Family().refreshOptions({"interfaces": "127.0.0.5"})
