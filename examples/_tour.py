"""The walk every vendor example takes through one master, written once: every family offers the same
driver API, so only how its master is reached differs.

The walk: discover, connect, configure a port, read and write parameters (by name, through the device
description of the demo sensor), process data in and out, an event through a callback, data storage
(upload, download; where a master does not offer a step its driver refuses it, and the refusal is
shown), a short process-data stream recorded into a temporary file, disconnect. Each step prints short
lines: a 28-column title, then the value.

A family's example subclasses `Tour` and fills in its hooks: `start_peer` (the fake master in place of
hardware), `base_driver`, `target`, and what the fake device sends, receives and raises. Class
attributes name its ports and what its masters need.
"""
import argparse
import contextlib
import tempfile
import threading
import time
from pathlib import Path

import quorvel.varnix as varnix
from quorvel.base import Tessaly
from quorvel.base import _Corvane  # noqa: F401  (loads the driver list)
from quorvel.base import _CorvaneBase

Master = _CorvaneBase.IoddMasterDriver
EVENT_WAIT = 5.0


def show(title, value=""):
    print(f"{title:<28} {value}", flush=True)


def refused(title, call):
    """(result of `call`, False); or (None, True) after showing why the master refused it: a master that
    does not offer an operation says so with NotSupportedError."""
    try:
        return call(), False
    except Tessaly.NotSupportedError as e:
        show(title, f"refused: {e}")
        return None, True


