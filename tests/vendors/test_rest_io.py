"""Process data, digital and SIO I/O, data storage and multi-data batches of a REST IP master against the
fake JSON REST master."""
import base64
import json

import pytest
from rest_world import base, master, peer  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V
from quorvel.base import _CorvaneBase as fw

MD = fw.IoddMasterDriver
MDF = fw.MultiDataFunc


def gets(peer):
    return [r.path for r in peer.requests if r.method == "GET"]


# ------------------------------------------------------------------------ process data

def test_one_read_answers_the_other_two_values_once(master, peer):
    peer.ports[0].device.pd_in = b"\x01\x02"
    assert master.readProcessData(0, None) == bytearray(b"\x01\x02")
    assert gets(peer)[-1] == "/iolink/v1/devices/master1port1/processdata/getdata/value?format=byteArray"
    n = len(peer.requests)
    assert master.readDigitalInput(0, None) == 0 and master.getStatusPdInvalid(0) is False
    assert len(peer.requests) == n
    master.readDigitalInput(0, None)
    assert len(peer.requests) == n + 1


@pytest.mark.parametrize("later, expected, requests", [(0.05, 0, 0), (1.0, 1, 1)], ids=["same sample", "later"])
def test_a_kept_value_answers_only_within_one_sample(master, peer, monkeypatch, later, expected, requests):
    """A value kept from an earlier read answered the next read of its row however old it was: an input
    that changed meanwhile was reported in its old state as the current reading. A kept value now
    answers only within 0.1 s (one sample of the default stream) of the read that brought it."""
    import time
    now = time.time()
    monkeypatch.setattr(time, "time", lambda: now)
    master.readProcessData(0, None)  # also brings pin 2 of port 0, which is off
    peer.ports[0].device.iq_in = True
    monkeypatch.setattr(time, "time", lambda: now + later)
    n = len(peer.requests)
    assert master.readDigitalInput(0, None) == expected
    assert len(peer.requests) == n + requests


def test_an_sio_read_is_never_served_from_a_process_data_row(master, peer):
    master.readDigitalInput(0, None)  # keeps the process data of port 0 in row 0
    with pytest.raises(Tessaly.NotAvailableException, match=f"{peer.address} port 0 SIO input not active"):
        master.readSioInput(0, None)


def test_a_port_without_io_link_data_reads_its_pins(master, peer):
    peer.ports[0].device = None  # no device, so no io-link data
    peer.ports[2].config["mode"] = "DIGITAL_INPUT"
    # The fake master answers SIO ports with 404 (no device resource); script the pin values.
    peer.errors[("GET", "/iolink/v1/devices/master1port3/processdata/getdata/value")] = (
        200, json.dumps({"cqValue": True, "iqValue": True}))
    assert master.readProcessData(2, None) == bytearray(b"\x01")
    assert master.readSioInput(2, None) == 1
    assert master.readDigitalInput(2, None) == 1
    assert master.getStatusPdInvalid(2) is True
    peer.errors[("GET", "/iolink/v1/devices/master1port3/processdata/getdata/value")] = (200, "{}")
    assert master._readProcessData(2, None) == (bytearray(b"\x00"), 0, None)


def test_selections_give_lists(master, peer):
    peer.errors[("GET", "/iolink/v1/devices/master1port2/processdata/getdata/value")] = (200, "{}")
    peer.errors[("GET", "/iolink/v1/devices/master1port3/processdata/getdata/value")] = (200, "{}")
    peer.errors[("GET", "/iolink/v1/devices/master1port4/processdata/getdata/value")] = (200, "{}")
    assert master.readProcessData([0], None) == [bytearray(b"\x00\x10")]
    assert len(master.readProcessData(None, None)) == 4


@pytest.mark.parametrize("call", [
    lambda m: m.readProcessData(9, None), lambda m: m.readDigitalInput([0, 4], None),
    lambda m: m.writeProcessData(9, b"\x01", None), lambda m: m.writeDigitalOutput([4], True, None)])
