"""Process data and pin I/O of the Turck master through the PD images and per-port objects: reading,
the merge into the last known PD-out image, merges one at a time, and the image read again after a
reconnect."""
import select
import threading

import pytest
from turck_world import MD
from peers.turck import Device, TurckModel

from peers.faults import Fault
from peers.turck import PD_IN, PD_IN_IMAGE, PD_OUT, PD_OUT_IMAGE
from quorvel.base import Tessaly

H = bytes.fromhex


def image_writes(model):
    return [w[2] for w in model.writes if w[0] == PD_OUT_IMAGE]


def test_single_port_reads_its_object(turck_master, turck_model):
    turck_model.devices[1].pd_in = H("0a0b")
    assert turck_master.readProcessData(1, None) == bytearray(H("0a0b"))
    assert turck_master.readProcessData([1], None) == [bytearray(H("0a0b"))]
    assert turck_model.reads[-1] == (PD_IN, 1)


def test_image_read_by_its_selector_byte(turck_master, turck_model):
    turck_master._outputCache = None
    assert turck_master._readAllPdData(b"7") == turck_model.pd_in_image()
    assert turck_model.reads[-1] == (PD_IN_IMAGE, 0) and turck_master._outputCache is None
    assert turck_master._readAllPdData(b"8") == bytes(turck_model.pd_out_image) == turck_master._outputCache
    assert turck_model.reads[-1] == (PD_OUT_IMAGE, 0)
    n = len(turck_model.reads)
    with pytest.raises(TypeError):  # the selector is the identifier's first byte, no number
        turck_master._readAllPdData(0x38)
    assert len(turck_model.reads) == n


def test_several_ports_from_one_image_in_port_order(turck_master, turck_model):
    turck_model.devices[3] = Device(pd_in=H("3333"))
    turck_model.devices[1].pd_in = H("1111")
    turck_master.pdInLen = [None, 2, None, 2]
    n = len(turck_model.reads)
    assert turck_master.readProcessData([3, 1], None) == [bytearray(H("1111")), bytearray(H("3333"))]
    assert turck_model.reads[n:] == [(PD_IN_IMAGE, 0)]


@pytest.mark.parametrize("gom, payload, call, message", [
    (PD_IN_IMAGE, b"", lambda m: m.readProcessData([1, 2], None), "process data image too short"),
    (PD_IN_IMAGE, b"", lambda m: m.readSioInput(None, None), "process data image too short"),
    # the block of port 1 ends two bytes early
    (PD_IN_IMAGE, bytes(4 + 32 + 2), lambda m: m.readProcessData([1, 2], None), "process data image too short"),
], ids=["image-empty", "image-empty-pins", "image-block-cut"])
def test_process_data_cut_short_is_no_value(turck_master, turck_model, monkeypatch, gom, payload, call, message):
    # Taken as it came, an image without the pin byte or a wanted port's block gave pin bits of 0 and
    # cut process data.
    turck_master.pdInLen = [4, 4, 4, 4]
    read = turck_model.read
    monkeypatch.setattr(turck_model, "read", lambda g, port: payload if g == gom else read(g, port))
    with pytest.raises(Tessaly.CommException, match=message):
        call(turck_master)


@pytest.mark.parametrize("gom, payload, call, expected", [
    (PD_IN, b"", lambda m: m.readProcessData(1, None), bytearray()),  # a well-framed empty payload: no data
    (PD_IN_IMAGE, H("0900"), lambda m: m.readSioInput(None, None), [1, 0, 0, 0]),  # no block wanted
    (PD_IN_IMAGE, H("0900"), lambda m: m.readDigitalInput(None, None), [0, 1, 0, 0]),
], ids=["port-object-empty", "image-header-cut-sio", "image-header-cut-digital"])
def test_what_a_short_reply_holds_is_read(turck_master, turck_model, monkeypatch, gom, payload, call, expected):
    read = turck_model.read
    monkeypatch.setattr(turck_model, "read", lambda g, port: payload if g == gom else read(g, port))
    assert call(turck_master) == expected


def test_a_selector_of_more_than_one_byte_is_refused_before_anything_is_sent(turck_master, turck_peer):
    # Concatenated, a longer selector would put another object id on the wire.
    sent = len(turck_peer.requests)
    for call in (lambda: turck_master.readProcessData(1, None, idx=b"\x07\x00"),
                 lambda: turck_master.readAllPDin(None, None, idx=b"\x37\x00")):
        with pytest.raises(Tessaly.DriverException, match="Object selector must be one byte"):
            call()
    assert len(turck_peer.requests) == sent


def test_a_port_without_process_data_reads_empty(turck_master, turck_model):
    turck_model.devices[1].pd_in = b""  # only the leading byte comes
    assert turck_master.readProcessData(1, None) == bytearray()


def test_inactive_port_reads_nothing(turck_master, turck_model):
    turck_master._portModes[2] = MD.Mode.INACTIVE
    n = len(turck_model.reads)
    assert turck_master.readProcessData(2, None) == bytearray()
    assert len(turck_model.reads) == n


