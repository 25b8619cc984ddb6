"""Process data in and out on a RIR master over a scripted transport: one port, lists, all ports, the
cached status bytes, the combined write and the transfer."""
import pytest
from rir_scripted import NEGATIVE, TOO_BIG, ScriptedRir, frame

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

RIR = corvane.RirMasterDriver
# two ports: (AA, status 09), (empty, status 08), pin 2: (01, status 09), (00, status 09)
TWO_PORTS = bytes.fromhex("02 AA 09 01 08 02 01 09 02 00 09")


@pytest.fixture
def rir8(rir_stats, rir_log):
    return ScriptedRir(numPorts=8)


@pytest.fixture
def rir2(rir_stats, rir_log):
    return ScriptedRir(numPorts=2)


def pd_in(port, data):
    return frame(0x0A, port, bytes.fromhex(data) if isinstance(data, str) else data)


# ------------------------------------------------------------------ input

def test_one_port_returns_its_data_and_caches_its_status(rir8):
    rir8.script.add(pd_in(2, "11 22 09"))
    data = rir8.readProcessData(2, None, noLock=True)
    assert data == bytearray(b"\x11\x22") and type(data) is bytearray
    (_, sent, how), = rir8.script.requests
    assert sent == bytes.fromhex("05 00 02 0A 02") and how["noLock"] and how["stat"].port == 2
    assert rir8._status[2] == 0x09


@pytest.mark.parametrize("data, value", [("01 09", 1), ("09", None)])
def test_one_pin2_input_reads_its_channel_and_caches_nothing(rir8, data, value):
    rir8.script.add(pd_in(10, data))
    assert rir8.readDigitalInput(2, None) == value
    (_, sent, how), = rir8.script.requests
    assert sent == bytes.fromhex("05 00 02 0A 0A") and how["stat"].port == 10
    assert rir8._status == [0] * 16


@pytest.mark.parametrize("data, value", [("00 09", 0), ("09", None)])
def test_one_sio_input(rir8, data, value):
    rir8.script.add(pd_in(2, data))
    assert rir8.readSioInput(2, "st") == value and rir8._status[2] == 9


def test_all_ports_at_once(rir2):
    rir2.script.add(pd_in(0xFF, TWO_PORTS))
    assert rir2.readProcessData(None, "st") == [bytearray(b"\xaa"), bytearray()]
    assert rir2.script.sent() == [bytes.fromhex("05 00 02 0A FF")]
    assert rir2._status == [9, 8, 9, 9]


@pytest.mark.parametrize("call, expected", [
    (lambda m: m.readDigitalInput(None, "st"), [1, 0]),
    (lambda m: m.readDigitalInput([1], "st"), [0]),
    (lambda m: m.readDigitalInput([0], "st"), [1]),
    (lambda m: m.readSioInput([1], "st"), [None]),
    (lambda m: m.readSioInput(None, "st"), [bytearray(b"\xaa"), bytearray()]),
    (lambda m: m.readProcessData([1, 0], "st"), [bytearray(), bytearray(b"\xaa")]),
    (lambda m: m.readProcessData(255, "st"), [bytearray(b"\xaa"), bytearray(), bytearray(b"\x01"), bytearray(b"\x00")]),
    (lambda m: m._readProcessData(None, "st", 0x0A, pdSel=0), [bytearray(b"\xaa"), bytearray(), bytearray(b"\x01"),
                                                               bytearray(b"\x00")]),
], ids=["pin2 all", "pin2 list 1", "pin2 list 0", "sio list", "sio all", "pd list descending", "255 as number",
        "raw"])
def test_shapes_of_all_ports_results(rir2, call, expected):
    rir2.script.add(pd_in(0xFF, TWO_PORTS))
    assert call(rir2) == expected
    assert rir2.script.sent() == [bytes.fromhex("05 00 02 0A FF")]


def test_a_float_port_reads_that_port(rir8):
    rir8.script.add(pd_in(2, "05 09"))
    assert rir8.readProcessData(2.0, None) == bytearray(b"\x05")
    assert rir8.script.sent() == [bytes.fromhex("05 00 02 0A 02")]


def test_before_the_port_count_is_known_nothing_is_cached(rir_stats, rir_log):
    master = ScriptedRir(numPorts=0)
    master.script.add(pd_in(0xFF, TWO_PORTS))
    assert len(master._readProcessData(None, None, 0x0A, pdSel=0)) == 4
    assert master._status == []


