"""The request layer of the JSON REST masters (one request, its JSON body, the judging of the answer),
the error-text table read from the OpenAPI document, and the master information."""
import json
import os
import shutil

import pytest
import yaml
from peers.rest import DOCUMENT, published_document

import quorvel.base as pkg
from quorvel.base import Tessaly
from quorvel.base import _Corvane as V

RC = V.RestCommDriver
ADDRESS = "127.0.0.9:8080"


class Wire:
    """A send-and-receive function: records each call and answers from a list or by path."""

    def __init__(self, *answers, by_path=None):
        self.answers = list(answers)
        self.by_path = by_path or {}
        self.calls = []

    def __call__(self, address, adr, data, stat, auth, noLock, timeout, req=None):
        self.calls.append(dict(address=address, adr=adr, data=data, stat=stat, auth=auth, noLock=noLock,
                               timeout=timeout, req=req))
        if adr in self.by_path:
            return self.by_path[adr]
        return self.answers.pop(0)


class Stat:
    class Measure:
        def __init__(self):
            self.values = []

        def add(self, value):
            self.values.append(value)

    def __init__(self):
        self.receiveDuration = self.Measure()


@pytest.mark.parametrize("answer, cls, code, message", [
    ('{"code":150,"message":"Permission denied"}', Tessaly.PermissionDeniedException, 150,
     f"Permission denied for {ADDRESS} (150)"),
    ('{"code":101,"message":"Internal server error"}', Tessaly.RequestException, 101,
     f"Request failed for {ADDRESS}: Internal server error (101)"),
    ('{"code":101}', Tessaly.RequestException, 101, f"Request failed for {ADDRESS}: None (101)"),
    ('{"code":311,"message":"x","iolinkError":{"code":32785,"message":"Index not available"}}',
     Tessaly.IOLinkException, 32785, "Index not available"),
    ('{"code":311,"message":"x","iolinkError":{}}', Tessaly.RequestException, 311,
     f"Request failed for {ADDRESS}: x (311)"),
    ('not json {', Tessaly.RequestException, 0, f"Request failed for {ADDRESS}: Invalid JSON data"),
    ('{"code":311,"iolinkError":{"code":65536,"message":"t"}}', Tessaly.IOLinkException, 65536, "t"),
    ('{"code":311,"iolinkError":{"code":65536}}', Tessaly.IOLinkException, 65536, "IO-Link error code 0x10000"),
], ids=["permission", "request", "no text", "io-link error", "empty io-link error", "invalid json",
        "code beyond 16 bits", "code beyond 16 bits without text"])
def test_error_answers_become_the_integrations_exceptions(answer, cls, code, message):
    with pytest.raises(cls) as info:
        RC._getTlg(ADDRESS, Wire(answer), "/iolink/v1/x", None)
    assert type(info.value) is cls and info.value.code == code and str(info.value) == message


@pytest.mark.parametrize("answer, message", [
    ('{"code":311,"iolinkError":{"code":"0x8011"}}', "IO-Link error with an invalid code: '0x8011'"),
    ('{"code":311,"iolinkError":{"code":[1],"message":"Index not available"}}', "Index not available"),
    ('{"code":311,"iolinkError":{"message":null}}', "IO-Link error with an invalid code: None"),
], ids=["code as text", "code as list", "no code"])
def test_an_io_link_error_whose_code_is_no_number_gets_the_code_minus_one(answer, message):
    """Handed to the exception as they came, a code that is no number is taken for an error-text
    source: the exception then fails with an AttributeError on the code itself ('list' object has no
    attribute '_getError'), and the master's error never reaches the caller."""
    with pytest.raises(Tessaly.IOLinkException) as info:
        RC._getTlg(ADDRESS, Wire(answer), "/iolink/v1/x", None)
    assert info.value.code == -1 and str(info.value) == message


@pytest.mark.parametrize("answer", ['{"code":311,"iolinkError":{"code":32785}}',
                                    '{"code":311,"iolinkError":{"code":32785,"message":5}}'],
                         ids=["no text", "text that is no text"])
def test_an_io_link_error_without_text_is_worded_from_its_code(answer):
    """A "message" that is no text is taken as none: handed on as the text, the number would be read
    as the error code and the real code as an error-text source, which fails with an AttributeError."""
    with pytest.raises(Tessaly.IOLinkException) as info:
        RC._getTlg(ADDRESS, Wire(answer), "/x", None)
    assert info.value.code == 32785 and str(info.value) == "IO-Link error code 0x8011"


@pytest.mark.parametrize("answer, result", [
    ('{"code":0,"a":1}', {"code": 0, "a": 1}), ("[1,2]", [1, 2]), ("5", 5), ("", None), ("null", None),
    ('"text"', "text"), ("true", True)])
