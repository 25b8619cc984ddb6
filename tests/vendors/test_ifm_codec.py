"""The ifm JSON request and reply: the request envelope, value writes, multi-item reads, subscriptions
and the reply checks, over a recording link."""
import base64
import json
import re

import pytest
from ifm_scripted import Link, reply
from stat_doubles import PortStat

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

C = corvane.IfmCommDriver
ADR = "/deviceinfo/serialnumber/getdata"


def scripted(*replies):
    link = Link()
    link.script.extend(replies)
    return link


def test_a_plain_request_is_compact_json_and_the_link_gets_six_positional_arguments():
    link = scripted(reply(200, {"value": "000174"}).encode())
    stat = PortStat(-1)
    ret = C._getTlg("127.0.0.9", link, ADR, stat, noLock=True, timeout=2.5)
    assert ret == {"code": 200, "data": {"value": "000174"}}
    (call,) = link.calls
    assert call.request == '{"code":"request","cid":-1,"adr":"/deviceinfo/serialnumber/getdata"}'
    assert (call.address, call.stat, call.auth, call.noLock, call.timeout) == ("127.0.0.9", stat, None, True, 2.5)
    assert len(stat.receiveDuration.samples) == 1 and stat.receiveDuration.samples[0] >= 0


@pytest.mark.parametrize("data, member", [
    (None, None),
    ({}, None),
    ("", None),
    ('"index":16,"subindex":0', '"data":{"index":16,"subindex":0}'),
    ('"index": 16, "subindex": 0', '"data":{"index": 16, "subindex": 0}'),  # a text goes out as it is
    ({"a": 1, "b": "é", "c": [1, 2]}, '"data":{"a":1,"b":"\\u00e9","c":[1,2]}'),
])
def test_request_data_forms(data, member):
    link = scripted(reply())
    C._getTlg("m", link, "x", None, data=data, cid=7317)
    text = link.calls[0].request
    assert text.startswith('{"code":"request","cid":7317,"adr":"x"')
    assert ('"data"' in text) == (member is not None)
    if member:
        assert text == '{"code":"request","cid":7317,"adr":"x",' + member + "}"
    assert text.isascii()


@pytest.mark.parametrize("evil", ['x","cid":5,"adr":"firmware/reboot', 'x\\","cid":5,"adr":"firmware/reboot'])
def test_an_address_cannot_change_the_request_structure(evil):
    """An address goes between the quotes unchanged but for its quotes and backslashes: unescaped, a
    quote (or a backslash that escapes the escape of one) ended the string and made the rest members."""
    link = scripted(reply())
    C._getTlg("m", link, evil, None)
    (sent,) = link.sent()
    assert sent == {"code": "request", "cid": -1, "adr": evil}


def test_an_address_is_otherwise_sent_as_it_is():
    link = scripted(reply())
    C._getTlg("m", link, "/port[1]/é", None)
    assert link.calls[0].request == '{"code":"request","cid":-1,"adr":"/port[1]/é"}'


@pytest.mark.parametrize("text", ['"a":', "1, 2", '"a":1}{"b":2'])
def test_a_data_text_goes_out_in_braces_as_it_is_and_the_master_judges_it(text):
    link = scripted(reply(400))
    with pytest.raises(Tessaly.RequestException):
        C._getTlg("m", link, "x", None, data=text)
    assert link.calls[0].request == '{"code":"request","cid":-1,"adr":"x","data":{' + text + '}}'


def test_credentials_are_base64_after_the_data_and_texts_and_bytes_are_both_taken():
    link = scripted(reply(), reply())
    C._getTlg("m", link, "x", None, data={"k": 1}, auth=("usér", b"p\xc3\xa4ss"))
    C._getTlg("m", link, "x", None, auth=("", ""))
    first, second = link.calls
    assert first.request.endswith(',"data":{"k":1},"auth":{"user":"%s","passwd":"%s"}}' % (
        base64.b64encode("usér".encode()).decode(), base64.b64encode("päss".encode()).decode()))
    assert json.loads(second.request)["auth"] == {"user": "", "passwd": ""}
    assert first.auth == ("usér", b"p\xc3\xa4ss")  # handed to the link, which keeps it out of its log