def test_an_empty_record_has_status_0(rir2):
    rir2.script.add(pd_in(0xFF, "00 01 08 01 09 01 09"))
    assert rir2.readProcessData(None, None) == [bytearray(), bytearray()]
    assert rir2._status == [0, 8, 9, 9]


@pytest.mark.parametrize("answer", [pd_in(2, ""), pd_in(0xFF, "02 AA 09 05 01"), pd_in(0xFF, TWO_PORTS + b"\x01\x09")],
                         ids=["one port without status byte", "record past the end", "more records than channels"])
def test_malformed_answers_are_refused_and_change_no_status(rir2, answer):
    port = 1 if answer[4] != 0xFF else None
    rir2.script.add(answer if port is None else frame(0x0A, 1, b""))
    with pytest.raises(Tessaly.DriverException):
        rir2.readProcessData(port, None)
    assert rir2._status == [0, 0, 0, 0]


def test_a_refused_read_raises_what_the_master_said(rir2):
    rir2.script.add(bytes.fromhex("06 00 02 02 01 07"))
    with pytest.raises(Tessaly.DriverException, match="^Unexpected master error code 127.0.0.7: 7$"):
        rir2.readProcessData(1, None)


@pytest.mark.parametrize("ports", [[2], [0, -1]])
def test_list_ports_outside_the_answer_are_refused_not_taken_from_the_end(rir2, ports):
    """Port 2 of a two-port master read the pin-2 record of port 0, port -1 the last record: another
    channel's data. The refusal is the index error that a port beyond the records gives."""
    rir2.script.add(pd_in(0xFF, TWO_PORTS))
    with pytest.raises(IndexError, match="outside") as info:
        rir2.readProcessData(ports, None)
    assert isinstance(info.value, Tessaly.DriverException)


@pytest.mark.parametrize("port, text", [(-1, NEGATIVE), (256, TOO_BIG)])
def test_single_ports_that_are_no_port_number_send_nothing(rir2, port, text):
    with pytest.raises(OverflowError, match=text) as info:
        rir2.readProcessData(port, None)
    assert type(info.value) is OverflowError
    assert rir2.script.requests == []


def test_all_pd_in_for_multi_data(rir2):
    class Stat:
        def __init__(self):
            self.sendReceiveDuration = self
            self.samples = []

        def add(self, v):
            self.samples.append(v)

    stat = Stat()
    rir2.script.add(pd_in(0xFF, TWO_PORTS))
    assert rir2.readAllPDin(stat, ({0}, set(), {1})) == [[bytearray(b"\xaa")], [], [None, False]]
    assert len(stat.samples) == 1
    rir2.script.add(pd_in(0xFF, TWO_PORTS))
    assert rir2.readAllPDin(None, ({1}, {0}, {0})) == [[None, bytearray()], [True], [True]]
    assert rir2.script.requests[-1][2]["stat"].port == -1


def test_all_pd_in_refuses_ports_beyond_the_master(rir2):
    """Port 2 of a two-port master took the pin-2 record of port 0 as its process data."""
    rir2.script.add(pd_in(0xFF, TWO_PORTS))
    with pytest.raises(IndexError, match="outside") as info:
        rir2.readAllPDin(None, ({2}, set(), set()))
    assert isinstance(info.value, Tessaly.DriverException)


@pytest.mark.parametrize("status, invalid", [(0x09, False), (0x08, False), (0x01, True), (0x00, True)])
def test_pd_invalid_is_the_pd_valid_bit_clear(rir2, status, invalid):
    rir2._status[1] = status
    assert rir2.getStatusPdInvalid(1) is invalid
    assert rir2.script.requests == []


@pytest.mark.parametrize("port", [4, -1])
def test_pd_invalid_of_a_channel_without_status(rir2, port):
    with pytest.raises(IndexError, match="No process data status") as info:
        rir2.getStatusPdInvalid(port)
    assert isinstance(info.value, Tessaly.DriverException)


# ------------------------------------------------------------------ output

def written(port, result=0):
    return frame(0x0B, port, bytes([result]))


def test_one_port_write(rir):
    rir.script.add(written(2, 5))
    assert rir.writeProcessData(2, b"\x01\x02\x03", None) == 5
    (_, sent, how), = rir.script.requests
    assert sent == bytes.fromhex("08 00 02 0B 02 01 02 03") and how["stat"].port == 2 and how["raiseErr"] is False


