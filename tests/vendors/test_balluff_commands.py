"""The Balluff command sets against a fake Balluff master: naming, login and logout, reboot, the log,
the status LEDs and the clock; every refusal of the master raises."""
import datetime
import re

import pytest

from peers.balluff import BalluffPeer
from peers.rir_ip import frame
from quorvel.base import Tessaly


@pytest.fixture
def rir_ip_peer():
    """The peer of the shared `rir_ip_master` fixture: a Balluff master."""
    p = BalluffPeer(7, 2016)
    yield p
    p.close()


def posted(peer, path):
    return [r.body for r in peer.web.requests if r.method == "POST" and r.path == path]


@pytest.mark.parametrize("args, kwargs, form", [
    ((), {"location": "roof"}, b"ModuleDesc=press+4&ModuleLoca=roof&ModuleCont=ops"),
    (({"name": "n1", "CONTACT": "c1"},), {"location": "ignored"}, b"ModuleDesc=n1&ModuleLoca=hall&ModuleCont=c1"),
    (("",), {}, b"ModuleDesc=&ModuleLoca=hall&ModuleCont=ops"),
    (("a", "b", "c"), {}, b"ModuleDesc=a&ModuleLoca=b&ModuleCont=c"),
])
def test_config_names_posts_the_form(rir_ip_master, rir_ip_peer, args, kwargs, form):
    rir_ip_peer.posts["/config.htm"] = (200, "ok")
    assert rir_ip_master.commands.configNames(*args, **kwargs) is None
    assert posted(rir_ip_peer, "/config.htm") == [form]


def test_config_names_without_values_reads_them_once(rir_ip_master, rir_ip_peer):
    before = rir_ip_peer.paths().count("/")
    assert rir_ip_master.commands.configNames() == {"Name": "press 4", "Location": "hall", "Contact": "ops"}
    assert rir_ip_peer.paths().count("/") == before + 1 and posted(rir_ip_peer, "/config.htm") == []


WEB_POSTS = [("configNames", "/config.htm", ("x",)), ("logout", "/user.htm", ()), ("clearLog", "/intf.jsn", ())]


@pytest.mark.parametrize("command, path, args", WEB_POSTS)
@pytest.mark.parametrize("status, body, error", [
    (200, "", None),
    (201, "created", None),
    (204, "", None),
    (403, "no", "Forbidden (403)"),
    (404, "gone", "Not Found (404)"),
    (500, "oops", "Internal Server Error (500)"),
])
def test_a_web_commands_post_raises_for_a_refused_page_only(rir_ip_master, rir_ip_peer, command, path, args,
                                                            status, body, error):
    """A refused page returned None, as one it took does: a failure reported as success; a page taken
    with another status than 200 passes."""
    rir_ip_peer.posts[path] = (status, body)
    if error is None:
        assert getattr(rir_ip_master.commands, command)(*args) is None
    else:
        with pytest.raises(Tessaly.DriverException, match=" failed: " + re.escape(error) + "$"):
            getattr(rir_ip_master.commands, command)(*args)
    assert posted(rir_ip_peer, path)


@pytest.mark.parametrize("command, path, args", WEB_POSTS)
def test_a_web_commands_answer_page_is_read_as_utf8_text(rir_ip_master, rir_ip_peer, command, path, args):
    rir_ip_peer.posts[path] = (200, b"done \xff")
    with pytest.raises(UnicodeDecodeError):
        getattr(rir_ip_master.commands, command)(*args)


def login_page(code, message="Successfully logged in."):
    return "\n".join(["function chkDialog()", f'{{ switch ("{code}")', "  {", f'  case "{code}":', "    {",
                      "      x = 1;", f'      msg = "{message}";', "  }"])


@pytest.mark.parametrize("page, error", [
    (login_page("1"), None),
    (login_page("2", "Wrong password."), "^Login failed: Wrong password.$"),
    (login_page("12"), "^Login failed: unknown result$"),
    ("<html></html>", 'Identifier "chkDialog\\(\\)" not found'),
])
def test_login(rir_ip_master, rir_ip_peer, rir_log, page, error):
    rir_ip_peer.posts["/user.htm"] = (200, page)
    if error is None:
        assert rir_ip_master.commands.login("pw-9") is None
    else:
        with pytest.raises(Tessaly.DriverException, match=error):
            rir_ip_master.commands.login("pw-9")
    assert posted(rir_ip_peer, "/user.htm") == [b"Password=pw-9"]
    assert not [line for line in rir_log if "pw-9" in line]


def test_reboot_needs_status_200(rir_ip_master, rir_ip_peer, rir_log):
    rir_ip_peer.posts["/reset"] = (401, "")
    with pytest.raises(Tessaly.DriverException, match=r"^Reboot failed: Unauthorized \(401\)$") as info:
        rir_ip_master.commands.reboot("admin", "top-secret")
    assert "top-secret" not in str(info.value) and not [line for line in rir_log if "top-secret" in line]
    rir_ip_peer.posts["/reset"] = (204, "")
    with pytest.raises(Tessaly.DriverException, match=r"^Reboot failed: No Content \(204\)$"):
        rir_ip_master.commands.reboot("admin", "top-secret")
    rir_ip_peer.posts["/reset"] = (200, "")
    assert rir_ip_master.commands.reboot("admin", "top-secret") is None
    assert posted(rir_ip_peer, "/reset")[-1] == b"cnf=true"