@pytest.mark.parametrize("answer", [reply(401), "<html>", reply(531, error="zz")])
def test_credentials_stay_out_of_the_errors(answer):
    link = scripted(answer)
    with pytest.raises(Exception) as info:
        C._getTlg("m", link, "x", None, auth=("admin", "s3cret"))
    text = str(info.value) + repr(info.value.args)
    for secret in ("admin", "s3cret", base64.b64encode(b"admin").decode(), base64.b64encode(b"s3cret").decode()):
        assert secret not in text


@pytest.mark.parametrize("auth, error", [(42, TypeError), (("s3cret-user",), IndexError)])
def test_credentials_that_are_not_a_pair_fail_without_showing_them_or_sending(auth, error):
    link = scripted(reply())
    with pytest.raises(error) as info:
        C._getTlg("m", link, "x", None, auth=auth)
    assert "42" not in str(info.value) and "s3cret" not in str(info.value) and link.calls == []


@pytest.mark.parametrize("answer, exc, code, ending", [
    (reply(232), Tessaly.RequestException, 232, ": Data has been accepted, but internally modified (232)"),
    (reply(531), Tessaly.RequestException, 531, ": IO-Link error (531)"),
    (reply(531, error=""), Tessaly.RequestException, 531, ": IO-Link error (531)"),
    (reply(999), Tessaly.RequestException, 999, ": code 999"),
    # a code that is no number is compared as the master sent it (an exception keeps only a number)
    ('{"code": "200"}', Tessaly.RequestException, None, ": code 200"),
    (reply(404, error="8011"), Tessaly.RequestException, 404, ": Service not found (404)"),
    (reply(531, error="8011"), Tessaly.IOLinkException, 0x8011, None),
    (reply(531, error="0x8030"), Tessaly.IOLinkException, 0x8030, None),
])
def test_failed_replies(answer, exc, code, ending):
    stat = PortStat(0)
    with pytest.raises(exc) as info:
        C._getTlg("127.0.0.9", scripted(answer), "x", stat)
    assert getattr(info.value, "code", None) == code and type(info.value) is exc
    if ending:
        assert info.value.message == "Request failed for 127.0.0.9" + ending
    assert len(stat.receiveDuration.samples) == 1  # parsed replies are counted, also when they raise


def test_io_link_errors_take_their_text_from_the_application_object():
    iodd = type("App", (), {"_getErrorText": staticmethod(lambda code: "text %x" % code)})()
    with pytest.raises(Tessaly.IOLinkException) as info:
        C._getTlg("m", scripted(reply(531, error="8011")), "x", None, iodd=iodd)
    assert info.value.message == "text 8011"


def test_code_230_gives_its_text_and_200_the_whole_reply():
    assert C._getTlg("m", scripted(reply(230)), "x", None) == "OK but needs reboot (230)"
    assert C._getTlg("m", scripted(reply(200, [1])), "x", None) == {"code": 200, "data": [1]}


@pytest.mark.parametrize("error, exc, text", [
    ("zz", ValueError, "invalid literal for int() with base 16: 'zz'"),
    # a number is no text of digits: 8011 is not read as 0x8011, where it may as well mean 0x1F4B
    (8011, TypeError, "int() can't convert non-string with explicit base"),
    (True, TypeError, "int() can't convert non-string with explicit base"),
    ([80, 11], TypeError, "int() can't convert non-string with explicit base"),
])
def test_an_error_code_that_is_no_hexadecimal_text_is_the_conversion_error(error, exc, text):
    stat = PortStat(0)
    with pytest.raises(exc, match="^%s$" % re.escape(text)) as info:
        C._getTlg("127.0.0.9", scripted(reply(531, error=error)), "x", stat)
    assert type(info.value) is exc and len(stat.receiveDuration.samples) == 1


@pytest.mark.parametrize("answer, error, text", [
    # no JSON: the parser's own error
    ("", json.JSONDecodeError, "Expecting value"),
    ("not json", json.JSONDecodeError, "Expecting value"),
    (b"\xff\xfe\x00", ValueError, None),
    ("[" * 100000 + "]" * 100000, RecursionError, None),
    (None, TypeError, "the JSON object must be"),
    # JSON, but no ifm reply: the look-up of its code fails
    ("[1, 2]", TypeError, "^ifm 127.0.0.9: invalid reply: the reply is not a JSON object but list$"),
    ('"text"', TypeError, "the reply is not a JSON object but str"),
    ('{"data": 1}', KeyError, "^'code'$"),
])
def test_a_reply_that_is_no_ifm_reply_fails_as_reading_it_does(answer, error, text):
    with pytest.raises(error, match=text) as info:
        C._getTlg("127.0.0.9", scripted(answer), "x", None)
    assert not isinstance(info.value, Tessaly.VarnixException)