@pytest.mark.parametrize("fixture, write, result", [
    ("rir_usb", "writeProcessData", 1),  # RIR-USB keeps the port byte in the payload: it comes first
    ("rir_usb", "writeDigitalOutput", 5),  # the pin-2 channel of port 1
    ("rir_ip", "writeProcessData", 3),  # RIR-IP always splits the port off: the result byte
    ("rir_ip", "writeDigitalOutput", 3),
])
def test_the_write_result_is_the_first_byte_of_the_payload_as_the_transport_gives_it(request, fixture, write,
                                                                                      result):
    master = request.getfixturevalue(fixture)
    master.script.add(lambda r: written(r[4], 3))
    assert getattr(master, write)(1, 1 if write == "writeDigitalOutput" else b"\x01", None) == result
    assert master.script.requests[0][2]["retPort"] is None


def test_pin2_and_sio_outputs_of_one_port(rir):
    rir.script.add(written(5), written(1))
    rir.writeDigitalOutput(1, True, None)
    rir.writeSioOutput(1, True, None)
    assert rir.script.sent() == [bytes.fromhex("06 00 02 0B 05 01"), bytes.fromhex("06 00 02 0B 01 01")]


def test_several_ports_go_in_one_telegram(rir):
    rir.script.add(written(0xFF, 0))
    assert rir.writeProcessData([0, 2], [b"\x11\x22", b"\x33"], None) == 0
    assert rir.script.sent() == [bytes.fromhex("10 00 02 0B FF 02 11 22 00 01 33 00 00 00 00 00")]
    assert rir.script.requests[0][2]["stat"].port == 255


def test_several_pin2_outputs(rir):
    rir.script.add(written(0xFF))
    rir.writeDigitalOutput([1, 2], [True, 0], None)
    assert rir.script.sent() == [bytes.fromhex("0F 00 02 0B FF 00 00 00 00 00 01 01 01 00 00")]


def test_a_short_value_list_repeats_its_last_value(rir):
    rir.script.add(written(0xFF))
    rir.writeProcessData([0, 1, 2], [b"\x01", b"\x02"], None)
    assert rir.script.sent()[0][5:] == bytes.fromhex("01 01 01 02 01 02 00 00 00 00 00")


def test_process_data_length(rir):
    with pytest.raises(Tessaly.DriverException, match="^Process data length exceeded$"):
        rir.writeProcessData(1, bytes(33), None)
    assert rir.script.requests == []
    rir.script.add(written(0xFF))
    rir.writeProcessData([0, 1], bytes(33), None)
    assert len(rir.script.sent()[0]) == 5 + 2 * 34 + 6


@pytest.mark.parametrize("write, value, telegram", [
    ("writeProcessData", [b"\x01", b"\x02"], "06 00 02 0B 04 01"),
    ("writeDigitalOutput", 1, "06 00 02 0B 08 01"),  # pin 2 of port 4: channel 4 + 4
])
def test_a_port_outside_the_master_goes_to_the_master_on_the_one_port_path(rir, write, value, telegram):
    port = bytes.fromhex(telegram)[4]
    rir.script.add(frame(0x02, port, b"\x05"))  # the master's own error: no such port
    with pytest.raises(Tessaly.DriverException, match="Unexpected master error code .*: 5$"):
        getattr(rir, write)([4], value, None)
    assert rir.script.sent() == [bytes.fromhex(telegram)]


@pytest.mark.parametrize("write", ["writeProcessData", "writeDigitalOutput", "transferProcessData"])
def test_no_values_for_several_ports_send_nothing(rir, write):
    with pytest.raises(IndexError, match="No output values") as info:  # the last of no values
        getattr(rir, write)([0, 1], [], None)
    assert isinstance(info.value, Tessaly.DriverException) and rir.script.requests == []


@pytest.mark.parametrize("write, value, telegram", [
    ("writeProcessData", [b"\x01", b"\x02"], "0E 00 02 0B FF 00 01 01 00 00 00 00 00 00"),
    ("writeDigitalOutput", 1, "0E 00 02 0B FF 00 00 00 00 00 01 01 00 00"),
])
def test_ports_outside_the_master_are_left_out_of_the_all_ports_telegram(rir, write, value, telegram):
    rir.script.add(written(0xFF))
    getattr(rir, write)([1, 9], value, None)
    assert rir.script.sent() == [bytes.fromhex(telegram)]


