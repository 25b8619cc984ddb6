"""The Balluff login and the SICK commands of REST masters against the fake master with the vendor's own
resources; no credential reaches a log line, an error text or a printable form."""
import json

import pytest
from rest_world import NO_EVENTS, base, make_peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V

RM = V.RestMasterDriver


@pytest.fixture
def vendor_master(base, recording_logger, monkeypatch):
    """make(vendor, mac) -> (master, peer): a connected master of that flavour, its calls logged."""
    made = []

    def make(vendor, mac):
        peer = make_peer(mac=mac, vendor=vendor)
        made.append(peer)
        monkeypatch.setattr(Tessaly.CommonDriverManager.iodd, "_logger", recording_logger)
        return base.getMaster(peer.address, NO_EVENTS, connect=True), peer

    yield make
    for peer in made:
        peer.close()
        assert not peer.undefined


@pytest.fixture
def balluff(vendor_master):
    master, peer = vendor_master("balluff", "00:19:31:01:02:03")
    yield master, peer
    master.disconnect(None, True)


@pytest.fixture
def sick(vendor_master):
    master, peer = vendor_master("sick", "00:06:77:01:02:03")
    yield master, peer
    master.disconnect(None, True)


def test_login_sends_the_session_with_posts_only(balluff, recording_logger):
    master, peer = balluff
    assert type(master.commands) is RM.BalluffRestMasterCommands
    master.commands.login("secret-pw")
    login = peer.requests[-1]
    assert (login.path, json.loads(login.body)) == ("/api/balluff/v1/users/login",
                                                    {"username": "admin", "password": "secret-pw"})
    assert master._auth == "Bearer 4F2A9C"
    master.write(0, 64, 0, b"\x01", None)
    assert peer.requests[-1].headers["Authorization"] == "Bearer 4F2A9C"
    master.read(0, 64)
    assert "Authorization" not in peer.requests[-1].headers
    logged = "\n".join(recording_logger.lines)
    assert "secret-pw" not in logged and "4F2A9C" not in logged
    assert "4F2A9C" not in repr(master) and "secret-pw" not in repr(master.commands)


def test_a_login_without_a_session_drops_the_old_one(balluff):
    master, peer = balluff
    master.commands.login("secret-pw")
    assert master._auth == "Bearer 4F2A9C"
    peer.session = None
    assert master.commands.login("secret-pw") is None
    assert master._auth is None
    master.write(0, 64, 0, b"\x01", None)
    assert "Authorization" not in peer.requests[-1].headers


def test_a_refused_login_keeps_no_password_in_the_error(balluff):
    master, peer = balluff
    with pytest.raises(Tessaly.PermissionDeniedException) as info:
        master.commands.login("wrong-pw")
    assert "wrong-pw" not in str(info.value) and master._auth is None


def test_sick_find_me_and_port_owners(sick):
    master, peer = sick
    assert type(master.commands) is RM.SickRestMasterCommands
    assert master.commands.findMe() is None and peer.find_me is True
    master.commands.findMe(0)
    assert json.loads(peer.requests[-1].body) == {"data": {"Start": False}}
    assert peer.requests[-1].path == "/api/crown/ac/FindMe"
    answer = master.commands.setPortOwner("logic editor", 3)
    assert json.loads(peer.requests[-1].body) == {"data": {"PortOwner4_Fieldbus": 2}}
    assert answer["header"]["status"] == 0
    assert master.commands.getPortOwner(3) == "Logic Editor"
    assert master.commands.getPortOwner() == ["REST", "REST", "REST", "Logic Editor"]
    n = len(peer.requests)
    with pytest.raises(ValueError, match="^Invalid port owner value$"):
        master.commands.setPortOwner("Modbus")
    assert len(peer.requests) == n


def test_sick_checked_answers(sick):
    master, _ = sick
    assert master.commands._checkRet({"header": {"status": 0.0, "message": "whatever"}}) is None
    with pytest.raises(Tessaly.DriverException, match=r"^Value out of range \(status 3\)$"):
        master.commands._checkRet({"header": {"status": 3, "message": "Value out of range"}})


def test_sick_document_is_fetched_once_and_a_refusal_is_final(sick):
    master, peer = sick
    master.commands._chkDlTree()
    assert master._tree == 0 and master.commands._getTree() is master.baseDrv._tree
    n = len(peer.requests)
    master.commands._chkDlTree()
    assert len(peer.requests) == n


def test_sick_document_of_the_master_is_used(sick):
    master, peer = sick
    peer.document = {"info": {"title": "SICK master", "version": "2"}, "paths": {}}
    master.commands._chkDlTree()
    assert master.commands._getTree() == peer.document


# ------------------------------------------------------------------------ the API document

def test_tree_queries_on_the_packaged_document(balluff):
    master, peer = balluff
    cmd = master.commands
    assert cmd.getTreeInfo() == "Generic IO-Link Master REST API, Version 1.0.0"
    assert cmd.getTree("status", port=True) == ["/masters/{masterNumber}/ports/{portNumber}/status"]
    assert all(p.startswith("/masters") for p in cmd.getTree("masters"))
    assert "/gateway/identification" in cmd.getTree()
    with pytest.raises(ValueError, match=r"^Not found: /devices/\{deviceAlias\}/nothing$"):
        cmd.getTree("nothing", device=True)
    assert cmd.getTreeTags()["gateway"].startswith("Identification")
    assert not any("openapi" in r.path for r in peer.requests)  # only a SICK master serves its own


@pytest.mark.parametrize("adr, split", [("a/set", ("a", "post")), ("/get", ("/get", None)),
                                        ("x/y/delete", ("x/y", "delete")), ("abcde", ("abcde", None))])
def test_operation_words(adr, split):
    assert RM.RestMasterCommands._isAdrSpec(adr) == split


def test_sick_tree_info_names_the_masters_own_document(sick):
    master, peer = sick
    peer.document = {"info": {"title": "SICK master", "version": "2"}, "paths": {"/x": {}}, "tags": []}
    assert master.commands.getTreeInfo() == "SICK master REST API, Version 2"
    assert master.commands.getTree() == ["/x"] and master.commands.getTreeTags() == {}