def test_no_statistics_entry_for_a_reply_that_is_not_json_and_link_errors_pass_unchanged():
    stat = PortStat(0)
    with pytest.raises(json.JSONDecodeError):
        C._getTlg("m", scripted("garbage"), "x", stat)
    error = TimeoutError("serial time-out")
    with pytest.raises(TimeoutError) as info:
        C._getTlg("m", scripted(error), "x", stat)
    assert info.value is error and stat.receiveDuration.samples == []


# -- value requests ------------------------------------------------------------------------------


@pytest.mark.parametrize("adr, value, kwargs, target, data", [
    ("/iolinkmaster/port[1]/mode", 3, {}, "/iolinkmaster/port[1]/mode/setdata", '"newvalue":3'),
    ("/a/setdata", "7", {}, "/a/setdata", '"newvalue":"7"'),
    ("/a", 7, {"asStr": True}, "/a/setdata", '"newvalue":"7"'),
    ("/a", 2.5, {}, "/a/setdata", '"newvalue":2.5'),
    # values go out in their printable form: the master judges what is no JSON
    ("/a", True, {}, "/a/setdata", '"newvalue":True'),
    ("/a", None, {}, "/a/setdata", '"newvalue":None'),
    ("/a", C.PortStatus.OPERATE, {}, "/a/setdata", '"newvalue":OPERATE'),
    ("/a", "é ü", {}, "/a/setdata", '"newvalue":"é ü"'),
    ("/a", 3, {"duration": C.Duration.UPTIME}, "/a/setdata", '"newvalue":3,"duration":"uptime"'),
    ("/a", 3, {"duration": "once"}, "/a/setdata", '"newvalue":3,"duration":"once"'),
])
def test_set_value_requests(adr, value, kwargs, target, data):
    link = scripted(reply())
    assert C._setTlgValue("m", link, adr, None, value, **kwargs) is None
    assert link.calls[0].request == '{"code":"request","cid":-1,"adr":"%s","data":{%s}}' % (target, data)


@pytest.mark.parametrize("text", ['v","duration":"lifetime', 'v\\","duration":"lifetime', 'a\\b"', "C:\\temp"])
def test_a_quote_or_backslash_in_a_value_or_duration_cannot_change_the_request(text):
    """Quotes and backslashes in a value or a duration are escaped: as they are, a quote ended the
    string (also after a backslash that escaped the escape) and made the rest further members, and a
    backslash changed the value written (C:\\temp went out as "C:", a tab and "emp")."""
    link = scripted(reply(), reply())
    C._setTlgValue("m", link, "/a", None, text, duration="uptime")
    C._setTlgValue("m", link, "/a", None, 1, duration=text)
    assert [sent["data"] for sent in link.sent()] == [{"newvalue": text, "duration": "uptime"},
                                                      {"newvalue": 1, "duration": text}]


def test_set_value_str_sends_a_json_string_and_230_gives_the_reboot_text():
    link = scripted(reply(230))
    assert C._setTlgValueStr("m", link, "/a", None, 7, duration=C.Duration.LIFETIME) == "OK but needs reboot (230)"
    assert link.sent()[0]["data"] == {"newvalue": "7", "duration": "lifetime"}


@pytest.mark.parametrize("read, answer, exc, text", [
    # a reboot notice counts as success but carries no data to read
    ("_getTlgData", reply(230), Tessaly.RequestException, "Request failed for 127.0.0.9: OK but needs reboot (230) without data"),
    ("_getTlgValue", reply(230), Tessaly.RequestException, "Request failed for 127.0.0.9: OK but needs reboot (230) without data"),
    # a reply without the member read fails as the look-up does
    ("_getTlgData", reply(200), KeyError, "'data'"),
    ("_getTlgValue", reply(200, "0A1B"), TypeError, "ifm 127.0.0.9: invalid reply: the reply's data is not a JSON object but str"),
    ("_getTlgValue", reply(200, {"other": 1}), KeyError, "'value'"),
])
def test_reads_of_replies_without_their_member(read, answer, exc, text):
    with pytest.raises(exc, match="^%s$" % re.escape(text)) as info:
        getattr(C, read)("127.0.0.9", scripted(answer), "/x/getdata", None)
    if exc is Tessaly.RequestException:
        assert info.value.code == 230
    else:
        assert type(info.value) is exc