def test_pin_inputs(turck_master, turck_model):
    turck_model.pd_in_image_pins = 0x09
    assert turck_master.readSioInput(None, None) == [1, 0, 0, 0]
    assert turck_master.readDigitalInput(None, None) == [0, 1, 0, 0]
    assert turck_master.readDigitalInput(1, None) == 1 and turck_master.readSioInput(1, None) == 0


def test_pin_outputs_are_read_from_the_pd_out_image_and_renew_the_cache(turck_master, turck_model):
    turck_model.pd_out_image[0] = 0x36  # SIO of ports 1 and 2, digital of ports 0 and 2
    assert turck_master.getWriteDigitalOutput(None, None) == [1, 0, 1, 0]
    assert turck_model.reads[-1] == (PD_OUT_IMAGE, 0)
    assert turck_master.getWriteDigitalOutput(2, None) == 1 and turck_master.getWriteDigitalOutput(1, None) == 0
    turck_model.pd_out_image[0] = 0x81  # another client switched outputs in the meantime
    assert turck_master.getWriteSioOutput(None, None) == [1, 0, 0, 0]
    assert turck_master.getWriteSioOutput([3], None) == [0] and turck_model.reads[-1] == (PD_OUT_IMAGE, 0)
    assert turck_master._outputCache == bytes(turck_model.pd_out_image)
    reads = len(turck_model.reads)
    turck_master.writeSioOutput(1, 1, None)  # merged into the image just read, which is not read again
    assert image_writes(turck_model)[-1][0] == 0x85 and len(turck_model.reads) == reads


def test_the_pd_out_image_has_a_two_byte_header(turck_master, turck_model):
    turck_model.pd_out_image[0] = 0x04  # SIO output of port 1
    turck_model.pd_out_image[2 + 32:2 + 36] = H("a1a2b1b2")
    turck_master.pdInLen = [2, 2, 2, 2]
    assert turck_master.readAllPDin([1, 2], None, [1], idx=0x38) == ([bytearray(H("a1a2")), bytearray()], [1, 0], [0, 0])
    assert turck_model.reads[-1] == (PD_OUT_IMAGE, 0)


def test_a_pd_port_past_the_selected_ports_fails_as_the_result_lists_are_indexed(turck_master):
    # every caller selects its pd ports; a direct call that does not fails storing past the lists' end
    with pytest.raises(IndexError, match=r"^list assignment index out of range$") as raised:
        turck_master.readAllPDin([0], None, [3])
    assert type(raised.value) is IndexError


def test_write_merges_into_the_image(turck_master, turck_model):
    turck_model.pd_out_image[0] = 0x01
    turck_model.pd_out_image[2 + 64:2 + 66] = H("beef")
    assert turck_master.writeProcessData(1, H("010203"), None) == 0
    first = image_writes(turck_model)[-1]
    assert first[0] == 0x01 and first[1] == 0
    assert first[2 + 32:2 + 64] == H("02010003") + bytes(28)
    assert first[2 + 64:2 + 66] == H("beef")
    reads = len(turck_model.reads)
    turck_master.writeDigitalOutput(1, True, None)
    assert image_writes(turck_model)[-1][0] == 0x09 and len(turck_model.reads) == reads  # from the cached image
    turck_master.writeSioOutput(0, 0, None)
    assert image_writes(turck_model)[-1][0] == 0x08


def test_last_value_repeats_and_selection_from_the_values(turck_master, turck_model):
    turck_master.writeSioOutput([0, 1, 2], [1], None)
    assert image_writes(turck_model)[-1][0] == 0x15
    turck_master.writeDigitalOutput(None, [1, 0], None)
    assert image_writes(turck_model)[-1][0] == 0x17


@pytest.mark.parametrize("write, before, after", [("writeSioOutput", 0x05, 0x04), ("writeDigitalOutput", 0x0A, 0x08)])
def test_a_none_in_a_value_list_clears_its_pin(turck_master, turck_model, write, before, after):
    """Only None as the whole value keeps the pins; inside a list None is a false value."""
    turck_model.pd_out_image[0] = before
    getattr(turck_master, write)([0, 1], [None, 1], None)
    assert image_writes(turck_model)[-1][0] == after


def test_values_go_to_the_ports_in_ascending_port_order(turck_master, turck_model):
    values = [H("aa"), H("bb")]
    turck_master.writeProcessData([2, 0], values, None)
    image = image_writes(turck_model)[-1]
    assert image[2:4] == H("00aa") and image[2 + 64:2 + 66] == H("00bb")
    assert values == [H("aa"), H("bb")]
    turck_master.writeDigitalOutput([2, 0], [1, 0], None)
    assert image_writes(turck_model)[-1][0] == 0x02  # port 0 takes the first value, port 2 the second


def test_empty_value_list_writes_nothing(turck_master, turck_model):
    n = len(image_writes(turck_model))
    with pytest.raises(Tessaly.DriverException):
        turck_master.writeProcessData([1], [], None)
    assert len(image_writes(turck_model)) == n


