"""ISDU read and write of one parameter and the identification texts of devices, on a RIR master over a
scripted transport."""
import pytest
from rir_scripted import frame, logged

from quorvel.base import Tessaly


def test_a_read_sends_index_low_byte_first_and_returns_the_value(rir):
    rir.script.add(bytes.fromhex("0A 00 02 09 01 04 41 42 43 44"))
    assert rir.read(1, 0x0010, noLock=True) == b"ABCD"
    (_, sent, how), = rir.script.requests
    assert sent == bytes.fromhex("08 00 02 02 01 10 00 00")
    assert (how["confCode"], how["retPort"], how["noLock"], how["stat"].port) == (0x09, True, True, 1)


def test_a_read_records_under_the_callers_statistics(rir):
    mine = object()
    rir.script.add(frame(0x09, 2, b"\x01\x07"))
    assert rir.read(2, 0x1234, 7, stat=mine) == b"\x07"
    (_, sent, how), = rir.script.requests
    assert sent == bytes.fromhex("08 00 02 02 02 34 12 07") and how["stat"] is mine


@pytest.mark.parametrize("answer, value", [("06 00 02 09 01 00", b""), ("07 00 02 09 01 01 00", b"\x00")])
def test_empty_and_short_values(rir, answer, value):
    rir.script.add(bytes.fromhex(answer))
    assert rir.read(1, 0x10) == value


@pytest.mark.parametrize("answer", ["09 00 02 09 01 04 41 42 43", "05 00 02 09 01", "08 00 02 09 01 01 41 42"],
                         ids=["count above the data", "no count at all", "count below the data"])
def test_a_value_that_does_not_match_its_count_is_refused(rir, answer):
    rir.script.add(bytes.fromhex(answer))
    with pytest.raises(Tessaly.DriverException, match="^Invalid data length$") as info:
        rir.read(1, 0x10)
    # without a count there is no first payload byte to compare: as taking it fails
    assert isinstance(info.value, IndexError) == (answer == "05 00 02 09 01")


def test_a_read_answered_for_another_port(rir):
    rir.script.add(frame(0x09, 3, b"\x00"))
    with pytest.raises(Tessaly.DriverException, match="^Invalid port data. Please send report!$"):
        rir.read(1, 0x10)


def test_an_io_link_error_passes_the_callers_application_object(rir):
    rir.script.add(bytes.fromhex("08 00 02 05 01 80 11 00"))
    with pytest.raises(Tessaly.DriverException):  # the scripted transport raises on a refused answer
        rir.read(1, 0x10, iodd="app")
    assert rir.script.requests[0][2]["iodd"] == "app"


@pytest.mark.parametrize("port, index, subIdx", [(256, 1, 0), (-1, 1, 0), (1, 0x10000, 0), (1, 1, 256)])
def test_read_fields_that_do_not_fit_send_nothing(rir, port, index, subIdx):
    with pytest.raises((Tessaly.DriverException, OverflowError)):
        rir.read(port, index, subIdx)
    assert rir.script.requests == []


def test_a_write_sends_the_value_and_returns_0(rir):
    rir.script.add(bytes.fromhex("05 00 02 08 02"))
    assert rir.write(2, 0x0100, 3, b"\x01\x02", None) == 0
    (_, sent, how), = rir.script.requests
    assert sent == bytes.fromhex("0B 00 02 03 02 00 01 03 02 01 02")
    assert (how["confCode"], how["retPort"], how["noLock"]) == (0x08, True, False)


def test_a_write_takes_at_most_255_bytes(rir):
    rir.script.add(frame(0x08, 0))
    rir.write(0, 1, 0, bytes(255), None)
    assert rir.script.sent()[0][:2] == bytes.fromhex("08 01") and len(rir.script.sent()[0]) == 264
    with pytest.raises(Tessaly.DriverException, match="^Parameter length exceeded$"):
        rir.write(0, 1, 0, bytes(256), None)
    assert len(rir.script.requests) == 1


def test_a_write_confirmed_for_another_port(rir):
    rir.script.add(frame(0x08, 1))
    with pytest.raises(Tessaly.DriverException, match="Invalid port data"):
        rir.write(2, 1, 0, b"\x01", None)


# ------------------------------------------------------------------ device information

