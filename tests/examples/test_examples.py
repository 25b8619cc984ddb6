"""Each vendor example runs end to end against the fake master it starts itself: it exits 0 within its
time limit with nothing on standard error, leaves no thread running, and prints what the walk did,
checked here line by line."""
import pathlib

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"
TIME_LIMIT = 60

# The example runs as a script would, then reports the threads still running once each had a bounded
# time to end (a loaded machine may be slow to run a timer's last period).
RUNNER = """
import runpy, sys, threading, time
sys.path.insert(0, {folder!r})
sys.argv = [{path!r}, *{args!r}]
runpy.run_path({path!r}, run_name="__main__")
deadline = time.monotonic() + 10
for thread in threading.enumerate():
    if thread is not threading.main_thread():
        thread.join(max(0.0, deadline - time.monotonic()))
print(f"{{'threads left':<28}}", sorted(t.name for t in threading.enumerate() if t is not threading.main_thread()))
"""

# What every example shows: the walk's values round trip through the driver and the fake master.
COMMON = {
    "device on port {port}": "vendor 65000, device 54017 ({driver})",
    "write switch point": "300, result 0",
    "switch point after write": "300",
    "read index 999": "IO-Link error 0x8011",
    "process data in": "00100001",
    "process data out": "1234",
    "master connected": "False",
    "base driver open": "False",
    "threads left": "[]",
}
EVENT = {"event received": "Probe lost (0x1801, WARNING, APPEARED)"}
DOWNLOADED = {"switch point changed": "700", "switch point after download": "300"}
SIO_THEN_INACTIVE = {"port 2 mode": ["SIO_INPUT", "INACTIVE"]}


def refused_download(family):
    return {"data storage download": f"refused: Data Storage command not supported by {family} masters",
            "switch point (no download)": "700"}


CASES = [
    ("rir_ip.py", [], 1, "RIR-IP", {**SIO_THEN_INACTIVE, "event received": "Probe lost (0x1801, ERROR, APPEARED)",
                                   **DOWNLOADED}),
    ("rir_ip.py", ["--flavour", "balluff"], 1, "Balluff", {
        "master": "BNI IOL-302, 4 ports (Balluff)", "event received": "Probe lost (0x1801, ERROR, APPEARED)",
        **DOWNLOADED}),
    ("rir_usb.py", [], 1, "RIR-USB", {**SIO_THEN_INACTIVE, **EVENT, **DOWNLOADED}),
    ("rest.py", [], 1, "REST-IP", {**SIO_THEN_INACTIVE, "master commands": "RestMasterCommands", **EVENT,
                                   "data storage uploaded": "vendor 65000, device 54017, parameters 64.0",
                                   **refused_download("REST")}),
    ("rest.py", ["--flavour", "balluff"], 1, "REST-IP", {"master commands": "BalluffRestMasterCommands",
                                                         **refused_download("REST")}),
    ("rest.py", ["--flavour", "sick"], 1, "REST-IP", {"master commands": "SickRestMasterCommands",
                                                      **refused_download("REST")}),
    ("ifm_usb.py", [], 1, "ifm-USB", {**SIO_THEN_INACTIVE, **EVENT,
                                      "data storage uploaded": "vendor 65000, device 54017, parameters 64.0, 66.0",
                                      **refused_download("ifm")}),
    ("ifm_ip.py", [], 1, "ifm-IP", {**SIO_THEN_INACTIVE, **EVENT,
                                    "data storage uploaded": "vendor 65000, device 54017, parameters 64.0, 66.0",
                                    **refused_download("ifm")}),
    ("turck.py", [], 1, "Turck-IP", {
        "port 2 mode": ["SIO_INPUT", "SIO_INPUT"],
        "set port 2 to INACTIVE": "refused: Turck only supports OPERATE, SIO_INPUT and SIO_PARAM_INPUT for pin 4 mode",
        **EVENT, "data storage upload": "refused: Not supported by this master"}),
    ("iq2.py", [], 0, "IQ2-IP", {"port 0 mode": ["INACTIVE", "OPERATE"], **EVENT,
                                 "data storage content": "refused: Not supported by this master",
                                 **refused_download("Iq2")}),
    ("iq2.py", ["--flavour", "usb"], 0, "IQ2-USB", {"master": "serial number A1234, 1 ports (IQ2-USB)",
                                                    "data storage content": "refused: Not supported by this master"}),
    ("vivod_ip.py", [], 0, "viVod-IP", {
        "set port 0 to SIO_INPUT": "refused: Not supported by this master", "port 0 mode": "OPERATE",
        "read event": "refused: NotImplementedYet: Not implemented yet",
        "data storage upload": "refused: Not supported by this master"}),
    ("vivod_ble.py", [], 0, "viVod-BLE", {
        "set port 0 to SIO_INPUT": "refused: Not supported by this master", "port 0 mode": "OPERATE",
        "awaited on the loop": "process data 00100001, index 64 012c",
        "read event": "refused: NotImplementedYet: Not implemented yet",
        "data storage upload": "refused: Not supported by this master"}),
]


def printed(out):
    """title -> the values printed under it, in order (the examples print a 28-column title, then the value)."""
    lines = {}
    for line in out.splitlines():
        lines.setdefault(line[:28].strip(), []).append(line[28:].strip())
    return lines


@pytest.mark.parametrize("name, args, port, driver, expected", CASES,
                         ids=[" ".join([name[:-3], *args[1:]]) for name, args, *_ in CASES])
def test_example_walks_its_fake_master(pyrun, name, args, port, driver, expected):
    path = str(EXAMPLES / name)
    run = pyrun(RUNNER.format(folder=str(EXAMPLES), path=path, args=args), check=False, timeout=TIME_LIMIT)
    assert run.returncode == 0, run.stderr
    assert run.stderr == "", run.stderr  # a failure in a driver thread shows only here
    lines = printed(run.stdout)
    wanted = {title.format(port=port): value.format(driver=driver) for title, value in COMMON.items()}
    wanted.update(expected)
    for title, value in wanted.items():
        assert lines.get(title) == (value if isinstance(value, list) else [value]), (title, run.stdout)
    assert lines["master"][0].endswith(f"({driver})")
    assert lines["discovered"], run.stdout
    samples, _, period = lines["stream recorded"][0].partition(" samples at ")
    assert int(samples) >= 5 and period == "20 ms", run.stdout
    assert lines["stream columns"] == ["time | Temperature (IntegerT) | Status (UIntegerT) | Switch (BooleanT)"]
    # the last sample decodes the process data the fake device sends: 0x0010 and the switch bit
    assert lines["stream last sample"][0].split(" | ")[1:] == ["16", "0", "True"], run.stdout