def test_a_port_the_master_lacks_gives_the_port_error(master, peer, call):
    n = len(peer.requests)
    with pytest.raises(Tessaly.DriverException, match=f"^Port [49] outside the 4 ports of master {peer.address}$"):
        call(master)
    assert len(peer.requests) == n


@pytest.mark.parametrize("answer, error, message", [
    ({"ioLink": {"value": [1]}}, KeyError, '"valid" missing'),
    ({"ioLink": {"valid": True}}, KeyError, '"value" missing'),
    ({"ioLink": {"valid": True, "value": "01"}}, TypeError, '"value" is no list of octets'),
    # a number alone would read as that many zero bytes
    ({"ioLink": {"valid": True, "value": 3}}, TypeError, '"value" is no list of octets'),
    ({"ioLink": [1]}, TypeError, '"ioLink" is no object'),
])
def test_a_malformed_process_data_answer_fails_as_reading_it_does_naming_its_field(master, peer, answer, error, message):
    peer.errors[("GET", "/iolink/v1/devices/master1port1/processdata/getdata/value")] = (200, json.dumps(answer))
    with pytest.raises(error, match=f"{peer.address} port 0: process data answer: {message}"):
        master.readProcessData(0, None)


def test_a_process_data_octet_out_of_range_is_the_conversion_error(master, peer):
    answer = {"ioLink": {"valid": True, "value": [1, 256]}}
    peer.errors[("GET", "/iolink/v1/devices/master1port1/processdata/getdata/value")] = (200, json.dumps(answer))
    with pytest.raises(ValueError, match="byte must be in range"):
        master.readProcessData(0, None)


def test_process_data_is_written_by_port_mode(master, peer):
    assert master.writeProcessData(0, b"\x05", None) == 0
    assert json.loads(peer.requests[-1].body) == {"ioLink": {"valid": True, "value": [5]}}
    assert peer.ports[0].device.pd_out == b"\x05"
    peer.errors[("POST", "/iolink/v1/devices/master1port2/processdata/value")] = (204, b"")
    master.writeProcessData(1, b"\x00", None)
    assert json.loads(peer.requests[-1].body) == {"cqValue": False}
    master.writeSioOutput(1, 1, None)
    assert json.loads(peer.requests[-1].body) == {"cqValue": True}
    master.writeSioOutput(0, 1, None)  # an IO-Link port too
    assert json.loads(peer.requests[-1].body) == {"cqValue": True}


def test_a_transfer_reads_then_writes(master, peer):
    peer.ports[0].device.pd_in = b"\x03\x04"
    n = len(peer.requests)
    assert master.transferProcessData(0, b"\x09", None) == bytearray(b"\x03\x04")
    assert [(r.method, r.path) for r in peer.requests[n:]] == [
        ("GET", "/iolink/v1/devices/master1port1/processdata/getdata/value?format=byteArray"),
        ("POST", "/iolink/v1/devices/master1port1/processdata/value")]
    assert peer.ports[0].device.pd_out == b"\x09"


def test_the_sio_output_is_read_back_only_from_a_port_without_io_link_data(master, peer):
    peer.errors[("GET", "/iolink/v1/devices/master1port3/processdata/setdata/value")] = (
        200, json.dumps({"cqValue": True, "iqValue": False}))
    assert master.getWriteSioOutput(2, None) == 1
    master.writeProcessData(0, b"\x07", None)
    with pytest.raises(Tessaly.NotAvailableException, match=f"^{peer.address} port 0 SIO input not active$"):
        master.getWriteSioOutput(0, None)


def test_the_validity_flag_follows_the_device_driver_setting(master, peer):
    master._pdOutValid = False
    master.writeProcessData(0, b"\x05", None)
    assert json.loads(peer.requests[-1].body)["ioLink"]["valid"] is False


@pytest.mark.parametrize("answer, codes", [((400, '{"code":503,"message":"m"}'), [0, 503]), ((200, "x"), [0, 0])],
                         ids=["error answer", "no json"])
