"""Scripted peers of the caller stand-in tests."""


class FakeDevice:
    """A device driver whose ISDU answers are scripted by (index, sub-index); records every write."""

    def __init__(self, port=2, vendorId=65000, deviceId=54017):
        self.port, self.vendorId, self.deviceId = port, vendorId, deviceId
        self.answers = {}
        self.writes = []
        self.writeResult = 0
        self.isConnected = True

    def read(self, index, subIdx=0):
        answer = self.answers[(index, subIdx)]
        if isinstance(answer, Exception):
            raise answer
        return answer

    def write(self, index, subIdx, data):
        self.writes.append((index, subIdx, bytes(data)))
        if isinstance(self.writeResult, Exception):
            raise self.writeResult
        return self.writeResult

    def connected(self):
        return self.isConnected


class FakeMaster:
    """A master driver that answers the state queries the caller object forwards, and records them."""

    def __init__(self, address="127.0.0.5"):
        self.address = address
        self.calls = []
        self.answers = {}

    def _answer(self, name, *args):
        self.calls.append((name,) + args)
        return self.answers[name]

    def hasIolink(self, port):
        return self._answer("hasIolink", port)

    def hasConnectionError(self):
        return self._answer("hasConnectionError")

    def getLostDeviceInfo(self, port):
        return self._answer("getLostDeviceInfo", port)

    def checkWrongDevice(self, port, vid, did):
        return self._answer("checkWrongDevice", port, vid, did)

    def _parseEvent(self, drvev, dioEvent, iodd):
        self.calls.append(("_parseEvent", drvev, dioEvent, iodd))
        return ("name", drvev[0], "WARNING", "APPEARED", "DEVICE", drvev[4], "12:00:00.000"), "descr"