def test_concurrent_merges_both_arrive(turck_master, turck_model, turck_peer):
    turck_master.writeDigitalOutput(0, 0, None)  # the image is cached now
    turck_peer.plan(Fault("late", delay=0.3))
    sent = len(turck_peer.requests)
    first = threading.Thread(target=turck_master.writeDigitalOutput, args=(0, 1, None), daemon=True)
    first.start()
    turck_peer.wait_requests(sent + 1)  # the first writer is in: its write waits for the late reply
    turck_master.writeDigitalOutput(1, 1, None)
    first.join(5)
    assert turck_model.pd_out_image[0] == 0x0A
    assert turck_master._outputCache[0] == 0x0A


def test_image_is_read_again_after_a_reconnect(turck_master, turck_model):
    turck_master.writeDigitalOutput(0, 1, None)
    turck_master.disconnect()
    turck_model.pd_out_image[0] = 0x20  # another client switched port 2's digital output on
    turck_master.connect()
    turck_master.writeDigitalOutput(1, 1, None)
    assert turck_model.pd_out_image[0] == 0x28


def test_a_write_after_the_master_restarted_does_not_switch_back_on_what_the_restart_cleared(
        turck_master, turck_model, turck_peer):
    # Merged into the image cached before the restart, the write switched port 0's output back on.
    turck_master.writeDigitalOutput(0, 1, None)
    assert turck_model.pd_out_image[0] == 0x02
    turck_model.pd_out_image = bytearray(2 + 32 * turck_model.ports)  # the restart clears the image
    turck_peer.drop_connections("eof")
    readable, _, _ = select.select([turck_master.sock], [], [], 5)
    assert readable
    turck_master.writeDigitalOutput(1, 1, None)
    assert turck_model.pd_out_image[0] == 0x08 and turck_peer.wait_connections(2) == 2
    assert turck_model.reads[-1] == (PD_OUT_IMAGE, 0)


def test_a_write_whose_own_send_renews_the_connection_ends(turck_master, turck_model, turck_peer):
    turck_master.writeDigitalOutput(0, 1, None)
    turck_peer.plan("reset")  # the image write's connection is reset: the next try goes on a new one
    assert turck_master.writeDigitalOutput(1, 1, None) == 0
    assert turck_model.pd_out_image[0] == 0x0A and turck_peer.wait_connections(2) == 2
    reads = len(turck_model.reads)
    turck_master.writeSioOutput(1, 1, None)  # the image written on the new connection is the base
    assert turck_model.pd_out_image[0] == 0x0E and len(turck_model.reads) == reads


def test_a_short_pd_out_image_fails_the_write_and_writes_nothing(turck_master, turck_model, monkeypatch):
    # Padded with zeros, the short image turned port 2's output 22 11 into 00 00 when written back.
    turck_model.pd_out_image[2 + 64:2 + 66] = H("2211")
    read = turck_model.read
    short = bytes(turck_model.pd_out_image[:2 + 64])
    monkeypatch.setattr(turck_model, "read", lambda g, port: short if g == PD_OUT_IMAGE else read(g, port))
    n = len(image_writes(turck_model))
    with pytest.raises(Tessaly.CommException, match="process data image too short"):
        turck_master.writeDigitalOutput(1, 1, None)
    assert len(image_writes(turck_model)) == n and turck_model.pd_out_image[2 + 64:2 + 66] == H("2211")


def test_written_process_data_is_read_back_port_by_port(turck_master, turck_model):
    turck_model.devices[3] = Device(pd_out_len=1)
    turck_master.writeProcessData([1, 3], [H("0102"), H("ff")], None)
    n = len(turck_model.reads)
    assert turck_master.getWriteProcessData(1, None) == bytearray(H("0102"))
    assert turck_master.getWriteProcessData([3, 1], None) == [bytearray(H("ff")), bytearray(H("0102"))]
    assert turck_model.reads[n:] == [(PD_OUT, 1), (PD_OUT, 3), (PD_OUT, 1)]  # never the image


def test_transfer_returns_what_was_read_before(turck_master, turck_model):
    turck_model.devices[1].pd_in = H("0102")
    assert turck_master.transferProcessData(1, H("ff"), None) == bytearray(H("0102"))
    assert turck_model.received_pd_out(1, 1) == H("ff")


def test_pins_of_port_4_and_up_cannot_be_written(turck_world, turck_base):
    from peers.tcp import at_fixed_port
    from peers.turck import TCP_PORT

    model = TurckModel(ports=8)
    peer = at_fixed_port(model.handle, TCP_PORT)
    master = turck_base.getMaster(peer.address, {"general": {"eventCheckPeriod": 0}}, connect=True)
    try:
        with pytest.raises(Tessaly.NotSupportedError):
            master.writeDigitalOutput(5, 1, None)
        assert image_writes(model) == []
        assert master.readSioInput(None, None)[4:] == [0, 0, 0, 0]
    finally:
        master.disconnect(None, True, True)
        peer.close()