def test_a_refused_write_gives_its_code(master, peer, answer, codes):
    """A refused write gives the code of the master's error; an answer that is no JSON gives the code
    of its RequestException, 0."""
    peer.errors[("POST", "/iolink/v1/devices/master1port2/processdata/value")] = answer
    assert master.writeDigitalOutput([0, 1], True, None) == codes
    assert json.loads(peer.requests[-1].body) == {"iqValue": True}


def test_written_outputs_are_read_back(master, peer):
    master.writeProcessData(0, b"\x07", None)
    master.writeDigitalOutput(0, True, None)
    assert master.getWriteProcessData(0, None) == bytearray(b"\x07")
    n = len(peer.requests)
    assert master.getWriteDigitalOutput(0, None) == 1 and len(peer.requests) == n


# ------------------------------------------------------------------------ data storage

def test_data_storage_is_read_and_written_back(master, peer):
    content = bytes.fromhex("10 00 00 03 31 32 33")
    peer.ports[0].datastorage = peer.datastorage_of(310, 1234, content)
    ds = master.getDataStorage(0)
    assert ds == (310, 1234, 258, [(16, 0)], {16: {0: b"123"}}, None)
    assert gets(peer)[-2:] == ["/iolink/v1/masters/1/ports/1/datastorage",
                               "/iolink/v1/devices/master1port1/parameters/3/subindices/4/value?format=byteArray"]
    assert master._commThreadLock.acquire(False)
    master._commThreadLock.release()
    master.setDataStorage(0, *ds[:5], b"x")
    posted = json.loads(peer.requests[-1].body)
    assert posted == {"header": {"vendorId": 310, "deviceId": 1234, "ioLinkRevision": "1.1"},
                      "content": base64.b64encode(content).decode()}


@pytest.mark.parametrize("stored", [{"header": {}, "content": ""}, {}, {"header": None, "content": ""}])
def test_an_empty_data_storage(master, peer, stored):
    peer.ports[0].datastorage = stored
    assert master.getDataStorage(0) == (0, 0, 0, None, None, None)


@pytest.mark.parametrize("stored, error, message", [
    ({"content": "x"}, KeyError, '"header" missing'),
    ({"header": {"deviceId": 1}, "content": ""}, KeyError, '"vendorId" missing'),
    ({"header": {"vendorId": 1}, "content": ""}, KeyError, '"deviceId" missing'),
    ({"header": [1], "content": ""}, TypeError, '"header" is no object'),
    ({"header": {"vendorId": 1, "deviceId": 1}}, KeyError, '"content" missing'),
    ({"header": {"vendorId": 1, "deviceId": 1}, "content": "x"}, ValueError, '"content" is no base64 text'),
    ({"header": {"vendorId": 1, "deviceId": 1}, "content": "é"}, ValueError, '"content" is no base64 text'),
    ({"header": {"vendorId": 1, "deviceId": 1}, "content": 5}, TypeError, '"content" is no base64 text'),
])
def test_a_malformed_data_storage_record_fails_as_reading_it_does_naming_its_field(master, peer, stored, error, message):
    peer.ports[0].datastorage = stored
    with pytest.raises(error, match=f"Data storage answer: {message}"):
        master.getDataStorage(0)


def test_data_storage_ids_are_taken_as_the_master_gives_them(master, peer):
    peer.ports[0].datastorage = {"header": {"vendorId": "1", "deviceId": 7}, "content": ""}
    assert master.getDataStorage(0)[:2] == ("1", 7)


def test_a_failed_read_frees_the_lock(master, peer):
    peer.errors[("GET", "/iolink/v1/masters/1/ports/1/datastorage")] = (500, '{"code":101,"message":"m"}')
    with pytest.raises(Tessaly.RequestException):
        master.getDataStorage(0)
    assert master._commThreadLock.acquire(False)
    master._commThreadLock.release()


