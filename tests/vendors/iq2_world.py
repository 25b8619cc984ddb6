"""Names the IQ2 tests share: the loopback interface, the master options without port activation and
event timer, and views of the requests the fake master received (the fixtures are in conftest.py)."""
from quorvel.base import _CorvaneBase as fw
from stream_load import readers_beside_a_stream

MD = fw.IoddMasterDriver
LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}
QUIET = {"general": {"activatePorts": "off", "eventCheckPeriod": 0}}


def wire(model, command=None):
    """The data of the requests the model received (all, or of one command)."""
    return [data for _, cmd, data in model.requests if command is None or cmd == command]


def commands(model):
    return [cmd for _, cmd, _ in model.requests]


def two_readers_beside_a_stream(master, device):
    """Streams the port from the library's timer every 20 ms while two threads read a parameter of their
    own (indices 100 and 101 of `device`), at least 10 times each (readers_beside_a_stream); returns the
    stream's table."""
    values = {100: b"first", 101: b"second"}
    for index, value in values.items():
        device.params[(index, 0)] = value
    return readers_beside_a_stream(master, 0, values, 10, 20)