def test_answers_that_are_no_error_are_returned_decoded(answer, result):
    assert RC._getTlg(ADDRESS, Wire(answer), "/x", None) == result


@pytest.mark.parametrize("data, sent", [
    (None, None), ("not json at all", "not json at all"), (b"\x01\x02", "[1,2]"),
    ({"b": 1, "a": [1, 2]}, '{"b":1,"a":[1,2]}'), ({"t": "\u00e4"}, '{"t":"\\u00e4"}'), ([], "[]")])
def test_the_body_is_compact_json_and_text_goes_unchanged(data, sent):
    wire = Wire("")
    RC._getTlg(ADDRESS, wire, "/x", None, data, "Bearer s", None, True, 3, req=1)
    call = wire.calls[0]
    assert call["data"] == sent
    assert (call["address"], call["adr"], call["auth"], call["noLock"], call["timeout"], call["req"]) == (
        ADDRESS, "/x", "Bearer s", True, 3, 1)


@pytest.mark.parametrize("data", [{"a": object()}, bytearray(b"\x01"), memoryview(b"\x01")],
                         ids=["object", "bytearray", "memoryview"])
def test_an_unencodable_body_fails_before_anything_is_sent(data):
    wire = Wire("")
    with pytest.raises(TypeError):
        RC._getTlg(ADDRESS, wire, "/x", None, data)
    with pytest.raises(TypeError):
        RC._setTlgValue(ADDRESS, wire, "/x", None, data)
    assert wire.calls == []


def test_set_value_posts_an_object_with_the_byte_values():
    wire = Wire("")
    assert RC._setTlgValue(ADDRESS, wire, "/x", None, b"\x0a\xff") is None
    assert wire.calls[0]["data"] == '{"value":[10,255]}' and wire.calls[0]["timeout"] == 0
    assert RC._setTlgValueStr(ADDRESS, wire := Wire(""), "/x", None, "t") is None
    assert wire.calls[0]["data"] == '{"value":"t"}'


def test_none_code_turns_only_its_own_code_into_none():
    assert RC._getTlgWithNoneCode(ADDRESS, Wire('{"code":101,"message":"m"}'), "/x", None, 101) is None
    assert RC._getTlgWithNoneCode(ADDRESS, Wire("bad json"), "/x", None, 0) is None
    assert RC._getTlgWithNoneCode(ADDRESS, Wire('{"code":150,"message":"m"}'), "/x", None, 150) is None
    with pytest.raises(Tessaly.RequestException) as info:
        RC._getTlgWithNoneCode(ADDRESS, Wire('{"code":102,"message":"m"}'), "/x", None, 101)
    assert info.value.code == 102
    with pytest.raises(Tessaly.IOLinkException):
        RC._getTlgWithNoneCode(ADDRESS, Wire('{"code":5,"iolinkError":{"code":5,"message":"m"}}'), "/x", None, 5)


def test_the_duration_is_recorded_for_answers_and_error_answers_but_not_for_invalid_json():
    stat = Stat()
    RC._getTlg(ADDRESS, Wire("[]"), "/x", stat)
    with pytest.raises(Tessaly.RequestException):
        RC._getTlg(ADDRESS, Wire('{"code":101}'), "/x", stat)
    with pytest.raises(Tessaly.RequestException):
        RC._getTlg(ADDRESS, Wire("{"), "/x", stat)
    assert len(stat.receiveDuration.values) == 2 and all(v >= 0 for v in stat.receiveDuration.values)


def test_port_status_active():
    PS = RC.PortStatus
    assert [PS(v).active() for v in range(4)] == [False, True, True, False]


# ------------------------------------------------------------------------ master information

GATEWAY = {"vendorName": "V", "macAddress": "00:02:72:00:00:01", "serialNumber": "9"}
IDENT = {"vendorName": "V", "firmwareRevision": "1.0", "vendorId": 26, "productName": "P"}


def test_master_information_renames_keys_and_adds_the_mac_address():
    wire = Wire(by_path={"/iolink/v1/gateway/identification": json.dumps(GATEWAY),
                         "/iolink/v1/masters/1/identification": json.dumps(IDENT)})
    info = RC._getMasterInfo(ADDRESS, None, wire, None)
    assert list(info.items()) == [("Address", ADDRESS), ("Vendor Name", "V"), ("Firmware Version", "1.0"),
                                  ("Vendor ID", 26), ("Product Name", "P"), ("Mac Address", "00:02:72:00:00:01")]
    assert wire.calls[0]["timeout"] == V.RestIpBaseDriver._discoverTimeout and wire.calls[1]["timeout"] == 0
    assert all(c["auth"] is None and c["data"] is None for c in wire.calls)