def test_data_storage_commands(master, peer):
    """An upload the master refuses returned None, as one it took does: the caller was told the upload
    was started when it was not. It raises DriverException with the master's code."""
    master.dataStorageCommand(0, MD.DataStorageCmd.UPLOAD)
    assert peer.ports[0].device.written[-1] == (2, 0, b"\x05")
    with pytest.raises(Tessaly.NotSupportedError, match="^Data Storage command not supported by REST masters$"):
        master.dataStorageCommand(0, MD.DataStorageCmd.DOWNLOAD)
    peer.errors[("POST", "/iolink/v1/devices/master1port1/parameters/2/value")] = (403, '{"code":150,"message":"m"}')
    with pytest.raises(Tessaly.DriverException, match=f"^{peer.address}, port 0: data storage upload refused \\(150\\)$"):
        master.dataStorageCommand(0, MD.DataStorageCmd.UPLOAD)


# ------------------------------------------------------------------------ multi data

def prepare(master, calls):
    coll = None
    for func, *args in calls:
        _, coll = master.prepareMultiData(func, coll, *args)
    return coll


def test_a_read_batch_is_one_request(master, peer):
    peer.ports[0].device.parameters[(65, 2)] = b"\x09"
    coll = prepare(master, [(MDF.READ, 0, 64, 0), (MDF.READ, 0, 65, 2), (MDF.READ, 0, 999, None)])
    result = master.readMultiData([], coll)
    body = json.loads(peer.requests[-1].body)
    assert body["direction"] == "READ" and peer.requests[-1].path.endswith("/blockparameterization?format=byteArray")
    values = result["variable"]
    assert values[64] == bytearray(b"\x01\x2c") and values[(65, 2)] == bytearray(b"\x09")
    assert isinstance(values[(999, None)], Tessaly.IOLinkException) and values[(999, None)].code == 0x8011


BLOCK = ("POST", "/iolink/v1/devices/master1port1/blockparameterization")


def read_item(index, sub=0, value=None, code=0x8011, text="Index not available"):
    ident = {"index": index, "subIndex": sub} if sub else {"index": index}
    result = ({"parameterExchangeResult": "READ_SUCCESS", "content": value} if value is not None
              else {"parameterExchangeResult": "ERROR", "iolinkError": {"code": code, "message": text}})
    return {"identifier": ident, "result": result}


def test_two_calls_for_one_parameter_both_take_the_first_calls_key(master, peer):
    coll = prepare(master, [(MDF.READ, 0, 64, 0), (MDF.READ, 0, 64, None)])
    peer.errors[BLOCK] = (200, json.dumps([read_item(64, value=[1]), read_item(64, value=[2])]))
    assert master.readMultiData([], coll) == {"variable": {64: bytearray(b"\x02")}}


def test_answer_items_are_matched_by_identifier_in_answer_order(master, peer):
    coll = prepare(master, [(MDF.READ, 0, 16, 0), (MDF.READ, 0, 64, 2), (MDF.READ, 0, 65, 0)])
    peer.errors[BLOCK] = (200, json.dumps([read_item(65, text=""), read_item(99, value=[0]),
                                           read_item(64, 2, value=[5]), read_item(16, value=[1, 2])]))
    result = master.readMultiData([], coll)["variable"]
    assert list(result) == [65, (64, 2), 16]
    assert result[16] == bytearray(b"\x01\x02") and result[(64, 2)] == bytearray(b"\x05")
    # a refused parameter without text is worded by its code in decimal
    assert isinstance(result[65], Tessaly.IOLinkException) and (result[65].code, str(result[65])) == (0x8011, "32785")


@pytest.mark.parametrize("item, missing", [
    ({"result": {"parameterExchangeResult": "READ_SUCCESS", "content": [1]}}, "identifier"),
    ({"identifier": {"index": 64}}, "result"),
    ({"identifier": {"index": 64}, "result": {"parameterExchangeResult": "ERROR", "iolinkError": {"code": 1}}}, "text"),
], ids=["no identifier", "no result", "error without text"])
def test_an_answer_item_without_a_member_is_the_lookup_error(master, peer, item, missing):
    peer.errors[BLOCK] = (200, json.dumps([item]))
    with pytest.raises(KeyError, match=missing):
        master.readMultiData([], prepare(master, [(MDF.READ, 0, 64, 0)]))


