"""Turck multi-data collections (one PD-in image read, one PD-out image write) and the devices'
identification texts."""
import pytest
from peers.turck import Device

from peers.turck import PD_IN_IMAGE, PD_OUT_IMAGE
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

F = fw.MultiDataFunc
H = bytes.fromhex
# Direct parameter page 1 of a device with 2 bytes PD in.
PAGE1 = {(0, 0): bytes([0, 0x20, 0x20, 0x11, 0x11, 0x81, 0x81, 0x01, 0x3D, 0, 1, 2, 0, 0, 0, 0])}


class FakeDevice:
    """The caller's object of one device: its port and its process-data conversions."""

    def __init__(self, address, port):
        self.port = (address, port)
        self.selected = False

    def _readProcessData(self, data):
        return ("converted", data)

    def getProcessDataSelection(self):
        return self.selected

    def selectProcessData(self):
        self.selected = True

    def _parseProcessDataOut(self, value):
        return bytes([value])


def prepare(master, *items):
    coll, glob = [], None
    for func, *args in items:
        prepared, glob = master.prepareMultiData(func, glob, *args)
        coll.append([func, prepared, *args])
    return coll, glob


def test_read_collection_from_one_image(turck_master, turck_model):
    turck_model.devices[0] = Device(pd_in=H("0000"), params=dict(PAGE1))
    turck_model.devices[2] = Device(pd_in=H("2222"), params=dict(PAGE1))
    turck_model.pd_in_image_pins = 0x08
    coll, glob = prepare(turck_master, (F.READ_PROCESS_DATA, [0, 2]), (F.READ_DIGITAL_INPUT, [1]))
    assert glob[1] == set()
    reads = len(turck_model.reads)
    result = turck_master.readMultiData(coll, glob)
    assert turck_model.reads[reads:] == [(PD_IN_IMAGE, 0)]
    assert result == {"processData": [bytearray(H("0000")), bytearray(H("2222"))], "digitalInput": [1]}


def test_read_selection_normalised_and_device_entries(turck_master, turck_model):
    turck_model.devices[1].pd_in = H("1111")
    turck_model.devices[1].params.update(PAGE1)
    dev = FakeDevice(turck_master.address, 1)
    coll, glob = prepare(turck_master, (F.READ_PROCESS_DATA, 1), (F.READ_PROCESS_DATA | F.DEVICE, dev),
                         (F.READ_PROCESS_DATA | F.DEVICE | F.RAW, dev))
    result = turck_master.readMultiData(coll, glob)["processData"]
    assert result[0] == [bytearray(H("1111"))]
    assert result[1] == ("converted", [bytearray(H("1111"))])
    assert result[2] == [bytearray(H("1111"))]


def test_write_collection_pairs_values_with_their_entries(turck_master, turck_model):
    """The values are given in collection order, one per port of the entries: each reaches the port its
    entry names (handed out in ascending port order, port 0 took the value given for port 3 and port 3
    the device's)."""
    dev = FakeDevice(turck_master.address, 0)
    coll, glob = prepare(turck_master, (F.WRITE_PROCESS_DATA, [3]), (F.WRITE_PROCESS_DATA | F.DEVICE, dev),
                         (F.WRITE_DIGITAL_OUTPUT, [1]))
    values = [H("33"), 0x44]
    writes = len(turck_model.writes)
    result = turck_master.writeMultiData(coll, glob, {"processData": values, "digitalOutput": [1]}, None)
    assert result == {"processData": [0, 0], "digitalOutput": 0}
    assert [w[0] for w in turck_model.writes[writes:]] == [PD_OUT_IMAGE]
    assert turck_model.received_pd_out(3, 1) == H("33") and turck_model.received_pd_out(0, 1) == H("44")
    assert turck_model.pd_out_image[0] == 0x08 and dev.selected
    assert values == [H("33"), H("44")]  # the caller's list carries the device's converted value


def test_values_given_as_a_tuple_are_converted_in_a_copy(turck_master, turck_model):
    # Converted in place, the device's value could not be put into a tuple (TypeError).
    dev = FakeDevice(turck_master.address, 2)
    coll, glob = prepare(turck_master, (F.WRITE_PROCESS_DATA | F.DEVICE, dev))
    values = (0x55,)
    assert turck_master.writeMultiData(coll, glob, {"processData": values}, None) == {"processData": 0}
    assert turck_model.received_pd_out(2, 1) == H("55") and values == (0x55,)


def test_written_ports_come_from_the_global_collection(turck_master, turck_model):
    turck_master.writeDigitalOutput(0, 0, None)  # the cached image's header is 0x00
    _, glob = prepare(turck_master, (F.WRITE_DIGITAL_OUTPUT, [1]), (F.WRITE_PROCESS_DATA, [2]))
    assert turck_master.writeMultiData([], glob, {"digitalOutput": [1], "processData": [H("aa")]}, None) == {}
    assert turck_model.pd_out_image[0] == 0x08
    assert turck_model.received_pd_out(2, 1) == H("aa")


def test_refused_and_unserved_functions(turck_master, turck_model):
    for func in (F.READ, F.MASTER):
        with pytest.raises(Tessaly.DriverException, match="^Function not supported for multi data by this master$"):
            turck_master.prepareMultiData(func, None, [0])
    coll, glob = prepare(turck_master, (F.PROCESS_DATA, [0]))
    with pytest.raises(Tessaly.NotImplementedYet, match="^Not implemented yet$"):
        turck_master.readMultiData(coll, glob)
    coll, glob = prepare(turck_master, (F.READ_PROCESS_DATA, [0]))
    writes = len(turck_model.writes)
    with pytest.raises(Tessaly.NotImplementedYet):
        turck_master.writeMultiData(coll, glob, {}, None)
    assert len(turck_model.writes) == writes


def test_device_info(turck_master, turck_model, caller):
    turck_model.devices[1].params.update({(16, 0): b"Acme\x00", (18, 0): b"Sen\x00sor", (20, 0): b"\xff\xfe"})
    info = turck_master.getDeviceInfo(1, [16, 18, 20])
    names = [fw.IoddMasterDriver.getIdentName(i, caller._getIndexVar(i)) for i in (16, 18, 20)]
    assert info == {names[0]: "Acme", names[1]: "Sensor", names[2]: None}
    assert turck_master.getDeviceInfo([1], 16) == [{names[0]: "Acme"}]
    assert turck_master.getDeviceInfo(0, 16) == {}  # no device: nothing read gives data
    turck_model.port_data[6 + 32] = 0x04  # port 2 in SIO mode
    n = len(turck_model.writes)
    assert turck_master.getDeviceInfo(2) == {} and len(turck_model.writes) == n
    with pytest.raises(Tessaly.DriverException, match="Port 7 does not exist"):
        turck_master.getDeviceInfo(7)
