"""BalluffMasterDriver against a fake Balluff master (RIR over UDP plus its web server on port 80): the
three page generations, the web version and its fallback, the command set it selects, a master whose
version cannot be read, and the page helpers (forms, Basic authorization, decoding, line markers)."""
import base64

import pytest

from peers.balluff import BalluffPeer
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw
from rir_ip_world import OFF
registry = fw.IoddBaseDriver.commonDrivers
RIR_KEYS = ["Address", "Vendor ID", "Device ID", "Vendor Name", "Product Name", "Product Code", "Firmware Version",
            "Stack Version"]


@pytest.fixture
def make(rir_ip_base):
    made = []

    def build(generation=2016, web_version="2.1.0", edit=None, connect=True):
        peer = BalluffPeer(7, generation, web_version)
        made.append(peer)
        if edit:
            edit(peer)
        master = rir_ip_base.getMaster(peer.host, OFF, connect=connect)
        made.append(master)
        return peer, master

    yield build
    for obj in reversed(made):
        if isinstance(obj, BalluffPeer):
            obj.close()
        elif obj.connected():
            obj.disconnect(None, True)


def test_generation_2016(make):
    peer, m = make(2016)
    assert type(m) is corvane.BalluffMasterDriver and m._FwMode == 2016
    info = m._masterInfo
    assert list(info)[:8] == RIR_KEYS
    assert list(info)[8:] == ["Name", "Location", "Contact", "Firmware Revision", "Hardware Revision", "Station name",
                              "IP Address", "Subnet Mask", "Gateway Address", "MAC Address", "Link Speed Port 1",
                              "Link Speed Port 2", "PLC Connection", "Web Version", "System uptime secs",
                              "Free flash space"]
    assert (info["Product Name"], info["Product Code"], info["PLC Connection"]) == ("BNI IOL-302", "BNI0085", "connected")
    assert (info["Web Version"], info["System uptime secs"], info["Free flash space"]) == ("2.1.0", 123.456, "1024 kB")
    assert "/js/BniData.js" not in peer.paths() and "/js/SvnRev.js" not in peer.paths()
    assert m.webVersion == 2.1 and type(m.commands) is corvane.BalluffMasterDriver.BalluffMasterCommandsV2
    assert list(m.getDriverInfo().items()) == [("name", "Balluff"), ("version", "1.5.0"), ("build", "0005"),
                                               ("date", "2021/10/13")]


def test_generation_2017_takes_the_product_name_from_the_script_page(make):
    peer, m = make(2017)
    assert m._FwMode == 2017 and m._strSysUptime == "System uptime"
    assert m._masterInfo["Product Name"] == "BNI XG5" and m._masterInfo["System uptime secs"] == 123.456


def test_generation_2013_reads_the_home_page(make):
    peer, m = make(2013)
    info = m._masterInfo
    assert m._FwMode == 2013 and m._strSysUptime == "System Uptime"
    assert "Module Description" in info and "Device name" in info and "Station name" not in info
    assert info["Product Name"] == "" and info["PLC Connection"] == "none"


def test_a_missing_label_leaves_out_the_web_entries_only(make):
    def drop(peer):
        status, body = peer.pages["/"]
        peer.pages["/"] = (status, body.replace("Link Speed Port 2:", "Link speed 2"))

    peer, m = make(2016, edit=drop)
    assert m.getMasterWebServerInfo() is None
    # The uptime label comes with the web-server information, which was never read: no uptime, no flash.
    assert list(m._masterInfo) == RIR_KEYS + ["Web Version"]


def test_web_version_from_the_revision_script_selects_v1(make):
    peer, m = make(2016, web_version=None)
    assert m._masterInfo["Web Version"] == "1.9.123" and m.webVersion == 1.9
    assert type(m.commands) is corvane.BalluffMasterDriver.BalluffMasterCommandsV1


def test_a_master_without_web_version_is_not_left_registered(rir_ip_base):
    peer = BalluffPeer(7, 2016, None)
    peer.pages.pop("/js/SvnRev.js")
    try:
        with pytest.raises(KeyError):
            rir_ip_base.getMaster(peer.host, OFF, connect=True)
        assert not registry.checkMasterDriver(peer.host) and not registry.checkActiveMasterDriver(peer.host)
        assert peer.host not in rir_ip_base.lastConnTime
        assert peer.rir.requests()[-1] == bytes.fromhex("0500029A00")
        # Left registered, the master could not be opened as a plain RIR-IP master either ("already
        # active"), the way offered for a web server without a version.
        plain = rir_ip_base.getMaster(peer.host, {"Balluff": {"useBasicDriver": True}})
        assert type(plain) is corvane.RirIpMasterDriver
    finally:
        peer.close()


def test_a_connected_address_is_refused_before_any_request(make, rir_ip_base):
    peer, m = make(2016)
    n = len(peer.web.requests)
    with pytest.raises(Tessaly.DriverException, match=f"^Master already active for {peer.host}$"):
        corvane.BalluffMasterDriver(rir_ip_base, peer.host)
    assert len(peer.web.requests) == n


def test_basic_driver_option_gives_a_plain_master(rir_ip_base):
    peer = BalluffPeer(8, 2016)
    try:
        m = rir_ip_base.getMaster(peer.host, {"Balluff": {"useBasicDriver": True}})
        assert type(m) is corvane.RirIpMasterDriver and peer.web.requests == []
    finally:
        peer.close()


def auth_headers(request):
    return [v for k, v in request.headers.items() if k.lower() == "authorization"]


def test_page_helpers(make, rir_log):
    peer, m = make(2016)
    peer.posts["/form"] = (200, "a\r\nb\nc")
    assert m._postHtml("/form", {"x": "1 2", "y": "&"}) == ["a", "b", "c"]
    sent = peer.web.requests[-1]
    assert sent.body == b"x=1+2&y=%26" and not auth_headers(sent)
    m._postHtmlRaw("/form", "t\u00e9xt", ("admin", "s3cret"))
    sent = peer.web.requests[-1]
    assert sent.body == "t\u00e9xt".encode()
    assert auth_headers(sent) == ["Basic " + base64.b64encode(b"admin:s3cret").decode()]
    for auth in (None, ()):
        m._postHtmlRaw("/form", b"raw", auth)
        assert not auth_headers(peer.web.requests[-1])
    assert not [line for line in rir_log if "s3cret" in line]
    assert m._getHtml("/", "ascii", "ignore")[-1] == "</table></body></html>"
    with pytest.raises(UnicodeDecodeError):
        m._getHtml("/", "ascii")


def test_line_markers():
    find = corvane.BalluffMasterDriver._findLineData
    assert find(["<td>Name:</td>", "<td></td>"], ">Name:<", 1, ">", "</td>") == ""
    with pytest.raises(Tessaly.DriverException, match='^Identifier ">Other:<" not found$'):
        find(["<td>Name:</td>", "<td>x</td>"], ">Other:<", 1, ">", "</td>")