def test_an_empty_list_of_results(master, peer):
    peer.errors[BLOCK] = (200, "[]")
    assert master.readMultiData([], prepare(master, [(MDF.READ, 0, 64, 0)])) == {}
    written = master.writeMultiData([], prepare(master, [(MDF.WRITE, 0, 64, 0)]), {"variable": {64: b"\x01"}}, 0)
    assert written == {"variable": {}}


def test_a_block_request_answered_without_results_fails(master, peer):
    """Walking an answer without body failed with the interpreter's "'NoneType' object is not
    iterable"; it is the same TypeError, saying what the master did."""
    peer.errors[BLOCK] = (204, b"")
    message = f"^{peer.address}: the block request was answered without a list of results$"
    with pytest.raises(TypeError, match=message):
        master.readMultiData([], prepare(master, [(MDF.READ, 0, 64, 0)]))
    with pytest.raises(TypeError, match=message):
        master.writeMultiData([], prepare(master, [(MDF.WRITE, 0, 64, 0)]), {"variable": {64: b"\x01"}}, 0)


class DeviceObject:
    """The caller's object of a device function: the port pair and the three hooks a batch calls."""

    def __init__(self, port):
        self.port = ("master", port)
        self.calls = []

    def _getVarEx(self, name, subIdx):
        self.calls.append(("_getVarEx", name, subIdx))
        return {"index": {"Vendor_Data": 64}[name], "name": name}, 0

    def _readEx(self, index, subIdx, data=None):
        self.calls.append(("_readEx", index, subIdx, data))
        return "decoded"

    def _getWriteData(self, index, subIdx, value, doLog=True):
        self.calls.append(("_getWriteData", index, subIdx, value, doLog))
        return bytes([value, 0]), "unused"


def test_a_device_read_batch_resolves_names_and_decodes_through_the_device(master, peer):
    dev = DeviceObject(0)
    peer.ports[0].device.parameters[(65, 2)] = b"\x09"
    calls = [(MDF.READ | MDF.DEVICE, dev, "Vendor_Data", 0), (MDF.READ | MDF.DEVICE | MDF.RAW, dev, 65, 2)]
    coll = prepare(master, calls)
    assert [args for _, args in coll[0]] == [(dev, "Vendor_Data", 0), (dev, 65, 2)]  # the name is kept
    assert coll[1]["parameters"] == [{"identifier": {"index": 64}}, {"identifier": {"index": 65, "subIndex": 2}}]
    assert master.readMultiData([], coll) == {"variable": {"Vendor_Data": "decoded", (65, 2): bytearray(b"\x09")}}
    assert dev.calls == [("_getVarEx", "Vendor_Data", 0), ("_readEx", 64, 0, [1, 44])]


def test_a_device_write_batch_encodes_through_the_device_unless_raw(master, peer):
    dev = DeviceObject(0)
    peer.ports[0].device.parameters[(65, 2)] = b"\x00"
    coll = prepare(master, [(MDF.WRITE | MDF.DEVICE, dev, 64, 0), (MDF.WRITE | MDF.DEVICE | MDF.RAW, dev, 65, 2)])
    result = master.writeMultiData([], coll, {"variable": {64: 7, (65, 2): b"\x0a\x0b"}}, 0)
    assert result == {"variable": {64: 0, (65, 2): 0}}
    assert dev.calls == [("_getWriteData", 64, 0, 7, False)]
    assert [p["content"] for p in json.loads(peer.requests[-1].body)["parameters"]] == [[7, 0], [10, 11]]
    # written again with new values, the same collection sends them
    master.writeMultiData([], coll, {"variable": {64: 8, (65, 2): b"\x01"}}, 0)
    assert [p["content"] for p in json.loads(peer.requests[-1].body)["parameters"]] == [[8, 0], [1]]