def test_data_and_value_read_the_members_of_the_reply():
    link = scripted(reply(200, {"value": "0A1B"}), reply(200, {"value": "0A1B"}))
    assert C._getTlgData("m", link, "/x/getdata", None) == {"value": "0A1B"}
    assert C._getTlgValue("m", link, "/x/getdata", None, cid=5) == "0A1B"
    assert link.sent()[1]["cid"] == 5


def test_multi_read_requests_the_items_once_and_keys_them_relative_to_base():
    answer = {"/deviceinfo/productcode": {"code": 200, "data": "AL1350"},
              "deviceinfo/serialnumber": {"code": 200, "data": "0001"},
              "/other/x": {"code": 200, "data": 5}}
    link = scripted(reply(200, answer))
    got = C._getTlgMulti("m", link, ["productcode/getdata", "serialnumber"], None, base="/deviceinfo/", noLock=True)
    assert got == {"productcode": "AL1350", "serialnumber": "0001", "/other/x": 5}
    assert link.calls[0].request.endswith(
        '"adr":"/getdatamulti","data":{"datatosend":["/deviceinfo/productcode", "/deviceinfo/serialnumber"]}}')
    assert link.calls[0].noLock is True


def test_multi_read_fails_on_the_first_item_not_answered_200():
    answer = {"/a": {"code": 200, "data": 1}, "/b": {"code": 503}, "/c": {"code": 404}}
    with pytest.raises(Tessaly.DriverException) as info:
        C._getTlgMulti("m", scripted(reply(200, answer)), ["/a", "/b", "/c"], None)
    assert info.value.message == "Failed to read /b: Service Unavailable"


def test_multi_read_of_no_items_sends_an_empty_list():
    link = scripted(reply(200, {}))
    assert C._getTlgMulti("m", link, [], None) == {}
    assert link.calls[0].request.endswith('"data":{"datatosend":[]}}')


@pytest.mark.parametrize("answer, error, text", [
    ('{"code":200,"data":null}', TypeError, "invalid reply"), (reply(200, [1]), TypeError, "invalid reply"),
    (reply(200, {"/a": 5}), TypeError, "invalid reply"),
    (reply(200, {"/a": {}}), KeyError, "^'code'$"),
    (reply(200, {"/a": {"code": 200}}), KeyError, "^'data'$"),  # a success without the item's value
])
def test_multi_read_of_malformed_reply_data_fails_as_reading_it_does(answer, error, text):
    with pytest.raises(error, match=text):
        C._getTlgMulti("m", scripted(answer), ["/a"], None)


# -- subscriptions -------------------------------------------------------------------------------


@pytest.mark.parametrize("datatosend, duration, data", [
    ("/iolinkmaster/port[1]/iolinkdevice/pdin", None,
     {"callback": "http://127.0.0.1:8080/varnix", "datatosend": ["/iolinkmaster/port[1]/iolinkdevice/pdin"]}),
    (["/a", "/b"], C.Duration.LIFETIME,
     {"callback": "http://127.0.0.1:8080/varnix", "datatosend": ["/a", "/b"], "duration": "lifetime"}),
    ("", None, {"callback": "http://127.0.0.1:8080/varnix", "datatosend": [""]}),
    # no address at all joins to the empty text: one empty string, as the empty text gives
    ([], None, {"callback": "http://127.0.0.1:8080/varnix", "datatosend": [""]}),
    # any value but a list is one address, a tuple too
    (("/a", "/b"), None, {"callback": "http://127.0.0.1:8080/varnix", "datatosend": ["('/a', '/b')"]}),
])
def test_subscribe(datatosend, duration, data):
    link = scripted(reply())
    C._subscribe("m", link, "/timer[1]/counter", None, "http://127.0.0.1:8080/varnix", datatosend, cid=7317,
                 duration=duration)
    (sent,) = link.sent()
    assert (sent["adr"], sent["cid"], sent["data"]) == ("/timer[1]/counter/datachanged/subscribe", 7317, data)


