"""The shared conformance flow run against the fake JSON REST master: found by the subnet scan at its
loopback address, connected through the REST base driver, the demo sensor on DEVICE_PORT."""
import pytest
import urllib3
from peers.conformance import LinkedMasterConformance, closing
from peers.faults import FaultPlan
from peers.rest import Device, Port, RestMaster

from quorvel.base import Tessaly
from quorvel.base import _Corvane as V
from quorvel.base import _CorvaneBase as fw

MD = fw.IoddMasterDriver

# Page 1 of the demo sensor: vendor 65000, device 54017, 4 bytes in, 2 bytes out, 2.3 ms cycle.
DEMO_PAGE1 = bytes([0x00, 0x17, 0x0A, 0x01, 0x11, 0x83, 0x81, 0xFD, 0xE8, 0x00, 0xD3, 0x01, 0x00, 0x00, 0x00, 0x00])


class TestRestConformance(LinkedMasterConformance):
    MAC = "00:02:72:11:22:33"
    VENDOR = None
    KEPT_MASTER = (Tessaly.DriverException, '^REST-IP master already active for "{target}"$')
    TIMEOUT = 2.0  # the base driver's HTTP time-out of 0.5 s, raised by the device to its minimum
    TIMEOUT_ERROR = urllib3.exceptions.MaxRetryError  # what a silent REST master's request raises
    ANSWER_FAULTS = ("duplicate", "split")  # a copy is an unasked answer on the kept-alive connection

    @pytest.fixture
    def peer(self):
        made = RestMaster(ports=4, mac=self.MAC, vendor=self.VENDOR)
        made.ports[self.DEVICE_PORT] = Port("IOLINK_AUTOSTART", device=Device(
            vendor_id=65000, device_id=54017, parameters={(0, 0): DEMO_PAGE1, (64, 0): b"\x00\x01", (65, 0): b"\x01", (66, 0): b"\x01"},
            pd_in=self.PROCESS_DATA_IN))
        made.http.fault = FaultPlan(applies=lambda request: "/parameters/" in request.path)
        yield made
        made.close()
        assert not made.undefined, f"requests the published API does not define: {made.undefined}"

    @pytest.fixture
    def conformance_base(self, peer, caller, monkeypatch):
        base = V.RestIpBaseDriver(options={"timeout": 0.5})
        # The scan asks the fake at its loopback address with its own port; the second entry, which no
        # master answers, makes discover() report a list.
        base._addresses = [peer.address, "127.0.0.2:9"]
        checked = base.isIpAddress
        monkeypatch.setattr(base, "isIpAddress", lambda address: address == peer.address or checked(address))
        yield from closing(base)

    def target(self, base):
        return base._addresses[0]

    def attach_device(self, master, caller, base):
        # The fake master always has the device; the caller builds its device driver on this master.
        caller.connect(master, self.DEVICE_PORT)
        caller.disconnect()
        return self._peer.ports[self.DEVICE_PORT].device

    @pytest.fixture(autouse=True)
    def keep_peer(self, peer):
        self._peer = peer

    def plan_faults(self, *faults):
        self._peer.http.fault.plan(*faults)

    def unasked_frame(self):
        return None  # HTTP: answers only

    def lose_link(self, peer_device):
        self._peer.close()

    def set_process_data_in(self, peer_device, data):
        peer_device.pd_in = data

    def received_process_data(self, peer_device):
        return peer_device.pd_out

    def trigger_event(self, peer_device, code):
        self._peer.add_event(self.DEVICE_PORT, code, device=True)

    def test_port_configuration(self, master):
        """Data storage on a REST master needs a type check; without one the driver refuses the combination."""
        port = self.FREE_PORT
        # The free port has no device: one check for one is enough, not the 21 reads (7 s) of the default.
        master._checkDevSetPortRepeats = 1
        master.setPortConfig(port, MD.Mode.INACTIVE)
        assert master.getPortMode(port) == MD.Mode.INACTIVE
        with pytest.raises(Tessaly.NotSupportedError, match="does not support the given combination of DS config"):
            master.setPortConfig(port, MD.Mode.OPERATE, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD)
        master.setPortConfig(port, MD.Mode.OPERATE, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD,
                             inspLevel=MD.InspectionLevel.COMPATIBLE, vid=65000, did=54017)
        assert self._peer.ports[port].config["validationAndBackup"] == "TYPE_COMPATIBLE_DEVICE_V1.1_BACKUP_AND_RESTORE"
        assert master.getPortMode(port) == MD.Mode.OPERATE

    def test_data_storage(self, master, attached):
        """A REST master uploads through the device's command and refuses a download, as its driver says."""
        device, _ = attached
        port = self.DEVICE_PORT
        index, subIdx = self.PARAMETER
        kept, changed = self.WRITE_VALUES
        device.write(index, subIdx, kept)
        master.dataStorageCommand(port, MD.DataStorageCmd.UPLOAD)
        assert self._peer.ports[port].device.written[-1] == (2, 0, b"\x05")
        content = (index).to_bytes(2, "little") + bytes([subIdx, len(kept)]) + kept
        self._peer.ports[port].datastorage = self._peer.datastorage_of(device.vendorId, device.deviceId, content)
        vendorId, deviceId, checksum, indexList, *_ = master.getDataStorage(port)
        assert (vendorId, deviceId) == (device.vendorId, device.deviceId)
        assert (index, subIdx) in [tuple(entry) for entry in indexList]
        device.write(index, subIdx, changed)
        with pytest.raises(Tessaly.NotSupportedError, match="^Data Storage command not supported by REST masters$"):
            master.dataStorageCommand(port, MD.DataStorageCmd.DOWNLOAD)


class TestBalluffRestConformance(TestRestConformance):
    """The same flow on a master that the driver takes for a Balluff one."""
    MAC = "00:19:31:aa:bb:cc"
    VENDOR = "balluff"

    def test_commands_flavour(self, master):
        assert type(master.commands) is V.RestMasterDriver.BalluffRestMasterCommands


class TestSickRestConformance(TestRestConformance):
    """The same flow on a master that the driver takes for a SICK one."""
    MAC = "00:06:77:aa:bb:cc"
    VENDOR = "sick"

    def test_commands_flavour(self, master):
        assert type(master.commands) is V.RestMasterDriver.SickRestMasterCommands
