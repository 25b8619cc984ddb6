"""Hardware process-data streaming on RIR masters over a scripted transport: limits, start or fall back
to timer reading, stream telegrams, and the stop confirmation that ends the drain."""
import platform
import types

import pytest
from rir_scripted import frame, logged

from quorvel.base import Tessaly


@pytest.fixture(params=["Linux", "Windows"])
def system(request, monkeypatch):
    monkeypatch.setattr(platform, "system", lambda: request.param)
    return request.param


def test_limits(rir, rir_ip, system):
    timed = 50.0 if system == "Windows" else None
    assert rir_ip.getStreamingSpec() == (5, 10, 255, timed or 10.0)
    assert rir.getStreamingSpec() == (10, 1, 255, timed or 0.5)


@pytest.fixture
def linux(monkeypatch):
    monkeypatch.setattr(platform, "system", lambda: "Linux")


def test_ip_master_streams_100ms_itself(rir_ip, linux):
    rir_ip.script.add(frame(0x1E, 3, b"\x00\x0a"))
    rir_ip._pdStreamEnd = True
    rir_ip.streamBuffer.put(b"stale")
    assert rir_ip.streamProcessDataStartCmd(3, 100) == (0, 100)
    (_, sent, how), = rir_ip.script.requests
    assert sent == bytes.fromhex("09 00 02 1E 03 0A 00 00 00") and how["noLock"] and how["retPort"]
    assert rir_ip._pdStreamEnd is False and rir_ip.streamBuffer.empty()


@pytest.mark.parametrize("fixture, ms, result", [("rir_ip", 20, (-1, 20.0)), ("rir_ip", 3000, (-1, 3000.0)),
                                                 ("rir", 5, (-1, 5.0)), ("rir", 9.99, (-1, 9.9))])
def test_timer_reading_sends_nothing(request, linux, fixture, ms, result):
    master = request.getfixturevalue(fixture)
    assert master.streamProcessDataStartCmd(1, ms) == pytest.approx(result)
    assert master.script.requests == []


def test_too_low_on_windows(rir_ip, monkeypatch):
    monkeypatch.setattr(platform, "system", lambda: "Windows")
    with pytest.raises(Tessaly.DriverException, match="Too low sample time"):
        rir_ip.streamProcessDataStartCmd(1, 20)
    assert rir_ip.script.requests == []


def test_usb_master_streams_12ms(rir, linux):
    rir.script.add(frame(0x1E, 1, b"\x00"))
    assert rir.streamProcessDataStartCmd(1, 12) == (0, 12)
    assert rir.script.sent()[0][5] == 12


def test_a_refusal_falls_back_to_timer_reading_unless_hardware_was_asked_for(rir_ip, linux, rir_log):
    rir_ip.script.add(frame(0x1E, 1, b"\x01\x0a"))
    assert rir_ip.streamProcessDataStartCmd(1, 100) == pytest.approx((-1, 100.0))
    assert logged(rir_log, "INFO: ", "127.0.0.8: PD streaming failed, switch to timed sampling")
    rir_ip.script.add(frame(0x1E, 1, b"\x01"))
    assert rir_ip.streamProcessDataStartCmd(1, 100, timedSampling=False) == (1, 100)


def test_a_start_confirmed_without_status_is_an_error(rir_ip, linux):
    rir_ip.script.add(frame(0x1E, 1))
    with pytest.raises(Tessaly.DriverException, match="without status"):
        rir_ip.streamProcessDataStartCmd(1, 100)


def test_stream_telegrams(rir, rir_ip):
    rir_ip._status[2] = rir._status[2] = 0
    assert rir_ip.parseStreamProcessDataCmd(bytes.fromhex("08 00 02 20 02 11 22 05"), False) == bytearray(b"\x11\x22")
    assert rir_ip._status[2] == 5
    usb = bytes.fromhex("0A 00 02 20 02 00 03 11 22 05")
    assert rir.parseStreamProcessDataCmd(usb, False) == bytearray(b"\x11\x22") and rir._status[2] == 5


