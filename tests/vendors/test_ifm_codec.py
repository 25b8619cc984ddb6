"""The ifm JSON request and reply: the request envelope, value writes, multi-item reads, subscriptions
and the reply checks, over a recording link."""
import base64
import json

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
    ret = C._getTlg("10.0.0.9", link, ADR, stat, noLock=True, timeout=2.5)
    assert ret == {"code": 200, "data": {"value": "000174"}}
    (call,) = link.calls
    assert call.request == '{"code":"request","cid":-1,"adr":"/deviceinfo/serialnumber/getdata"}'
    assert (call.address, call.stat, call.auth, call.noLock, call.timeout) == ("10.0.0.9", stat, None, True, 2.5)
    assert len(stat.receiveDuration.samples) == 1 and stat.receiveDuration.samples[0] >= 0


@pytest.mark.parametrize("data, member", [
    (None, None),
    ({}, None),
    ("", None),
    ('"index":16,"subindex":0', '"data":{"index":16,"subindex":0}'),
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


def test_an_address_cannot_change_the_request_structure():
    evil = 'x","cid":5,"adr":"firmware/reboot'
    link = scripted(reply())
    C._getTlg("m", link, evil, None)
    (sent,) = link.sent()
    assert sent == {"code": "request", "cid": -1, "adr": evil}


@pytest.mark.parametrize("text", ['"a":1},"auth":{"user":"x"', '"a":', "1, 2", '"a":1}{"b":2'])
def test_a_data_text_that_is_not_one_object_is_refused_before_sending(text):
    link = scripted(reply())
    with pytest.raises(Tessaly.DriverException, match="not a JSON object"):
        C._getTlg("m", link, "x", None, data=text)
    assert link.calls == []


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
    with pytest.raises(Tessaly.VarnixException) as info:
        C._getTlg("m", link, "x", None, auth=("admin", "s3cret"))
    text = str(info.value) + repr(info.value.args)
    for secret in ("admin", "s3cret", base64.b64encode(b"admin").decode(), base64.b64encode(b"s3cret").decode()):
        assert secret not in text


def test_credentials_that_are_not_a_pair_are_refused_without_showing_them():
    with pytest.raises(Tessaly.DriverException, match="pair") as info:
        C._getTlg("m", scripted(reply()), "x", None, auth=42)
    assert "42" not in str(info.value)


@pytest.mark.parametrize("answer, exc, code, ending", [
    (reply(232), Tessaly.RequestException, 232, ": Data has been accepted, but internally modified (232)"),
    (reply(531), Tessaly.RequestException, 531, ": IO-Link error (531)"),
    (reply(531, error="zz"), Tessaly.RequestException, 531, ": IO-Link error (531)"),
    (reply(999), Tessaly.RequestException, 999, ": code 999"),
    (reply(404, error="8011"), Tessaly.RequestException, 404, ": Service not found (404)"),
    (reply(531, error="8011"), Tessaly.IOLinkException, 0x8011, None),
    (reply(531, error="0x8030"), Tessaly.IOLinkException, 0x8030, None),
    # a master that writes the error code as a JSON number still writes its hexadecimal digits
    (reply(531, error=8011), Tessaly.IOLinkException, 0x8011, None),
])
def test_failed_replies(answer, exc, code, ending):
    stat = PortStat(0)
    with pytest.raises(exc) as info:
        C._getTlg("10.0.0.9", scripted(answer), "x", stat)
    assert info.value.code == code and type(info.value) is exc
    if ending:
        assert info.value.message == "Request failed for 10.0.0.9" + ending
    assert len(stat.receiveDuration.samples) == 1  # parsed replies are counted, also when they raise


def test_io_link_errors_take_their_text_from_the_application_object():
    iodd = type("App", (), {"_getErrorText": staticmethod(lambda code: "text %x" % code)})()
    with pytest.raises(Tessaly.IOLinkException) as info:
        C._getTlg("m", scripted(reply(531, error="8011")), "x", None, iodd=iodd)
    assert info.value.message == "text 8011"


def test_code_230_gives_its_text_and_200_the_whole_reply():
    assert C._getTlg("m", scripted(reply(230)), "x", None) == "OK but needs reboot (230)"
    assert C._getTlg("m", scripted(reply(200, [1])), "x", None) == {"code": 200, "data": [1]}


@pytest.mark.parametrize("answer", ["", "not json", b"\xff\xfe\x00", "[1, 2]", '{"data": 1}', '{"code": "200"}',
                                    '{"code": true}', "[" * 100000 + "]" * 100000, None])
def test_a_reply_that_is_no_ifm_reply_raises_the_systems_exception(answer):
    with pytest.raises(Tessaly.DriverException, match="ifm 10.0.0.9: invalid reply"):
        C._getTlg("10.0.0.9", scripted(answer), "x", None)


def test_no_statistics_entry_for_a_reply_that_is_not_json_and_link_errors_pass_unchanged():
    stat = PortStat(0)
    with pytest.raises(Tessaly.DriverException):
        C._getTlg("m", scripted("garbage"), "x", stat)
    error = TimeoutError("serial time-out")
    with pytest.raises(TimeoutError) as info:
        C._getTlg("m", scripted(error), "x", stat)
    assert info.value is error and stat.receiveDuration.samples == []


# -- value requests ------------------------------------------------------------------------------


@pytest.mark.parametrize("adr, value, kwargs, target, data", [
    ("/iolinkmaster/port[1]/mode", 3, {}, "/iolinkmaster/port[1]/mode/setdata", {"newvalue": 3}),
    ("/a/setdata", "7", {}, "/a/setdata", {"newvalue": "7"}),
    ("/a", 7, {"asStr": True}, "/a/setdata", {"newvalue": "7"}),
    ("/a", 2.5, {}, "/a/setdata", {"newvalue": 2.5}),
    ("/a", True, {}, "/a/setdata", {"newvalue": True}),
    ("/a", None, {}, "/a/setdata", {"newvalue": None}),
    ("/a", {"x": [1]}, {}, "/a/setdata", {"newvalue": {"x": [1]}}),
    ("/a", 3, {"duration": C.Duration.UPTIME}, "/a/setdata", {"newvalue": 3, "duration": "uptime"}),
    ("/a", 'v","duration":"lifetime', {}, "/a/setdata", {"newvalue": 'v","duration":"lifetime'}),
])
def test_set_value_requests(adr, value, kwargs, target, data):
    link = scripted(reply())
    assert C._setTlgValue("m", link, adr, None, value, **kwargs) is None
    (sent,) = link.sent()
    assert sent["adr"] == target and sent["data"] == data


def test_set_value_str_sends_a_json_string_and_230_gives_the_reboot_text():
    link = scripted(reply(230))
    assert C._setTlgValueStr("m", link, "/a", None, 7, duration=C.Duration.LIFETIME) == "OK but needs reboot (230)"
    assert link.sent()[0]["data"] == {"newvalue": "7", "duration": "lifetime"}


def test_set_value_refuses_a_value_json_cannot_carry():
    link = scripted(reply())
    for value in (b"\x01", float("nan"), object()):
        with pytest.raises(Tessaly.DriverException, match="cannot be written as JSON"):
            C._setTlgValue("m", link, "/a", None, value)
    assert link.calls == []


@pytest.mark.parametrize("read, answer, exc, code", [
    # a reboot notice counts as success but carries no data to read
    ("_getTlgData", reply(230), Tessaly.RequestException, 230),
    ("_getTlgValue", reply(230), Tessaly.RequestException, 230),
    ("_getTlgData", reply(200), Tessaly.DriverException, None),
    ("_getTlgValue", reply(200, "0A1B"), Tessaly.DriverException, None),
    ("_getTlgValue", reply(200, {"other": 1}), Tessaly.DriverException, None),
])
def test_reads_of_replies_without_their_member_raise_the_systems_exception(read, answer, exc, code):
    with pytest.raises(exc) as info:
        getattr(C, read)("127.0.0.9", scripted(answer), "/x/getdata", None)
    assert "127.0.0.9" in info.value.message
    if code is not None:
        assert info.value.code == code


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
    (sent,) = link.sent()
    assert sent["adr"] == "/getdatamulti"
    assert sent["data"] == {"datatosend": ["/deviceinfo/productcode", "/deviceinfo/serialnumber"]}
    assert link.calls[0].noLock is True


def test_multi_read_fails_on_the_first_item_not_answered_200():
    answer = {"/a": {"code": 200, "data": 1}, "/b": {"code": 503}, "/c": {"code": 404}}
    with pytest.raises(Tessaly.DriverException) as info:
        C._getTlgMulti("m", scripted(reply(200, answer)), ["/a", "/b", "/c"], None)
    assert info.value.message == "Failed to read /b: Service Unavailable"


@pytest.mark.parametrize("answer", ['{"code":200,"data":null}', reply(200, [1]), reply(200, {"/a": 5}),
                                    reply(200, {"/a": {"code": 200}})])  # a success without the item's value
def test_multi_read_refuses_malformed_reply_data(answer):
    with pytest.raises(Tessaly.DriverException, match="invalid reply"):
        C._getTlgMulti("m", scripted(answer), ["/a"], None)


# -- subscriptions -------------------------------------------------------------------------------


@pytest.mark.parametrize("datatosend, duration, data", [
    ("/iolinkmaster/port[1]/iolinkdevice/pdin", None,
     {"callback": "http://127.0.0.1:8080/varnix", "datatosend": ["/iolinkmaster/port[1]/iolinkdevice/pdin"]}),
    (["/a", "/b"], C.Duration.LIFETIME,
     {"callback": "http://127.0.0.1:8080/varnix", "datatosend": ["/a", "/b"], "duration": "lifetime"}),
    ("", None, {"callback": "http://127.0.0.1:8080/varnix", "datatosend": [""]}),
    # the process-data items come as a tuple (_getPdInAdrs): each one its own address, not one text of all
    (corvane.IfmMasterDriver._getPdInAdrs([0, 1]), None,
     {"callback": "http://127.0.0.1:8080/varnix", "datatosend": ["/iolinkmaster/port[1]/iolinkdevice/pdin",
                                                                 "/iolinkmaster/port[2]/iolinkdevice/pdin"]}),
])
def test_subscribe(datatosend, duration, data):
    link = scripted(reply())
    C._subscribe("m", link, "/timer[1]/counter", None, "http://127.0.0.1:8080/varnix", datatosend, cid=7317,
                 duration=duration)
    (sent,) = link.sent()
    assert (sent["adr"], sent["cid"], sent["data"]) == ("/timer[1]/counter/datachanged/subscribe", 7317, data)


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
    assert object.__new__(corvane.IfmUsbCommDriver)._checkUpdateEvents() is None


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