@pytest.mark.parametrize("field", ["callback", "datatosend", "duration"])
def test_a_quote_in_a_subscription_cannot_change_the_request(field):
    """The subscription's members are written as JSON strings: a quote inside one, put in as it is,
    ended the string and made the rest members of the request (here another "adr")."""
    evil = '/a"],"adr":"firmware/reboot","x":["'
    args = {"callback": "http://127.0.0.1:8080/varnix", "datatosend": "/b", "duration": "uptime", field: evil}
    link = scripted(reply())
    C._subscribe("m", link, "/timer[1]/counter", None, args["callback"], args["datatosend"],
                 duration=args["duration"])
    (sent,) = link.sent()
    assert sent["adr"] == "/timer[1]/counter/datachanged/subscribe"
    assert sent["data"] == {"callback": args["callback"], "datatosend": [args["datatosend"]],
                            "duration": args["duration"]}


@pytest.mark.parametrize("call, member", [
    (lambda link: C._subscribe("m", link, "/t", None, "http://h/vär\t", ["/ä", "/b\x01"], duration="üp"),
     '"data":{"callback":"http://h/vär\t","datatosend":["/ä","/b\x01"],"duration":"üp"}'),
    (lambda link: C._unsubscribe("m", link, "/t", None, "http://h/é\n"), '"data":{"callback":"http://h/é\n"}'),
    (lambda link: C._getSubscriptionInfo("m", link, "/t", None, "http://h/é"), '"data":{"callback":"http://h/é"}'),
], ids=["subscribe", "unsubscribe", "subscription info"])
def test_subscription_text_goes_out_as_given_but_for_quotes_and_backslashes(call, member):
    """As a written value: non-ASCII goes out as UTF-8 and control characters as they are, where a
    dictionary of request data becomes JSON escapes."""
    link = scripted(reply(200, {"subscription": True}))
    call(link)
    (sent,) = link.calls
    assert sent.request.endswith("," + member + "}")


def test_unsubscribe_and_subscription_info_carry_the_callback_only():
    evil = 'http://h/"},"adr":"firmware/reboot'
    link = scripted(reply(), reply(200, {"subscription": True}))
    C._unsubscribe("m", link, "/timer[1]/counter", None, evil)
    assert C._getSubscriptionInfo("m", link, "/timer[1]/counter", None, evil) == {"subscription": True}
    first, second = link.sent()
    assert first["adr"] == "/timer[1]/counter/datachanged/unsubscribe" and first["data"] == {"callback": evil}
    assert second["adr"] == "/timer[1]/counter/datachanged/getsubscriptioninfo"


# -- enums, hooks, codes -------------------------------------------------------------------------


def test_port_status_active_and_the_event_hook():
    S = C.PortStatus
    assert [S(v).active() for v in range(4)] == [False, True, True, False]
    assert object.__new__(C)._checkUpdateEvents() is None
    # The USB mixin binds no hook of its own: the comm layer's abstract one comes first in its lookup.
    with pytest.raises(Tessaly.NotImplementedAbstract):
        object.__new__(corvane.IfmUsbCommDriver)._checkUpdateEvents()


@pytest.mark.parametrize("op, code, text", [
    ("_getCodeText", 503, "Service Unavailable (503)"),
    ("_getCodeText", 230, "OK but needs reboot (230)"),
    ("_getCodeText", 299, "code 299"),
    ("_getError", 531, "IO-Link error"),
    ("_getError", 7, "code 7"),
    ("_getErrorDescription", 404, "Service not found"),
    ("_getErrorDescription", 999, "code 999"),
])
def test_response_code_texts(op, code, text):
    assert getattr(corvane.IfmIpBaseDriver, op)(code) == text


def test_response_code_texts_follow_the_table(monkeypatch):
    monkeypatch.setattr(corvane.IfmIpBaseDriver, "_codes", {200: ("Fine", "All fine")})
    assert corvane.IfmIpBaseDriver._getCodeText(200) == "Fine (200)"