@pytest.mark.parametrize("answer, log", [
    ('["empty"]', []),
    ("[]", []),
    ('[[1, 3, "d", 11, "m"], [2, 7, "e", 0, "n"]]', [[1, "Error", "d", "WEB_IF", "m"], [2, "Debug", "e", "ECT", "n"]]),
])
def test_get_log(rir_ip_master, rir_ip_peer, answer, log):
    rir_ip_peer.pages["/log.jsn"] = (200, answer)
    assert rir_ip_master.commands.getLog() == log


@pytest.mark.parametrize("answer, error, text", [
    ('[[2, 8, "e", 0, "n"]]', IndexError, "list index out of range"),
    ('[[2, 0, "e", 12, "n"]]', IndexError, "list index out of range"),
    ('[[1, 3, "d"]]', IndexError, "list index out of range"),
    ('[[2, "3", "e", 0, "n"]]', TypeError, "list indices must be integers or slices, not str"),
    ('{"error": 1}', KeyError, "0"),  # a failure, not an empty log
    ("7", TypeError, "'int' object is not subscriptable"),
])
def test_a_log_the_tables_cannot_name_raises(rir_ip_master, rir_ip_peer, answer, error, text):
    """The look-ups fail as the interpreter's own, with its text."""
    rir_ip_peer.pages["/log.jsn"] = (200, answer)
    with pytest.raises(error) as info:
        rir_ip_master.commands.getLog()
    assert type(info.value) is error and str(info.value) == text


def test_a_negative_log_code_raises(rir_ip_master, rir_ip_peer):
    """A negative code was looked up from the end of the table: severity -1 was reported as "Debug"."""
    rir_ip_peer.pages["/log.jsn"] = (200, '[[1, -1, "d", 11, "m"]]')
    with pytest.raises(IndexError, match=r"severity code -1 outside the table \(0 to 7\)"):
        rir_ip_master.commands.getLog()


STATUS = {"p00Led": "gnst", "p01Led": "rdfl", "p02Led": "yest", "p03Led": "bkst", "p04Led": "rdfl", "p05Led": "rdst",
          "p06Led": "zzzz", "p07Led": "gnfl", "US": "bkst", "UA": "rdst", "MODST": "bkst", "NETST": "rdst",
          "US2": "gnst", "UA2": "rdfl"}


def test_status_leds(rir_ip_master, rir_ip_peer):
    import json
    rir_ip_peer.pages["/index.jsn"] = (200, json.dumps([STATUS]))
    decoded = rir_ip_master.commands.getStatus()
    assert list(decoded) == ["C/Q", "DIO", "US", "UA", "SF", "BF", "US2", "UA2"]
    assert decoded["C/Q"] == ["IO-Link", "1", "wrong device or data management failed", "zzzz"]
    assert decoded["DIO"] == ["short circuit", "0", "> Imax", "green flashing"]
    assert [decoded[k] for k in ("US", "UA", "SF", "BF", "US2", "UA2")] == [
        "off", "Error", "No Error", "No link or slow speed", "OK", "Low"]
    raw = rir_ip_master.commands.getStatus(decode=False)
    assert raw["C/Q"] == ["green", "yellow", "red flashing", "zzzz"] and raw["SF"] == "off" and raw["BF"] == "red"


@pytest.mark.parametrize("answer, error, text", [
    ("[]", IndexError, "list index out of range"),
    ("[{}]", KeyError, "'p00Led'"),
    ('[{"p00Led": "gnst"}]', KeyError, "'p01Led'"),
])
def test_empty_or_incomplete_led_status_raises_the_interpreters_error(rir_ip_master, rir_ip_peer, answer, error,
                                                                     text):
    rir_ip_peer.pages["/index.jsn"] = (200, answer)
    with pytest.raises(error, match="^" + re.escape(text) + "$") as info:
        rir_ip_master.commands.getStatus()
    assert type(info.value) is error


@pytest.mark.parametrize("answer, error, text", [
    ('{"a": 1}', KeyError, "an object where a list was expected"),
    ('["on"]', TypeError, "is no object"),
])
def test_a_led_status_of_another_shape_raises(rir_ip_master, rir_ip_peer, answer, error, text):
    rir_ip_peer.pages["/index.jsn"] = (200, answer)
    with pytest.raises(error, match=text):
        rir_ip_master.commands.getStatus()


def test_clock(rir_ip_master, rir_ip_peer):
    answers = iter([bytes.fromhex("5F5E1000"), bytes(4), bytes.fromhex("5F5E1000")])
    rir_ip_peer.rir.model.reply_override[0xB6] = lambda r: frame(0xB6, 0, next(answers))
    assert rir_ip_master.commands.getRTC() == "2020-09-13 12:26:40"
    assert rir_ip_master.commands.getRTC("%Y") == "1970"
    assert rir_ip_master.commands.getRTC(None) == datetime.datetime(2020, 9, 13, 12, 26, 40)
    assert rir_ip_peer.rir.requests(0xB6)[0] == bytes.fromhex("050002B600")
    rir_ip_peer.rir.model.reply_override[0xB6] = lambda r: bytes.fromhex("060002020005")
    with pytest.raises(Tessaly.DriverException, match="Unexpected master error code"):
        rir_ip_master.commands.getRTC()


def test_a_clock_confirmed_without_value_raises(rir_ip_master, rir_ip_peer):
    """Read as a number, no value bytes are 0: a clock the master did not send was reported as
    1970-01-01 00:00:00."""
    rir_ip_peer.rir.model.reply_override[0xB6] = lambda r: frame(0xB6, 0)
    with pytest.raises(Tessaly.DriverException, match=f"^Clock of {rir_ip_master.address} read without value$"):
        rir_ip_master.commands.getRTC()
