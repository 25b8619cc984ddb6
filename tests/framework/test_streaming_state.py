"""Stream state of a master: the accessors, the vendor hooks of the abstract master and the check of a
requested sample time against a family's streaming limits."""
import pytest

from quorvel.base import Tessaly
from stream_stubs import M, ScriptedMaster, master, stream_counters  # noqa: F401


def test_a_new_master_has_no_stream(master):
    assert master.streamProcessDataGetNumErrors() == 0
    assert master.getStreamTable() is None
    assert master.getPlotCanvas() == []
    assert M.getStreamPdInterval() == 0 and master.getStreamPdInterval() == 0
    assert not master.isStreamingActive()


def test_the_accessors_hand_out_the_state_itself(master):
    table = Tessaly.ProcessDataStreamTable(["time", "PD (bytes)"])
    master._pdTable, master._pdErrors = table, 4
    canvas_a, canvas_b = object(), object()
    master._plotCanvas.update({"frame-a": canvas_a, "frame-b": canvas_b})
    assert master.getStreamTable() is table
    assert master.streamProcessDataGetNumErrors() == 4
    assert master.getPlotCanvas() == [canvas_a, canvas_b]
    assert master.getPlotCanvas() is not master.getPlotCanvas()


def test_the_abstract_master_holds_no_stream_end_or_failure_and_still_refuses_a_stop_before_a_start(master):
    # only the common master's constructor and the families' stream hooks make them
    assert not hasattr(M, "_pdStreamEnd") and not hasattr(M, "_pdStreamFailure")
    with pytest.raises(Tessaly.VarnixException, match="^Process data streaming not started. Please start first.$"):
        master.streamProcessDataStop()


@pytest.mark.parametrize("hook, args", [
    ("getStreamingSpec", ()), ("clearStreamBuffer", ()), ("getStreamBuffer", ()),
    ("streamProcessDataStartCmd", (0, 100, None)), ("parseStreamProcessDataCmd", (b"", False)),
    ("streamProcessDataStopCmd", ()), ("_hasData", ()),
])
def test_vendor_hooks_are_abstract(master, hook, args):
    with pytest.raises(Tessaly.NotImplementedAbstract):
        getattr(M, hook)(master, *args)


NO_HW = (2147483647, 1, -1, 3)   # (minDt, scale, maxDt, minDtTimedMs)
HW = (10, 1, 1000, 3)
NOT_IMPLEMENTED = (0, 1, 0, 3)


def check(m, sampleTimeMs, spec, timedSampling=None):
    minDt, scale, maxDt, minDtTimedMs = spec
    return m._checkStreamSetup(sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timedSampling)


@pytest.mark.parametrize("sampleTimeMs, spec, timedSampling, result", [
    (100, NO_HW, None, (1000, 0.1, True)),
    (5, HW, None, (50, 0.1, True)),          # below the hardware minimum: the timer reads
    (2000, HW, None, (20000, 0.1, True)),    # above the hardware maximum: the timer reads
    (200, HW, None, (200, 1, False)),
    (200, HW, False, (200, 1, False)),
    (200, HW, 0, (200, 1, False)),
    (200, HW, True, (2000, 0.1, True)),
    (200, HW, 1, (2000, 0.1, 1)),            # a truthy choice is handed back as given
    (60000, HW, True, (600000, 0.1, True)),  # the timer's longest sample time
    (0.35, (10, 1, 1000, 0.1), True, (3, 0.1, True)),  # 0.35 / 0.1 is 3.4999999999999996: truncated
])
def test_accepted_sample_times(master, sampleTimeMs, spec, timedSampling, result):
    got = check(master, sampleTimeMs, spec, timedSampling)
    assert got == result and [type(v) for v in got] == [type(v) for v in result]


@pytest.mark.parametrize("sampleTimeMs, spec, timedSampling, exc, message", [
    (2, NO_HW, None, Tessaly.NotSupportedError, "Hardware streaming not available: 127.0.0.9"),
    (100, NO_HW, False, Tessaly.NotSupportedError, "Hardware streaming not available: 127.0.0.9"),
    (100, NOT_IMPLEMENTED, None, Tessaly.DriverException, "Hardware streaming not implemented yet: 127.0.0.9"),
    (5, HW, False, Tessaly.DriverException, "Too low sample time (min. is 10 ms, hw=True): 127.0.0.9"),
    (1001, HW, False, Tessaly.DriverException, "Too high sample time (max. is 1000 ms, hw=True): 127.0.0.9"),
    (60000.1, HW, True, Tessaly.DriverException, "Too high sample time (max. is 60000.0 ms, hw=False): 127.0.0.9"),
    (2.5, HW, True, Tessaly.DriverException, "Too low sample time (min. is 3.0 ms, hw=False): 127.0.0.9"),
])
def test_refused_sample_times(master, sampleTimeMs, spec, timedSampling, exc, message):
    with pytest.raises(exc) as info:
        check(master, sampleTimeMs, spec, timedSampling)
    assert type(info.value) is exc and str(info.value) == message