def actual_mode(port, did=0x000102, cycle=0x1E, code=0x0C):
    """An actual-mode answer: mode code, cycle-time octet, vendor 42 and the device ID."""
    return frame(0x0E, port, bytes([0, code, cycle, 0, 0]) + (42).to_bytes(2, "big") + did.to_bytes(3, "big"))


def read_answer(port, value):
    return frame(0x09, port, bytes([len(value)]) + value)


class Reads:
    """read() answers by index: bytes, or an exception to raise."""

    def __init__(self, master, answers):
        self.master, self.answers, self.calls = master, answers, []

    def __call__(self, port, index, subIdx=0, stat=None, iodd=None, noLock=False):
        self.calls.append((port, index, subIdx, stat.port))
        answer = self.answers[index]
        if isinstance(answer, BaseException):
            raise answer
        return answer


def test_device_info_of_one_port_reads_the_identification_texts(rir):
    rir.script.add(actual_mode(2))
    rir.read = Reads(rir, {i: f"text{i}".encode() + b"\x00\x00" for i in range(16, 25)})
    info = rir.getDeviceInfo(2)
    assert info == {"vendorName": "text16", "vendorText": "text17", "productName": "text18", "productId": "text19",
                    "productText": "text20", "serialNumber": "text21", "hardwareRevision": "text22",
                    "firmwareRevision": "text23", "applicationSpecificTag": "text24"}
    assert [c[1] for c in rir.read.calls] == list(range(16, 25)) and {c[3] for c in rir.read.calls} == {2}


def test_a_list_of_ports_gives_a_list_and_none_gives_every_port(rir):
    rir.script.add(actual_mode(2))
    rir.read = Reads(rir, {18: b"X"})
    assert rir.getDeviceInfo([2], 18) == [{"productName": "X"}]
    rir.script.add(*[actual_mode(p, did=0) for p in range(4)])
    assert rir.getDeviceInfo() == [{}, {}, {}, {}]


@pytest.mark.parametrize("answer", [actual_mode(1, did=0), actual_mode(1, cycle=0)], ids=["no device", "no cycle"])
def test_a_port_without_communicating_device_reads_nothing(rir, answer):
    rir.script.add(answer)
    rir.read = Reads(rir, {})
    assert rir.getDeviceInfo(1) == {} and rir.read.calls == []


def test_unknown_variables_are_left_out_and_failures_are_none(rir, rir_log, monkeypatch):
    app = Tessaly.CommonDriverManager.iodd
    monkeypatch.setattr(app, "_getIndexVar", lambda index: None if index == 17 else {"name": "x"})
    rir.script.add(actual_mode(1))
    rir.read = Reads(rir, {16: b"A\x00B", 18: b"\xff\xfe", 19: Tessaly.IOLinkException((0x80, 0x11), None),
                           **{i: b"ok" for i in range(20, 25)}})
    info = rir.getDeviceInfo(1, range(16, 25))
    assert "vendorText" not in info
    assert (info["vendorName"], info["productName"], info["productId"]) == ("AB", None, None)
    assert logged(rir_log, "DEBUG: ", "127.0.0.7, port 1: read device info index 19:")
    assert 17 not in [c[1] for c in rir.read.calls]


def test_reads_that_all_fail_or_are_empty_give_an_empty_record(rir):
    rir.script.add(actual_mode(1), actual_mode(1))
    rir.read = Reads(rir, {16: b"", 18: Tessaly.DriverException("gone")})
    assert rir.getDeviceInfo(1, [16, 18]) == {}
    rir.read = Reads(rir, {16: b"", 18: b"\xff"})  # not text, but the device answered
    assert rir.getDeviceInfo(1, [16, 18]) == {"vendorName": "", "productName": None}


def test_a_callers_logger_gets_the_read_lines_and_the_application_logger_the_failures(rir, rir_log):
    lines = []

    class Mine:
        def rw(self, fmt, *args):
            lines.append(fmt % args)

    rir.script.add(actual_mode(1))
    rir.read = Reads(rir, {16: b"a", 18: Tessaly.DriverException("gone")})
    rir.getDeviceInfo(1, [16, 18], Mine())
    assert lines == ["reading index 16", "reading index 18"]
    assert logged(rir_log, "DEBUG: ", "read device info index 18: gone")


def test_a_failed_actual_mode_request_ends_the_whole_call(rir):
    rir.script.add(TimeoutError("silent"))
    with pytest.raises(TimeoutError):
        rir.getDeviceInfo([0, 1])