def test_a_master_with_one_port_writes_port_by_port(rir_stats, rir_log):
    master = ScriptedRir(numPorts=1)
    master.script.add(written(0, 0))
    assert master.writeProcessData(None, b"\x01", None) == [0]
    assert master.script.sent() == [bytes.fromhex("06 00 02 0B 00 01")]


def test_a_one_element_list_writes_that_port(rir):
    rir.script.add(written(3, 0))
    assert rir.writeProcessData([3], b"\x01", None) == [0]
    assert rir.script.sent() == [bytes.fromhex("06 00 02 0B 03 01")]


def test_an_empty_list_sends_nothing(rir):
    assert rir.writeProcessData([], b"\x01", None) == []
    assert rir.transferProcessData([], b"\x01", None) == []
    assert rir.script.requests == []


def test_a_refused_write_is_an_error_at_that_port(rir):
    rir.script.add(bytes.fromhex("06 00 02 02 02 09"))
    with pytest.raises(Tessaly.DriverException, match="error code 127.0.0.7: 9"):
        rir.writeProcessData(2, b"\x01", None)


def test_a_write_confirmed_without_result(rir):
    rir.script.add(frame(0x0B, 2))
    with pytest.raises(Tessaly.DriverException, match="without result"):
        rir.writeProcessData(2, b"\x01", None)


@pytest.mark.parametrize("value, error, text", [(256, OverflowError, TOO_BIG), (-1, OverflowError, NEGATIVE),
                                                ("x", TypeError, None)])
def test_output_values_that_cannot_be_sent(rir, value, error, text):
    with pytest.raises(error, match=text):
        rir.writeDigitalOutput(1, value, None)
    assert rir.script.requests == []


def test_pd_out_valid_flag(rir):
    rir.script.add(frame(0x01, 2, b"\x00"), frame(0x01, 2, b"\x04"))
    assert rir.setWriteProcessDataValid(2, True) == 0
    assert rir.setWriteProcessDataValid(2, False) == 4
    assert rir.script.sent() == [bytes.fromhex("07 00 02 01 02 00 06"), bytes.fromhex("07 00 02 01 02 00 07")]


def test_transfer_of_all_ports(rir):
    answer = bytes.fromhex("02 10 09 02 20 08 01 09 01 09 01 00 01 00 01 00 01 00")
    rir.script.add(frame(0x0A, 0xFF, answer))
    assert rir.transferProcessData(None, b"\xaa", None) == [bytearray(b"\x10"), bytearray(b"\x20"), bytearray(),
                                                            bytearray()]
    (_, sent, how), = rir.script.requests
    assert sent == bytes.fromhex("11 00 02 0C FF 01 AA 01 AA 01 AA 01 AA 00 00 00 00")
    assert how["confCode"] == (0x0C, 0x0A) and how["retPort"]
    assert rir._status == [9, 8, 9, 9, 0, 0, 0, 0]


def test_transfer_of_one_port_and_of_a_list(rir):
    rir.script.add(frame(0x0C, 1, b"\x42\x09"))
    assert rir.transferProcessData(1, b"\x01", None) == bytearray(b"\x42")
    assert rir.script.requests[0][2]["confCode"] is None and rir._status[1] == 9
    rir.script.add(frame(0x0C, 3, b"\x43\x08"))
    assert rir.transferProcessData([3], b"\x01", None) == [bytearray(b"\x43")]
    assert rir._status[3] == 8
    rir.script.add(frame(0x0C, 3, b"\x44\x0D"))  # -1 is the last port: its status is cached
    assert rir.transferProcessData(-1, b"\x01", None) == bytearray(b"\x44")
    assert rir.script.sent()[-1] == bytes.fromhex("06 00 02 0C 03 01") and rir._status[3] == 13


def test_read_backs(rir):
    rir.script.add(frame(0x0D, 1, b"\x01\x02"), frame(0x0A, 5, b"\x01\x09"), frame(0x0A, 1, b"\x00\x09"))
    assert rir.getWriteProcessData(1, None) == bytearray(b"\x01\x02")
    assert rir.getWriteDigitalOutput(1, None) == 1
    assert rir.getWriteSioOutput(1, None) == 0
    assert rir.script.sent() == [bytes.fromhex(t) for t in ("0500020D01", "0500020A05", "0500020A01")]
    assert rir._status[1] == 9
