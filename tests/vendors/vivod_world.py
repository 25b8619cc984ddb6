"""What the vi-Vod tests share: the caller with its log lines kept, the fake masters on 127.0.0.x:5010
and the family's base driver pointed at the loopback network with short time-outs."""
import re
import threading
import time

import pytest

from peers.vivod import ViVodNetwork, short_event
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}
FAST = {"interfaces": dict(LOOPBACK_NET), "timeout": 0.2, "discoverRetries": 1}


class ViVodConformanceParts:
    """What a vi-Vod master shows the conformance flow over either link: process data out as the model
    received it, the events it decoded, and the master's refusals."""

    def received_process_data(self, peer):
        return peer.model.received_pd[-1]

    def unasked_frame(self):
        return short_event(self.EVENT_CODE)

    def buffered_unasked(self, master, device):
        """vi-Vod masters keep no events to read out: the events decoded since the last call count."""
        if isinstance(master, corvane.ViVodIpMasterDriver):  # the base driver counts for every master
            counters = master.baseDrv.eventCounters.get(master.address, {})
        else:
            counters = master.eventCounters
        decoded = counters.get(self.DEVICE_PORT, 0)
        seen, self._decoded = getattr(self, "_decoded", 0), decoded
        return decoded - seen

    @pytest.mark.parametrize("sampleTimeMs, timed, outcome", [
        (5, None, "Too low sample time (min. is 250 ms, hw=True)"),  # below timer reading: a stream of 0 steps
        (5, True, "Too low sample time (min. is 10.0 ms, hw=False)"),
        (300000, True, "Too high sample time (max. is 60000.0 ms, hw=False)"),
        (300000, False, "Too high sample time (max. is 250000 ms, hw=True)"),
        (600, None, (0, 500)),  # two steps of 250 ms
    ])
    def test_sample_times_against_the_streaming_limits(self, master, sampleTimeMs, timed, outcome):
        if isinstance(outcome, tuple):
            assert master.streamProcessDataStartCmd(self.DEVICE_PORT, sampleTimeMs, timed) == outcome
            master.streamProcessDataStopCmd()
            return
        with pytest.raises(Tessaly.DriverException, match=f"^{re.escape(outcome)}: {re.escape(master.address)}$"):
            master.streamProcessDataStartCmd(self.DEVICE_PORT, sampleTimeMs, timed)

    def unsupported(self, step, master, device):
        port, refused = self.DEVICE_PORT, (Tessaly.NotSupportedError, "Not supported by this master")
        return {"port configuration": [(lambda: master.setPortConfig(port, fw.IoddMasterDriver.Mode.INACTIVE), *refused)],
                # the family reads no events: its master says so for every call
                "events": [(lambda: device.readEvent(), Tessaly.NotImplementedYet, "Not implemented yet")],
                "data storage": [(lambda: master.dataStorageCommand(port, fw.IoddMasterDriver.DataStorageCmd.UPLOAD), *refused),
                                 (lambda: master.getDataStorage(port), *refused)]}[step]


class Clock:
    """time.time as the library reads it (the quiet time of a discovery pass): standing still but for
    what the test moves it ahead."""

    def __init__(self, start):
        self.start, self.ahead = start, 0.0

    def __call__(self):
        return self.start + self.ahead


@pytest.fixture
def clock(monkeypatch):
    made = Clock(time.time())
    monkeypatch.setattr(time, "time", made)
    return made


def sent_apart(peer, clock, seconds, once=None):
    """Each datagram `peer` sends unasked (its process data) comes `seconds` later on `clock`; with `once`
    (an Event), only those sent once it is set."""
    send = peer.send

    def later(datagram):
        if once is None or once.is_set():
            clock.ahead += seconds
        send(datagram)

    peer.send = later


def ended(call, within=20.0):
    """What `call()` returned or raised, run on a thread; fails when it has not ended `within` s (the
    deadline it must keep is far shorter)."""
    outcome = []

    def run():
        try:
            outcome.append(call())
        except Exception as e:  # noqa: BLE001 - the outcome is what the test looks at
            outcome.append(e)

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(within)
    assert not worker.is_alive(), "the call never ended"
    return outcome[0]


class Lines:
    """The logged lines without their time stamps."""

    def __init__(self, raw):
        self._raw = raw

    def now(self):
        return [line.split("] ", 1)[-1] for line in self._raw]

    def having(self, text):
        return [line for line in self.now() if text in line]


@pytest.fixture
def stats(monkeypatch):
    stat = Tessaly.Statistics(list(corvane.driverlist))
    monkeypatch.setattr(fw.IoddBaseDriver, "globalStat", stat)
    return stat


@pytest.fixture
def log(monkeypatch, caller, recording_logger):
    """The caller (registered as CommonDriverManager.iodd) logging to a recorder at every level."""
    monkeypatch.setattr(caller, "_logger", recording_logger)
    return Lines(recording_logger.lines)


@pytest.fixture
def net():
    network = ViVodNetwork()
    yield network
    network.close()


@pytest.fixture
def base(log, stats, net):
    """make(**options): the family's base driver; closed afterwards with every master it opened."""
    made = []

    def make(**options):
        drv = corvane.ViVodIpBaseDriver(options={**FAST, **options})
        made.append(drv)
        return drv

    yield make
    registry = fw.IoddBaseDriver.commonDrivers
    for drv in made:
        for address in list(drv.lastConnTime):
            if registry.checkMasterDriver(address):
                master = registry.getMasterDriver(address)
                if master.connected():
                    master.disconnect(None, True)
        if drv.isValid():
            drv.close()