@pytest.mark.parametrize("telegram", ["0A 00 02 20 02 00 05 11 22 05", "0A 00 02 20 02 00 05 11 22 33",
                                      "06 00 02 20 02 00"])
def test_a_usb_sample_shorter_than_its_count_is_refused(rir, telegram):
    """Cut to the bytes there were, a sample shorter than its count was recorded as a whole one: for
    ... 00 05 11 22 33 the process data 11 22 and the data byte 33 cached as the port's status."""
    with pytest.raises(Tessaly.DriverException, match=f"^Failed reading stream data: {telegram}$"):
        rir.parseStreamProcessDataCmd(bytes.fromhex(telegram), False)
    assert rir._status[2] == 0


def test_the_stop_confirmation_ends_the_stream(rir, rir_ip):
    assert rir.parseStreamProcessDataCmd(bytes.fromhex("05 00 02 1F 02"), True) is None
    assert rir._pdStreamEnd is True
    assert rir_ip.parseStreamProcessDataCmd(bytes.fromhex("05 00 02 1E 02"), True) is None
    assert rir_ip._pdStreamEnd is True


def test_without_finishing_a_stop_confirmation_is_no_stream_data(rir):
    with pytest.raises(Tessaly.DriverException, match="^Failed reading stream data: 05 00 02 1F 02$"):
        rir.parseStreamProcessDataCmd(bytes.fromhex("05 00 02 1F 02"), False)
    assert rir._pdStreamEnd is False


@pytest.mark.parametrize("telegram", ["05 00 02 1E 02", "06 00 02 04 02 01", "05 00 02 0A 02"],
                         ids=["the other transport's stop", "event", "another answer"])
def test_while_finishing_any_telegram_but_a_sample_ends_the_drain(rir, telegram):
    assert rir.parseStreamProcessDataCmd(bytes.fromhex(telegram), True) is None
    assert rir._pdStreamEnd is True


def test_while_finishing_a_malformed_telegram_raises_and_the_drain_goes_on(rir):
    with pytest.raises(Tessaly.DriverException, match="malformed telegram 0800021f02"):  # the transport's check
        rir.parseStreamProcessDataCmd(bytes.fromhex("08 00 02 1F 02"), True)
    assert rir._pdStreamEnd is False


def test_samples_still_come_while_finishing(rir):
    assert rir.parseStreamProcessDataCmd(bytes.fromhex("09 00 02 20 01 00 02 07 09"),
                                         True) == bytearray(b"\x07")
    assert rir._pdStreamEnd is False


def test_a_cancelled_stream_timer_means_finishing(rir):
    rir._pdTimer = types.SimpleNamespace(cancelled=True)
    assert rir.parseStreamProcessDataCmd(bytes.fromhex("05 00 02 1F 02"), False) is None
    assert rir._pdStreamEnd is True


@pytest.mark.parametrize("telegram", ["", "05 00", "05 00 02"], ids=["empty", "two bytes", "three bytes"])
def test_telegrams_too_short_to_tell(rir, telegram):
    rir.script.add(bytes.fromhex(telegram) or b"\x01")  # an empty one is read from the transport
    with pytest.raises(Tessaly.DriverException, match="^Failed reading stream data"):
        rir.parseStreamProcessDataCmd(bytes.fromhex(telegram) or None, True)


def test_no_data_reads_the_buffer_first_then_the_transport(rir):
    rir._pdPort = 1
    rir.streamBuffer.put(bytes.fromhex("09 00 02 20 01 00 02 33 09"))
    assert rir.parseStreamProcessDataCmd(None, False) == bytearray(b"\x33")
    assert rir.script.requests == []
    rir.script.add(bytes.fromhex("09 00 02 20 01 00 02 44 09"))
    assert rir.parseStreamProcessDataCmd(b"", False) == bytearray(b"\x44")
    (name, _, how), = rir.script.requests
    assert name == "recv" and how["readStream"] is True and how["stat"].port == 1