def test_a_write_batch(master, peer):
    coll = prepare(master, [(MDF.WRITE, 0, 64, 0), (MDF.WRITE, 0, 999, 0)])
    result = master.writeMultiData([], coll, {"variable": {64: b"\x00\x07", 999: b"\x01"}}, 0)
    assert result == {"variable": {64: 0, 999: 0x8011}}
    body = json.loads(peer.requests[-1].body)
    assert body["direction"] == "WRITE" and body["parameters"][0] == {"identifier": {"index": 64}, "content": [0, 7]}
    assert peer.ports[0].device.parameters[(64, 0)] == b"\x00\x07"


@pytest.mark.parametrize("calls, message", [
    ([(MDF.READ, [0, 1], 64, 0)], "Multi port access not supported"),
    ([(MDF.READ_PROCESS_DATA, 0, 64, 0)], "Function not supported for multi data by this master"),
    ([(MDF.READ, 0, 64, 0), (MDF.WRITE, 0, 64, 0)], "Mixing methods not allowed"),
    ([(MDF.READ, 0, 64, 0), (MDF.READ, 1, 64, 0)], "Multi port access not supported"),
])
def test_batches_that_are_refused(master, calls, message):
    with pytest.raises(Tessaly.DriverException, match=f"^{message}$"):
        prepare(master, calls)


@pytest.mark.parametrize("direction, call, message", [
    (MDF.WRITE, lambda m, c: m.readMultiData([], c), "Is not a read multi data collection"),
    (MDF.READ, lambda m, c: m.writeMultiData([], c, {"variable": {64: b"\x01"}}, 0), "Is not a write multi data collection"),
], ids=["read", "write"])
def test_a_batch_of_the_other_direction_sends_nothing(master, peer, direction, call, message):
    coll = prepare(master, [(direction, 0, 64, 0)])
    before = json.dumps(coll, default=str)
    n = len(peer.requests)
    with pytest.raises(Tessaly.DriverException, match=f"^{message}$"):
        call(master, coll)
    assert len(peer.requests) == n and json.dumps(coll, default=str) == before


@pytest.mark.parametrize("call, error, message", [
    (lambda m: m.prepareMultiData(MDF.READ, [[]], 0, 64, 0), ValueError, "not enough values to unpack (expected 2, got 1)"),
    (lambda m: m.prepareMultiData(MDF.READ, [[], {}, 1], 0, 64, 0), ValueError, "too many values to unpack (expected 2)"),
    (lambda m: m.prepareMultiData(MDF.READ, None, 0, 64), IndexError, "tuple index out of range"),
    (lambda m: m.readMultiData([], []), ValueError, "not enough values to unpack (expected 2, got 0)"),
    (lambda m: m.readMultiData([], None), TypeError, "cannot unpack non-iterable NoneType object"),
    (lambda m: m.writeMultiData([], [], {}, 0), ValueError, "not enough values to unpack (expected 2, got 0)"),
], ids=["one item", "three items", "no sub-index", "read nothing", "read None", "write nothing"])
def test_a_collection_that_does_not_unpack_is_the_interpreters_error(master, peer, call, error, message):
    n = len(peer.requests)
    with pytest.raises(error) as info:
        call(master)
    assert str(info.value) == message and len(peer.requests) == n


def test_a_write_entry_of_another_parameter_than_its_call_is_refused(master, peer):
    coll = prepare(master, [(MDF.WRITE, 0, 64, 0)])
    coll[1]["parameters"][0]["identifier"]["index"] = 65
    n = len(peer.requests)
    with pytest.raises(Tessaly.DriverException, match=r"^Write index mismatch\. Please contact support!$"):
        master.writeMultiData([], coll, {"variable": {64: b"\x01"}}, 0)
    assert len(peer.requests) == n


def test_a_value_missing_for_a_later_call_fails_before_sending(master, peer):
    coll = prepare(master, [(MDF.WRITE, 0, 64, 0), (MDF.WRITE, 0, 65, 1)])
    n = len(peer.requests)
    with pytest.raises(KeyError):
        master.writeMultiData([], coll, {"variable": {64: b"\x05"}}, 0)
    assert len(peer.requests) == n and coll[1]["parameters"][0]["content"] == [5]
