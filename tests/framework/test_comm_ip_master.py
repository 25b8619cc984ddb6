"""IpMasterDriver: IP masters reach their base driver's per-address state with their own address."""
import queue
import threading

import pytest
from comm_hosts import IpHost, IpMaster
from quorvel.base import _CorvaneBase as fw

A = "127.0.0.10"
B = "127.0.0.11"


@pytest.fixture
def base():
    return IpHost()


def test_masters_of_a_family_share_the_base_drivers_lock_as_communication_lock(base):
    m1, m2 = IpMaster(base, A), IpMaster(base, B)
    assert m1._commThreadLock is base._threadLock and m2._commThreadLock is base._threadLock
    assert m1._threadLock is not m2._threadLock and m1._threadLock is not base._threadLock


def test_constructor_takes_the_master_driver_form():
    lock = threading.Lock()

    class Bare(fw.IpMasterDriver):
        pass

    class Base:
        _threadLock = lock

    m = Bare(Base(), A, {"timeout": 1}, True)
    assert m._commThreadLock is lock and vars(m) == {"_commThreadLock": lock}
    assert Bare(baseDrv=Base(), address=A)._commThreadLock is lock


def test_stream_queue_lives_in_the_base_driver_under_the_address(base):
    m = IpMaster(base, A)
    with pytest.raises(KeyError):
        m.getStreamBuffer()
    assert m.clearStreamBuffer() is None
    q = m.getStreamBuffer()
    assert type(q) is queue.Queue and q.maxsize == 0 and base._pdStreamBuffer == {A: q}
    q.put(b"sample")
    m.clearStreamBuffer()
    assert m.getStreamBuffer() is q and q.empty()


def test_stream_queues_of_two_masters_are_separate(base):
    m1, m2 = IpMaster(base, A), IpMaster(base, B)
    m1.clearStreamBuffer()
    m2.clearStreamBuffer()
    m2.getStreamBuffer().put(b"kept")
    m1.getStreamBuffer().put(b"gone")
    m1.clearStreamBuffer()
    assert m1.getStreamBuffer().empty() and m2.getStreamBuffer().get_nowait() == b"kept"


def test_queue_dropped_by_a_disconnect_is_made_new(base):
    m = IpMaster(base, A)
    m.clearStreamBuffer()
    old = m.getStreamBuffer()
    del base._pdStreamBuffer[A]
    m.clearStreamBuffer()
    assert m.getStreamBuffer() is not old


def test_status_operations_ask_the_base_driver_with_the_masters_address(base):
    m = IpMaster(base, A)
    assert m.hasConnectionError() is False
    assert m.getLostDeviceInfo(1) is False and m._getWrongDeviceInfo(1) is None
    base._hasConnErr.update({A: True, B: False})
    base._lostDevice[A] = {1: True}
    base._wrongDevice[A] = {1: True}
    base._lostDevice[B] = {1: True}
    assert m.hasConnectionError() is True and IpMaster(base, B).hasConnectionError() is False
    assert m.getLostDeviceInfo(1) is True and m._getWrongDeviceInfo(1) is True
    assert m.clearStatus(1) is None
    assert base._lostDevice == {A: {1: False}, B: {1: True}} and base._wrongDevice == {A: {1: False}}


def test_base_driver_failure_reaches_the_caller(base):
    m = IpMaster(base, A)
    base._hasConnErr = None
    with pytest.raises(AttributeError):
        m.hasConnectionError()


def test_tcp_master_mro_answers_status_through_the_base_driver(base):
    class Tcp(fw.TcpMasterDriver):
        def __init__(self, baseDrv, address):
            self.baseDrv, self.address = baseDrv, address
            fw.IpMasterDriver.__init__(self, baseDrv, address)

    m = Tcp(base, A)
    base._hasConnErr[A] = True
    assert m.hasConnectionError() is True and m.getLostDeviceInfo(0) is False
    m.clearStreamBuffer()
    assert m.getStreamBuffer() is base._pdStreamBuffer[A]