class Tour:
    """One family's walk: its example fills in the hooks and the class attributes that differ."""

    DEVICE_PORT = 1  # the port with the demo sensor
    FREE_PORT = 2  # a port to configure
    PORT_MODES = (Master.Mode.SIO_INPUT, Master.Mode.INACTIVE)  # the free port's modes, in turn
    PARAMETER = "V_SwitchPoint"  # index 64 of the demo sensor
    VALUES = (300, 700)  # two values it takes
    MISSING_INDEX = 999  # an index the device does not have
    PROCESS_DATA_IN = bytes.fromhex("00100001")
    PROCESS_DATA_OUT = bytes.fromhex("1234")
    EVENT_CODE = 6145  # an event the demo sensor's description names
    STREAM_SAMPLE_MS = 20
    FLAVOURS = ()  # variants of the family's master the example can play (option --flavour)

    def __init__(self, flavour=None, stream_seconds=0.5):
        self.flavour = flavour or (self.FLAVOURS[0] if self.FLAVOURS else None)
        self.stream_seconds = stream_seconds

    # ------------------------------------------------------------------------------------ hooks

    def start_peer(self, stack):
        """Starts the fake master (closed with `stack`)."""
        raise NotImplementedError

    def base_driver(self):
        """The family's base driver, set to find the fake master."""
        raise NotImplementedError

    def target(self):
        """The master's address as discovery reports it."""
        raise NotImplementedError

    def discover(self, base):
        """The masters discovery finds."""
        return base.discover()

    def set_process_data_in(self, data):
        raise NotImplementedError

    def received_process_data(self):
        raise NotImplementedError

    def trigger_event(self, code):
        raise NotImplementedError

    def data_storage_config(self, device):
        """What the family's masters need beside the data-storage setting of a port."""
        return {}

    def after_upload(self, device):
        """Called once the master has uploaded the device's parameters."""

    def events_offered(self, caller):
        """False after showing how the family's masters refuse events."""
        return True

    # ------------------------------------------------------------------------------------ the walk

    def run(self):
        caller = varnix.Varnix(varnix.DEMO_IODD, logLevel=1).register()
        with contextlib.ExitStack() as stack:
            stack.callback(caller.unregister)
            self.start_peer(stack)
            base = self.base_driver()
            stack.callback(lambda: base.isValid() and base.close())
            master = self.connect(base)
            stack.callback(lambda: master.connected() and master.disconnect(None, True))
            self.port_configuration(master)
            device = self.connect_device(caller, master)
            stack.callback(lambda: caller.connected and caller.disconnect())
            self.parameters(caller)
            self.process_data(device)
            self.events(caller)
            self.data_storage(caller, master)
            self.stream(caller, master)
            self.disconnect(caller, master, base)

    def connect(self, base):
        bridges = self.discover(base)
        for bridge in bridges:
            show("discovered", f"{bridge.address}: {bridge.vendor} {bridge.productName}")
        found = [b for b in bridges if b.address == self.target()]
        if not found:
            raise RuntimeError(f"discovery did not find the master at {self.target()}")
        bridge = found[0]
        registry = _CorvaneBase.IoddBaseDriver.commonDrivers
        if registry.checkMasterDriver(bridge.address):  # a serial port keeps the master driver discovery made
            master = registry.getMasterDriver(bridge.address)
            master.connect()
        else:
            master = base.getMaster(bridge, connect=True)
        info = master.getMasterInfo()
        name = info.get("Product Name") or f"serial number {info.get('Serial Number')}"
        show("master", f"{name}, {master.numPorts} ports ({master.driverName()})")
        return master

    def port_configuration(self, master):
        port = self.FREE_PORT
        for mode in self.PORT_MODES:
            _, no = refused(f"set port {port} to {mode.name}", lambda: master.setPortConfig(port, mode))
            show(f"port {port} mode", master.getPortMode(port))
            if no:
                return

    def connect_device(self, caller, master):
        """The device driver of the demo sensor's port, connected by the caller object."""
        caller.connect(master, self.DEVICE_PORT)
        found = caller.getConnectedDevice()
        show(f"device on port {self.DEVICE_PORT}", f"vendor {found.vendorId}, device {found.deviceId} ({found.driver})")
        return _CorvaneBase.IoddBaseDriver.commonDrivers.getPortDriver(master.address, self.DEVICE_PORT)

    def parameters(self, caller):
        show("switch point", caller.read(self.PARAMETER))
        result = caller.write(self.PARAMETER, self.VALUES[0])
        show("write switch point", f"{self.VALUES[0]}, result {result}")
        show("switch point after write", caller.read(self.PARAMETER))
        try:
            value = caller.read(self.MISSING_INDEX)
        except Tessaly.IOLinkException as e:
            value = f"IO-Link error 0x{e.code:04X}"  # the device's answer: index not available
        show(f"read index {self.MISSING_INDEX}", value)

    def process_data(self, device):
        self.set_process_data_in(self.PROCESS_DATA_IN)
        show("process data in", bytes(device.readProcessData()).hex())
        device.writeProcessData(self.PROCESS_DATA_OUT)
        show("process data out", bytes(self.received_process_data()).hex())

    def events(self, caller):
        if not self.events_offered(caller):
            return
        arrived = threading.Event()
        seen = []

        def on_event(event):
            if event.code == self.EVENT_CODE:  # a port may report events of its own first
                seen.append(event)
                arrived.set()

        caller.setEventCallback(on_event)
        try:
            self.trigger_event(self.EVENT_CODE)
            if not arrived.wait(EVENT_WAIT):
                raise RuntimeError(f"event {self.EVENT_CODE} did not arrive within {EVENT_WAIT} s")
        finally:
            caller.setEventCallback(None)
        event = seen[0]
        show("event received", f"{event.name} (0x{event.code:04X}, {event.type}, {event.mode})")

    def data_storage(self, caller, master):
        port = self.DEVICE_PORT
        kept, changed = self.VALUES
        caller.write(self.PARAMETER, kept)
        device = caller.getConnectedDevice()

        def upload():
            master.setPortConfig(port, Master.Mode.OPERATE, dsCfg=Master.DataStorageCfg.UPLOAD_DOWNLOAD,
                                 **self.data_storage_config(device))
            master.dataStorageCommand(port, Master.DataStorageCmd.UPLOAD)

        _, no = refused("data storage upload", upload)
        if no:
            return
        self.after_upload(device)
        content, no = refused("data storage content", lambda: master.getDataStorage(port))
        if not no:
            vendorId, deviceId, _, indexList, *_ = content
            indexes = ", ".join(f"{index}.{subIdx}" for index, subIdx in indexList)
            show("data storage uploaded", f"vendor {vendorId}, device {deviceId}, parameters {indexes}")
        caller.write(self.PARAMETER, changed)
        show("switch point changed", caller.read(self.PARAMETER))
        _, no = refused("data storage download",
                        lambda: master.dataStorageCommand(port, Master.DataStorageCmd.DOWNLOAD))
        show("switch point (no download)" if no else "switch point after download", caller.read(self.PARAMETER))

    def stream(self, caller, master):
        port, sample = self.DEVICE_PORT, self.STREAM_SAMPLE_MS
        self.set_process_data_in(self.PROCESS_DATA_IN)
        with tempfile.TemporaryDirectory() as folder:
            record = Path(folder) / "stream.tsv"
            master.streamProcessDataStart(port, filename=str(record), sampleTimeMs=sample, iodd=caller,
                                          format="%H:%M:%S.%f")
            try:
                time.sleep(self.stream_seconds)
            finally:
                master.streamProcessDataStop(port)
            rows = record.read_text().splitlines()
        show("stream recorded", f"{len(rows) - 1} samples at {sample} ms")
        show("stream columns", rows[0].replace("\t", " | "))
        show("stream last sample", rows[-1].replace("\t", " | "))

    def disconnect(self, caller, master, base):
        caller.disconnect()
        if master.connected():  # a one-port master may go with its device
            master.disconnect()
        show("master connected", master.connected())
        base.close()
        show("base driver open", base.isValid())


def main(tour_class, doc):
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--stream-seconds", type=float, default=0.5)
    if tour_class.FLAVOURS:
        parser.add_argument("--flavour", choices=tour_class.FLAVOURS, default=tour_class.FLAVOURS[0])
    args = parser.parse_args()
    tour_class(getattr(args, "flavour", None), args.stream_seconds).run()
