"""The connection refresh timer of the Turck and vi-Vod IP masters."""
import pytest
from quorvel.base import _Corvane as vendors


@pytest.fixture(params=["TurckIpMasterDriver", "ViVodIpMasterDriver"])
def holder(request):
    cls = getattr(vendors, request.param)

    class Holder:
        _startConnRefresh = cls._startConnRefresh
        _stopConnRefresh = cls._stopConnRefresh

        def __init__(self):
            self._refreshConnTimer = None
            self.address = "127.0.0.1"

        def _checkRefreshConnection(self):
            pass

    h = Holder()
    yield h
    if h._refreshConnTimer is not None:
        h._refreshConnTimer.cancel()


def test_a_second_start_makes_and_starts_a_timer_of_its_own(holder):
    # Nothing public starts the timer while one runs; a second start does what a first does.
    holder._startConnRefresh()
    first = holder._refreshConnTimer
    try:
        holder._startConnRefresh()
        second = holder._refreshConnTimer
        assert second is not first and first.is_alive() and second.is_alive()
        holder._stopConnRefresh()
        second.join(5)
        assert holder._refreshConnTimer is None and not second.is_alive() and first.is_alive()
        holder._stopConnRefresh()  # stopped twice: nothing to do
    finally:
        first.cancel()
        first.join(5)


def test_the_timer_starts_and_stops_without_a_caller_object(holder, monkeypatch):
    # At the application's end the caller object may be gone before the master closes.
    from quorvel.base import Tessaly

    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", None)
    holder._startConnRefresh()
    timer = holder._refreshConnTimer
    holder._stopConnRefresh()
    timer.join(5)
    assert not timer.is_alive() and holder._refreshConnTimer is None
