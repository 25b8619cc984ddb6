"""The shared conformance flow against an ifm USB master: the ifm master model on a pseudo-terminal,
with the demo sensor on port 1 (its page 1, parameters, process data and events)."""
import json

import pytest
import serial
import serial.tools.list_ports

from peers.conformance import LinkedMasterConformance, closing
from peers.ifm import IfmUsbPeer
from peers.ifm_model import IfmModel
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

MD = fw.IoddMasterDriver


def demoDevice(model, port):
    """The demo sensor (vendor 65000, device 54017) on `port`: page 1, parameters, 4 bytes of PD-in."""
    page1 = bytearray(model.params[(port, 0, 0)])
    page1[5], page1[6] = 0x83, 0x81  # 4 bytes in, 2 bytes out
    page1[7:9] = (65000).to_bytes(2, "big")
    page1[9:12] = (54017).to_bytes(3, "big")
    model.params[(port, 0, 0)] = bytes(page1)
    model.params[(port, 64, 0)] = (100).to_bytes(2, "big")
    model.params[(port, 65, 0)] = b"\x07\x08\x09"
    model.params[(port, 66, 0)] = b"\x01"  # process-data layout: full


class TestIfmUsbConformance(LinkedMasterConformance):
    KEPT_MASTER = (Tessaly.CouldNotOpenMasterException, '^ifm-USB master already active for "{target}"$')
    MASTER_OPTIONS = {"timeout": 0.3, "receiveRetries": 1}
    TIMEOUT, RETRIES = 0.3, 0
    TIMEOUT_ERROR = serial.SerialTimeoutException
    CONNECTION_ERRORS = (serial.SerialException,)
    # a body shorter than its length is the reply, which the codec cannot read
    TRUNCATED_ANSWER_ERRORS = (json.JSONDecodeError,)

    @pytest.fixture
    def conformance_base(self, monkeypatch):
        model = IfmModel(numPorts=4)
        demoDevice(model, self.DEVICE_PORT)
        self.peer = IfmUsbPeer(model)
        monkeypatch.setattr(serial.tools.list_ports, "comports", lambda *a, **k: [self.peer.listed()])
        monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", Tessaly.CommonDriverManager())
        monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", Tessaly.Statistics(corvane.driverlist))
        yield from closing(corvane.IfmUsbSerialBaseDriver())
        self.peer.close()

    def target(self, base):
        return self.peer.device

    def peer_device(self):
        return self.peer.model

    def set_process_data_in(self, model, data):
        model.values[f"/iolinkmaster/port[{self.DEVICE_PORT + 1}]/iolinkdevice/pdin"] = data.hex()

    def received_process_data(self, model):
        return bytes.fromhex(model.values[f"/iolinkmaster/port[{self.DEVICE_PORT + 1}]/iolinkdevice/pdout"])

    def trigger_event(self, model, code):
        raw = bytes([0x04, 0xC0, 0x20, 0x00, 0x00]) + code.to_bytes(2, "little")  # a device warning appears
        model.values[f"/iolinkmaster/port[{self.DEVICE_PORT + 1}]/iolinkdevice/iolinkevent"] = raw.hex()

    def plan_faults(self, *faults):
        self.peer.faults.extend(faults)

    def unasked_frame(self):
        return None  # an ifm USB master answers requests only

    def lose_link(self, model):
        self.peer.unplug()

    def test_port_configuration(self, master):
        """Data storage on an ifm port needs a validated device: without an inspection level the master
        refuses the setting as the driver documents; with one it takes it."""
        port = self.FREE_PORT
        master.setPortConfig(port, MD.Mode.INACTIVE)
        assert master.getPortMode(port) == MD.Mode.INACTIVE
        with pytest.raises(Tessaly.NotSupportedError, match="does not support the given combination"):
            master.setPortConfig(port, MD.Mode.OPERATE, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD)
        master.setPortConfig(port, MD.Mode.OPERATE, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD,
                             inspLevel=MD.InspectionLevel.COMPATIBLE, vid=65000, did=54017)
        config = master.getPortConfig(port)
        assert (config["modeCQ"], config["DS"], config["vid"]) == (MD.Mode.OPERATE, MD.DataStorageCfg.UPLOAD_DOWNLOAD,
                                                                   65000)
        assert master.getPortMode(port) == MD.Mode.OPERATE

    def test_data_storage(self, master, attached):
        """ifm masters upload through the device's system command and hold the image; a download or a
        clear of the buffer is refused as the driver documents."""
        device, _ = attached
        port = self.DEVICE_PORT
        index, subIdx = self.PARAMETER
        kept, changed = self.WRITE_VALUES
        device.write(index, subIdx, kept)
        master.setPortConfig(port, MD.Mode.OPERATE, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD,
                             inspLevel=MD.InspectionLevel.COMPATIBLE, vid=device.vendorId, did=device.deviceId)
        master.dataStorageCommand(port, MD.DataStorageCmd.UPLOAD)
        vendorId, deviceId, checksum, indexList, dsdata, _ = master.getDataStorage(port)
        assert (vendorId, deviceId) == (device.vendorId, device.deviceId)
        assert (index, subIdx) in [tuple(entry) for entry in indexList] and dsdata[index][subIdx] == kept
        device.write(index, subIdx, changed)
        for cmd in (MD.DataStorageCmd.DOWNLOAD, MD.DataStorageCmd.CLEAR):
            with pytest.raises(Tessaly.NotSupportedError, match="Data Storage command not supported by ifm masters"):
                master.dataStorageCommand(port, cmd)
        assert bytes(device.read(index, subIdx)) == changed