@pytest.mark.parametrize("gateway", ['{"vendorName":"V"}', '[{"vendorName":"V","macAddress":"m"}]', '""'])
def test_an_address_that_is_no_rest_master_is_refused_after_one_request(gateway):
    wire = Wire(gateway)
    with pytest.raises(Tessaly.DriverException, match="^Not a REST API master$"):
        RC._getMasterInfo(ADDRESS, None, wire, None)
    assert len(wire.calls) == 1


# ------------------------------------------------------------------------ error texts


@pytest.fixture
def fresh_codes(monkeypatch, tmp_path):
    """Points the loader at tmp_path (as the modules' folder) with empty tables; returns that folder."""
    saved_tree, saved_codes = RC._tree, dict(RC._jsonCodes)
    RC._jsonCodes.clear()
    monkeypatch.setattr(V, "__file__", str(tmp_path / "_Corvane.so"))
    yield tmp_path
    RC._tree = saved_tree
    RC._jsonCodes.clear()
    RC._jsonCodes.update(saved_codes)


def test_the_packaged_document_gives_every_code(fresh_codes):
    shutil.copy(os.path.join(os.path.dirname(pkg.__file__), "JSON_for_IO-Link.yaml"), fresh_codes)
    RC._readJsonCodes()
    assert len(RC._jsonCodes) == 39
    assert RC._jsonCodes["702"] == ("The data set cannot be applied", "")
    assert RC._jsonCodes["311"] == ("The device refused the parameter access",
                                    "the answer's iolinkError holds the device's error code")
    assert RC._tree["info"]["version"] == "1.0.0"
    # An empty line closes every entry, the last one too, however the lines are split.
    assert RC._tree["info"]["description"].splitlines()[-1] == ""


@pytest.mark.skipif(published_document() is None, reason="the published document is not on this machine")
def test_the_packaged_document_has_the_published_codes_with_their_http_statuses(fresh_codes):
    import re

    def statuses(doc):
        section = doc["info"]["description"].split("## Error messages", 1)[1]
        return dict(re.findall(r"\* \[([0-9]+)\] HTTP Status ([0-9]+):", section))

    shutil.copy(os.path.join(os.path.dirname(pkg.__file__), "JSON_for_IO-Link.yaml"), fresh_codes)
    RC._readJsonCodes()
    assert statuses(RC._tree) == statuses(published_document()) and set(RC._jsonCodes) == set(statuses(RC._tree))


@pytest.mark.skipif(published_document() is None, reason="the published document is not on this machine")
def test_the_published_document_gives_all_39_codes_with_their_own_remarks(fresh_codes):
    shutil.copy(os.path.abspath(DOCUMENT), fresh_codes)
    RC._readJsonCodes()
    codes = RC._jsonCodes
    assert len(codes) == 39 and {"101", "150", "208", "312", "401", "503", "605", "703"} <= set(codes)
    assert codes["104"] == ("Action locked by another client",
                            "Fieldbus controller or another gateway protocol has claimed priority")
    assert codes["105"] == ("IODD feature not supported", "")
    assert codes["208"] == ("POST request without content", "")  # no heading of the next section
    assert codes["204"][1] == "" and codes["703"] == ("Data set combination incompatible", "whole data set is rejected")
    assert codes["311"][1].startswith("The additional iolinkErrorCode") and codes["311"][1].endswith("ErrorTypes table")


def test_an_entry_still_open_at_the_end_of_the_description_is_not_stored(fresh_codes):
    (fresh_codes / "JSON_for_IO-Link.yaml").write_text(
        'info:\n  description: "## Error messages\\n* [1] S: one\\n\\n* [2] S: two\\n- Remark: r"\n')
    RC._readJsonCodes()
    assert RC._jsonCodes == {"1": ("one", "")}


def test_a_second_load_does_not_open_the_file(fresh_codes):
    (fresh_codes / "JSON_for_IO-Link.yaml").write_text(
        "info:\n  description: |\n    ## Error messages\n    * [1] S: one\n")
    RC._readJsonCodes()
    (fresh_codes / "JSON_for_IO-Link.yaml").unlink()
    RC._readJsonCodes()
    assert RC._jsonCodes == {"1": ("one", "")}


@pytest.mark.parametrize("text", ["paths: {}\n", "info:\n  title: t\n"], ids=["no info", "no description"])
def test_a_document_without_description_fails_the_load_after_replacing_the_tree(fresh_codes, text):
    (fresh_codes / "JSON_for_IO-Link.yaml").write_text(text)
    with pytest.raises(KeyError):
        RC._readJsonCodes()
    assert RC._tree == yaml.safe_load(text) and RC._jsonCodes == {}


def test_a_missing_document_fails_the_load(fresh_codes):
    with pytest.raises(FileNotFoundError):
        RC._readJsonCodes()
    assert RC._jsonCodes == {}
