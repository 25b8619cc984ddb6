"""Names the IQ2 tests share: the loopback interface, the master options without port activation and
event timer, and views of the requests the fake master received (the fixtures are in conftest.py)."""
from quorvel.base import _CorvaneBase as fw

MD = fw.IoddMasterDriver
LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}
QUIET = {"general": {"activatePorts": "off", "eventCheckPeriod": 0}}


def wire(model, command=None):
    """The data of the requests the model received (all, or of one command)."""
    return [data for _, cmd, data in model.requests if command is None or cmd == command]


def commands(model):
    return [cmd for _, cmd, _ in model.requests]
