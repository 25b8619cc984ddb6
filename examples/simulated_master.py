"""A simulated IO-Link master with a simulated device, end to end, without hardware.

Finds the simulated master by discovery, connects it, plugs the demo sensor into a port and connects
it, reads identification and parameters, writes a parameter by name, exchanges process data, receives
an event through a callback, uploads and downloads data storage, streams process data into a
recording file and prints the statistics.

    python examples/simulated_master.py [--stream-seconds S] [--record FILE]
"""
import argparse
import json
import os
import tempfile
import threading
import time
from pathlib import Path

import quorvel.varnix as varnix
from quorvel.base import _Corvane  # noqa: F401  (loads the driver list and the global statistics)
from quorvel.base import _CorvaneBase, _Mirelo

DEMO_IODD = Path(varnix.__file__).parent / "data" / "demo_sensor.xml"
PORT = 0
Master = _CorvaneBase.IoddMasterDriver
Device = _CorvaneBase.Corvane


def show(title, value=""):
    print(f"{title:<28} {value}")


def parameters(caller):
    show("switch point (index 64)", caller.read("V_SwitchPoint"))
    caller.write("V_SwitchPoint", 300)
    show("switch point after write", caller.read("V_SwitchPoint"))
    show("location", caller.read("V_Location"))


def process_data(caller, sim):
    sim.core.setReadProcessData([b"\x00\x10\x00\x01", b"\x00\x20\x00\x01"])
    show("process data in", [bytes(sim.readProcessData()).hex() for _ in range(2)])
    sim.writeProcessData(b"\x12\x34")
    show("process data out", bytes(sim.getWriteProcessData()).hex())


def events(caller, sim):
    received = threading.Event()
    seen = []

    def on_event(event):
        if event.code == 6144:  # the port events of plugging in come first
            seen.append(event)
            received.set()

    caller.setEventCallback(on_event)
    sim.triggerEvent(6144, Device.EventType.WARNING, Device.EventMode.APPEARED, Device.EventSource.DEVICE)
    if not received.wait(5):
        raise RuntimeError("no event arrived within 5 s")
    caller.setEventCallback(None)
    event = seen[0]
    show("event received", f"{event.name} (0x{event.code:04X}, {event.type}, {event.mode})")


def data_storage(caller, master):
    master.setPortConfig(PORT, dsCfg=Master.DataStorageCfg.UPLOAD_DOWNLOAD)
    master.dataStorageCommand(PORT, Master.DataStorageCmd.UPLOAD)
    vendorId, deviceId, checksum, indexList, data, ds0 = master.getDataStorage(PORT)
    show("data storage uploaded", f"{len(indexList)} parameters, checksum 0x{checksum:08X}")
    caller.write("V_SwitchPoint", 700)
    master.dataStorageCommand(PORT, Master.DataStorageCmd.DOWNLOAD)
    show("after download", f"switch point {caller.read('V_SwitchPoint')}")


def stream(caller, master, seconds, record):
    master.streamProcessDataStart(PORT, filename=str(record), sampleTimeMs=10, timedSampling=True, iodd=caller)
    time.sleep(seconds)
    master.streamProcessDataStop(PORT)
    rows = record.read_text().splitlines()
    show("stream recorded", f"{len(rows) - 1} samples at 10 ms into {record.name}")
    show("  header", rows[0].replace("\t", " | "))


def print_statistics(stat):
    measures = json.loads(repr(stat))["DeviceStatistics"]
    print("device statistics:")
    for name, value in measures.items():
        if isinstance(value, dict) and value.get("count"):
            spread = f"min {value['min']}, max {value['max']}" + (f", mean {value['mean']}" if "mean" in value else "")
            print(f"  {name:<26} {value['count']:>5} x  {spread}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stream-seconds", type=float, default=2.0)
    parser.add_argument("--record", type=Path, default=None, help="recording file (default: a temporary file)")
    args = parser.parse_args()

    caller = varnix.Varnix(str(DEMO_IODD), logLevel=1).register()
    base = _Mirelo.SimBaseDriver()
    try:
        bridge = base.discover()[0]
        show("discovered", f"{bridge.address}: {bridge.vendor} {bridge.productName}")
        master = base.getMaster(bridge, connect=True)
        show("master", f"{master.getMasterInfo()['Product Name']}, {master.numPorts} ports")

        sim = caller.createSimDevice(master, PORT, base)
        caller.connect()
        info = sim.getDeviceInfo()
        show("device on port 0", f"{info['vendorName']} {info['productName']} ({info['productId']})")

        parameters(caller)
        process_data(caller, sim)
        events(caller, sim)
        data_storage(caller, master)
        record = args.record or Path(tempfile.mkdtemp()) / "stream.tsv"
        stream(caller, master, args.stream_seconds, record)
        if args.record is None:
            os.remove(record)
            os.rmdir(record.parent)

        print_statistics(sim.stat)
        caller.disconnect()
        master.disconnect(None, True)
    finally:
        base.close()
        caller.unregister()


if __name__ == "__main__":
    main()
