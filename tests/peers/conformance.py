"""The conformance flow every driver family passes against its peer, written once against the public
driver API: discover, connect, port configuration, parameters (ISDU read and write), process data,
events, data storage, stream, disconnect.

A family subclasses `MasterConformance` as `Test<Family>Conformance` and supplies:

- the fixture `conformance_base`: an open base driver of the family whose discovery finds the peer
  (closed by the fixture afterwards: `yield from closing(base)`);
- the fixture `conformance_caller` where the registered caller object for the description of the
  device that the peer has on `DEVICE_PORT` is not the shared `caller`;
- `target(base)`: the address of the peer's master, as `discover` reports it and `getMaster` takes it;
- `open_master(base)`: a connected master of the peer, also once more after a disconnect; a family
  whose base driver keeps a port's master driver registered names the refusal of a second one in
  `KEPT_MASTER` and the registered one is opened again;
- `attach_device(master, caller, base)`: puts the device on `DEVICE_PORT`; by default the caller object
  gets its device driver on the master's port, as an application's first connect builds it (a
  simulator plugs a device in first). It returns the handle that the hooks below get as
  `peer_device`, by default `peer_device()`;
- `set_process_data_in(peer_device, data)`, `received_process_data(peer_device)`,
  `trigger_event(peer_device, code)`: what the device sends and what reached it;
- `unsupported(step, master, device)`: how the family's masters refuse a step they do not offer
  ("port configuration", "events", "data storage"): the calls, their exception and message, which the
  flow then checks in place of the step;
- the class attributes below, where the family's device differs.

Every master serves eight threads that read it beside its stream. A stream that takes the master's
buffered samples keeps them; `stream_samples_sent(peer_device)` tells how many samples the peer has sent
so far, for such families (their stamps are spaced by the master's clock, so only the peer knows what
was due); None (the default): the stream's own stamps tell. A stream whose timer reads each sample may
skip the periods in which the readers hold the master, and records again once they stop.

A family whose masters are reached over a link (every vendor family; not the simulator) subclasses
`LinkedMasterConformance`, which adds the rules of a link (a deadline under unasked traffic, answers
matched to their requests, link loss) and needs besides:

- `plan_faults(*faults)`: the peer shapes its next answers by these `peers.faults.Fault`s, one each,
  and sets each fault's `written` event once its writes are done;
- `unasked_frame()`: the bytes of a frame the family's masters send unasked (an event, a process-data
  sample, an answer to another request), which a "chatter" fault repeats while the peer stays silent
  to the request; None for families whose masters send nothing unasked on the link (HTTP, and the
  request-only links of Turck, IQ2 and ifm USB masters), where the
  rule is checked against a plain silent peer;
- `lose_link(peer_device)`: the master goes away (unplugged, its connection reset, out of range);
- `buffered_unasked(master, device)`: how many of the unasked frames sent since the last call reached
  the family's buffers (read out); by default the events of EVENT_CODE on DEVICE_PORT that the
  master's `readEvent` hands out, for families whose unasked frame is that event;
- the class attributes TIMEOUT and RETRIES (the answer time-out, in seconds, and the repeats of an
  exchange after it, as the family's fixtures set them through its options), TIMEOUT_ERROR (what a
  silent master's exchange raises), CONNECTION_ERRORS (the family's errors of a lost link besides
  the package's own exceptions), SECOND_PARAMETER (a parameter whose value differs from PARAMETER's),
  ANSWER_FAULTS (the broken answers the family's transport can carry), LATE_ANSWERS (when a late
  answer can reach the driver: "before" the next request goes out, "after" it), LATE_ANSWER_ERROR
  (the error the family's own rules give the read after a late answer, if any), LATE_COPY (what a
  late copy of the last answer does to the next read, below) and REQUESTS_PER_READ,
  TRUNCATED_ANSWER_ERRORS (what a part of an answer raises beside the package's exceptions and
  TIMEOUT_ERROR, where the family's own rules read it).

A late answer comes after its read gave up (its time-out and every repeat): it is no later read's value;
the unasked frames that come among such stale answers still reach their buffers. A late copy of the
last answer (one that comes once the next read's request went out, ahead of its answer) does what the
family's rules make of it, LATE_COPY: "own" (the family drops it, the read gets its own value),
"taken" (nothing tells the copy from the answer: a named limit of the protocol, the read returns the
copy's value) or (exception class, message pattern) (the family's own check refuses it; with a third
item "or own", a channel that keeps only the newest reply may have the read's own by then); either way
the link is itself again once the peer has answered every request (`peer_caught_up()`).
"""
import contextlib
import re
import threading
import time

import pytest

from peers.faults import Fault
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw
from waiting import wait_until

MD = fw.IoddMasterDriver
Ev = fw.Corvane


def _code(event):
    """The event code of what an event callback gets: a record or a tuple (text, code, ...)."""
    code = getattr(event, "code", None)
    return event[1] if code is None else code


def closing(base):
    """For a `conformance_base` fixture: yields the base driver, then closes it unless a test did."""
    yield base
    if base.isValid():
        base.close()


def _classes(*kinds):
    """One flat tuple of exception classes, for `except` and `pytest.raises`, of classes and tuples."""
    flat = []
    for kind in kinds:
        flat.extend(_classes(*kind) if isinstance(kind, tuple) else [kind])
    return tuple(flat)


class _Call(threading.Thread):
    """A call in a daemon thread: its result or exception, and how long it took."""

    def __init__(self, call):
        super().__init__(daemon=True, name="conformance call")
        self.call = call
        self.result = self.error = self.took = None

    def run(self):
        start = time.monotonic()
        try:
            self.result = self.call()
        except BaseException as error:  # noqa: B036 - handed to the test thread
            self.error = error
        self.took = time.monotonic() - start


def _missing(stamps, period):
    """Samples a timed stream left out, by its own stamps: a gap of about n periods lacks n - 1 (a
    quarter period of jitter either way is the stream's, not a loss)."""
    gaps = [(b - a).total_seconds() for a, b in zip(stamps, stamps[1:])]
    return sum(max(0, int(gap / period + 0.25) - 1) for gap in gaps)


class MasterConformance:
    DEVICE_PORT = 1
    FREE_PORT = 2  # a port without a device
    PARAMETER = (64, 0)  # a parameter the device reads and writes
    WRITE_VALUES = ((300).to_bytes(2, "big"), (700).to_bytes(2, "big"))  # two values it accepts
    MISSING_INDEX = 999  # an index the device does not have
    PROCESS_DATA_IN = b"\x00\x10\x00\x01"
    PROCESS_DATA_OUT = b"\x12\x34"
    EVENT_CODE = 6145
    STREAM_SAMPLE_MS = 20
    IDLE_MODE = MD.Mode.INACTIVE  # the mode a port without a device is switched to
    REFUSED_PORT_MODES = ()  # port modes the family's master refuses, with NotSupportedError
    MASTER_INFO_KEY = "Product Name"  # an entry the family's master information always fills
    DEVICE_DISCONNECT_ENDS_MASTER = False  # a one-port master goes with its device
    # (exception class, message pattern with {target}) of a second master driver for an address whose
    # master driver stays registered after a disconnect; None: a disconnected master is opened anew
    KEPT_MASTER = None
    MASTER_OPTIONS = None  # the options the `master` fixture opens the peer's master with
    # a sample counts as missing only when the next one is 1.75 periods late: 150 ms of scheduling
    # delay on a loaded machine is no loss
    STREAM_LOAD_SAMPLE_MS = 200
    STREAM_LOAD_SAMPLES = 50  # 98 % of them: one may be missing

    # ----------------------------------------------------------------------------------- hooks

    def target(self, base):
        raise NotImplementedError("the family names the address of its peer's master")

    def peer_device(self):
        """The peer's device on DEVICE_PORT, as the hooks below get it."""
        return None

    def attach_device(self, master, caller, base):
        caller._dev = master.getDriverType()(master, self.DEVICE_PORT, caller)
        caller._master = master
        return self.peer_device()

    def open_master(self, base):
        """A connected master of the peer through the base driver, also once more after a disconnect."""
        target = self.target(base)
        registry = fw.IoddBaseDriver.commonDrivers
        if self.KEPT_MASTER is None or not registry.checkMasterDriver(target):
            return base.getMaster(target, connect=True)
        exception, message = self.KEPT_MASTER
        with pytest.raises(exception, match=message.format(target=target)):
            base.getMaster(target, connect=True)
        master = registry.getMasterDriver(target)
        master.connect()
        return master

    def set_process_data_in(self, peer_device, data):
        raise NotImplementedError("the family tells its peer what the device sends")

    def received_process_data(self, peer_device):
        raise NotImplementedError("the family asks its peer what reached the device")

    def trigger_event(self, peer_device, code):
        raise NotImplementedError("the family makes its peer's device raise an event")

    def stream_samples_sent(self, peer_device):
        return None

    def lose_link(self, peer_device):
        """A master without a link has none to lose (LinkedMasterConformance's families take theirs)."""

    def unsupported(self, step, master, device):
        """How the family's masters refuse a step of the flow they do not offer: a list of (call,
        exception class, message); each call must raise exactly that. Empty: offered."""
        return []

    def refused(self, step, master, device=None):
        """Checks the refusals of a step the family does not offer; true when there were any."""
        refusals = self.unsupported(step, master, device)
        for call, exception, message in refusals:
            with pytest.raises(exception) as refused:
                call()
            assert str(refused.value) == message, str(refused.value)
        return bool(refusals)

    # ----------------------------------------------------------------------------------- the road

    @pytest.fixture
    def conformance_caller(self, caller):
        return caller

    @pytest.fixture(autouse=True)
    def application(self, conformance_caller):
        """The caller object exists before any driver of the family, as in an application."""
        return conformance_caller

    @pytest.fixture
    def master(self, conformance_base):
        """The peer's master, found and connected through the base driver."""
        master = conformance_base.getMaster(self.target(conformance_base), self.MASTER_OPTIONS, connect=True)
        yield master
        if master.connected() or getattr(master, "_connected", False):  # also one whose link was lost
            master.disconnect(None, True)

    @pytest.fixture
    def attached(self, master, conformance_caller, conformance_base):
        """(device driver, peer's device): the device on DEVICE_PORT connected by the caller object."""
        peer_device = self.attach_device(master, conformance_caller, conformance_base)
        assert conformance_caller.connect() is True
        device = fw.IoddBaseDriver.commonDrivers.getPortDriver(master.address, self.DEVICE_PORT)
        yield device, peer_device
        if conformance_caller.connected:
            conformance_caller.disconnect()

    # ----------------------------------------------------------------------------------- the flow

    def test_discover(self, conformance_base):
        address = self.target(conformance_base)
        bridges = conformance_base.discover()
        assert isinstance(bridges, list)
        assert all(isinstance(b, fw.IoddMasterBridge) for b in bridges)
        assert address in [b.address for b in bridges]
        one = conformance_base.discover(address)
        assert isinstance(one, fw.IoddMasterBridge) and one.address == address

    def test_connect(self, master, conformance_base):
        assert master.connected() is True
        assert master.address == self.target(conformance_base)
        assert master.numPorts > max(self.DEVICE_PORT, self.FREE_PORT)
        assert fw.IoddBaseDriver.commonDrivers.getActiveMasterDriver(master.address) is master
        info = master.getMasterInfo()
        assert info and info.get(self.MASTER_INFO_KEY)
        with pytest.raises(Tessaly.DriverException):
            master.connect()
        assert master.connected() is True

    def test_port_configuration(self, master):
        port = self.FREE_PORT
        if hasattr(master, "_checkDevSetPortRepeats"):
            # The free port has no device: one check is enough, not the 21 reads (7 s) that wait for one.
            master._checkDevSetPortRepeats = 1
        before = master.getPortMode(port)
        if self.refused("port configuration", master):
            assert master.getPortMode(port) == before
            return
        for mode in self.REFUSED_PORT_MODES:
            with pytest.raises(Tessaly.NotSupportedError):
                master.setPortConfig(port, mode)
        master.setPortConfig(port, self.IDLE_MODE)
        assert master.getPortMode(port) == self.IDLE_MODE
        master.setPortConfig(port, MD.Mode.OPERATE, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD)
        config = master.getPortConfig(port)
        assert (config["modeCQ"], config["DS"]) == (MD.Mode.OPERATE, MD.DataStorageCfg.UPLOAD_DOWNLOAD)
        assert master.getPortMode(port) == MD.Mode.OPERATE

    def test_parameters(self, attached):
        device, _ = attached
        index, subIdx = self.PARAMETER
        for value in self.WRITE_VALUES:
            device.write(index, subIdx, value)
            assert bytes(device.read(index, subIdx)) == value
        with pytest.raises(Tessaly.IOLinkException) as info:
            device.read(self.MISSING_INDEX)
        assert info.value.code == 0x8011  # index not available
        assert bytes(device.read(index, subIdx)) == self.WRITE_VALUES[-1]

    def test_process_data(self, attached):
        device, peer_device = attached
        self.set_process_data_in(peer_device, self.PROCESS_DATA_IN)
        assert bytes(device.readProcessData()) == self.PROCESS_DATA_IN
        device.writeProcessData(self.PROCESS_DATA_OUT)
        assert bytes(self.received_process_data(peer_device)) == self.PROCESS_DATA_OUT

    def test_events(self, master, attached, monkeypatch):
        device, peer_device = attached
        seen = []
        arrived = threading.Event()

        def callback(event):
            seen.append(event)
            if _code(event) == self.EVENT_CODE:
                arrived.set()

        if self.refused("events", master, device):
            return
        # The event is taken at the master's next check: check as often as the master allows (a
        # family's master fixture may have left event checks off).
        minimum = master.getMinEventCheckPeriod()
        if minimum and master.eventCheckPeriod != minimum:
            master.eventCheckPeriod = minimum
        for driver in (master, master.baseDrv):  # the poll for events goes out at most once a second
            if minimum and hasattr(driver, "minEventcheckTime"):
                monkeypatch.setattr(driver, "minEventcheckTime", minimum)
        device.setEventCallback(callback)
        try:
            self.trigger_event(peer_device, self.EVENT_CODE)
            assert arrived.wait(5), f"event {self.EVENT_CODE} did not arrive; seen: {seen}"
        finally:
            device.setEventCallback(None)
            # A disconnect waits out a running check in 0.5 s steps: stop the checks, let the last end.
            master.eventCheckPeriod = 0
            for timer in threading.enumerate():
                if timer.name.startswith("EventTimer") and str(master.address) in timer.name:
                    timer.join(5)

    def test_data_storage(self, master, attached):
        device, _ = attached
        port = self.DEVICE_PORT
        if self.refused("data storage", master, device):
            return
        index, subIdx = self.PARAMETER
        kept, changed = self.WRITE_VALUES
        device.write(index, subIdx, kept)
        master.setPortConfig(port, MD.Mode.OPERATE, dsCfg=MD.DataStorageCfg.UPLOAD_DOWNLOAD)
        master.dataStorageCommand(port, MD.DataStorageCmd.UPLOAD)
        vendorId, deviceId, checksum, indexList, *_ = master.getDataStorage(port)
        assert (vendorId, deviceId) == (device.vendorId, device.deviceId)
        assert (index, subIdx) in [tuple(entry) for entry in indexList]
        device.write(index, subIdx, changed)
        master.dataStorageCommand(port, MD.DataStorageCmd.DOWNLOAD)
        assert bytes(device.read(index, subIdx)) == kept

    def test_stream(self, attached, conformance_caller, monkeypatch):
        device, peer_device = attached
        self.set_process_data_in(peer_device, self.PROCESS_DATA_IN)
        rows = threading.Semaphore(0)
        add_row = Tessaly.ProcessDataStreamTable.add_row

        def counted(table, *args, **kwargs):
            add_row(table, *args, **kwargs)
            rows.release()

        monkeypatch.setattr(Tessaly.ProcessDataStreamTable, "add_row", counted)
        device.streamProcessDataStart(sampleTimeMs=self.STREAM_SAMPLE_MS, iodd=conformance_caller)
        try:
            for row in range(2):
                assert rows.acquire(timeout=5), f"stream row {row} did not come"
        finally:
            table = device.streamProcessDataStop()
        assert len(table) >= 2
        stamps = [row[0] for row in table.rows]
        assert stamps == sorted(stamps) and len(set(stamps)) == len(stamps), [str(s) for s in stamps]

    def test_disconnect(self, master, attached, conformance_caller):
        registry = fw.IoddBaseDriver.commonDrivers
        with pytest.raises(Tessaly.VarnixException, match="^Master has active connections to devices: "):
            master.disconnect()
        assert master.connected() is True
        conformance_caller.disconnect()
        if not self.DEVICE_DISCONNECT_ENDS_MASTER:
            master.disconnect()
        assert master.connected() is False and not registry.checkActiveMasterDriver(master.address)
        with pytest.raises(Tessaly.DriverException):
            master.disconnect()
        master.connect()
        assert master.connected() is True and registry.getActiveMasterDriver(master.address) is master

    def test_lifetime_leaves_nothing_behind(self, conformance_base):
        """Connecting and disconnecting a master twice starts no thread that outlives it."""
        before = set(threading.enumerate())
        for _ in range(2):
            master = self.open_master(conformance_base)
            master.disconnect(None, True)
        left = [t for t in threading.enumerate() if t not in before]
        wait_until(lambda: not any(t.is_alive() for t in left),
                   what=lambda: f"the threads {[t.name for t in left if t.is_alive()]} to end")

    # ----------------------------------------------------------------------------------- under load

    def test_stream_beside_eight_readers(self, master, attached, conformance_caller, monkeypatch):
        device, peer_device = attached
        self.set_process_data_in(peer_device, self.PROCESS_DATA_IN)
        index, subIdx = self.PARAMETER
        value = bytes(device.read(index, subIdx))
        period = max(self.STREAM_SAMPLE_MS, self.STREAM_LOAD_SAMPLE_MS)
        rows = threading.Semaphore(0)
        add_row = Tessaly.ProcessDataStreamTable.add_row

        added = [0]

        def counted(table, *args, **kwargs):
            add_row(table, *args, **kwargs)
            added[0] += 1
            rows.release()

        periods = [0]  # the stream timer's periods run, with a row or skipped
        timer_step = type(master)._pdStreamTimerCallback

        def step(self_):
            try:
                return timer_step(self_)
            finally:
                periods[0] += 1

        monkeypatch.setattr(Tessaly.ProcessDataStreamTable, "add_row", counted)
        monkeypatch.setattr(type(master), "_pdStreamTimerCallback", step)
        stop = threading.Event()
        wrong, reads = [], [0] * 8

        def reader(n):
            while not stop.is_set():
                try:
                    got = bytes(device.read(index, subIdx))
                except Exception as error:  # noqa: BLE001 - every failure is a finding
                    wrong.append(repr(error))
                    continue
                reads[n] += 1
                if got != value:
                    wrong.append(got)

        readers = [threading.Thread(target=reader, args=(n,), daemon=True) for n in range(8)]
        sent_before = self.stream_samples_sent(peer_device)
        device.streamProcessDataStart(sampleTimeMs=period, iodd=conformance_caller)
        # The timer reads each sample itself: a period in which the readers hold the master is skipped,
        # so only the readers, and the rows once they stop, are checked.
        timer_reading = master._pdTimedReading
        try:
            for thread in readers:
                thread.start()
            if timer_reading:
                wait_until(lambda: periods[0] >= self.STREAM_LOAD_SAMPLES // 5 and all(reads), timeout=60,
                           what="the timer's periods beside the readers")
                stop.set()
                ends = time.monotonic() + 15
                for thread in readers:
                    thread.join(max(0.0, ends - time.monotonic()))
                rows_then = added[0]
                wait_until(lambda: added[0] >= rows_then + 5, timeout=30, what="5 rows once the readers stopped")
            for _ in range(self.STREAM_LOAD_SAMPLES if not timer_reading else 0):
                if not rows.acquire(timeout=5 + 10 * period / 1000):  # a stream that stalls ends the wait
                    break
        finally:
            stopping = _Call(device.streamProcessDataStop)
            stopping.start()
            stopping.join(15)
            stop.set()
            ends = time.monotonic() + 15
            for thread in readers:
                thread.join(max(0.0, ends - time.monotonic()))
            if stopping.is_alive() or any(thread.is_alive() for thread in readers):
                self.lose_link(peer_device)  # a stop or reads that hang: the master goes, so they end
                stopping.join(10)
        assert not stopping.is_alive() and not any(thread.is_alive() for thread in readers), "the stop or reads hang"
        if stopping.error is not None:
            raise stopping.error
        table, stopping = stopping.result, stopping.took
        assert not wrong, wrong[:5]
        assert all(reads), reads
        assert stopping < 5, f"the stop took {stopping:.1f} s"
        stamps = [row[0] for row in table.rows]
        if timer_reading:
            sample = conformance_caller._parseProcessDataIn(self.PROCESS_DATA_IN, readNamedValues=None)
            sample = list(sample.values()) if isinstance(sample, dict) else [sample]  # a row's items
            assert stamps == sorted(stamps) and all(list(row[1:]) == sample for row in table.rows), table.rows[:5]
            return
        sent = self.stream_samples_sent(peer_device)
        due = len(stamps) + _missing(stamps, period / 1000) if sent is None else sent - (sent_before or 0)
        # of the samples due, one may be missing
        assert len(stamps) >= self.STREAM_LOAD_SAMPLES * 0.98 and len(stamps) >= 0.98 * due, (len(stamps), due)


class LinkedMasterConformance(MasterConformance):
    """The flow and the rules of a master behind a link (every vendor family): a deadline under unasked
    traffic, answers matched to their requests, link loss. See the module's docstring for its hooks."""

    TIMEOUT = None  # s: the answer time-out the family's fixtures set
    RETRIES = 0  # repeats of an exchange after a time-out, as the fixtures set them
    DEADLINE_MARGIN = 1.5  # s beyond time-out x (1 + retries): a loaded machine's scheduling, no more
    TIMEOUT_ERROR = TimeoutError
    CONNECTION_ERRORS = ()
    SECOND_PARAMETER = (65, 0)
    # "duplicate" (the copy right after the answer), "doubled" (answer and copy in one write), "split"
    # (one answer in two writes): stream transports carry them all; a datagram is whole or missing
    ANSWER_FAULTS = ("duplicate", "doubled", "split")
    # "before": the late answer is on the link before the next request goes out; "after": it comes
    # once the peer has the next request, ahead of that request's answer
    LATE_ANSWERS = ("before", "after")
    # what a late copy of the last answer does to the next read (see the module's docstring)
    LATE_COPY = "own"
    # kept-alive HTTP: a copy taken as an answer leaves the connection one answer behind for the
    # requests sent back to back after it, until that extra answer lands before a send and the pool
    # drops the connection (a named limit); then the reads are given a moment to get their own again
    COPY_LAGS_KEPT_CONNECTION = False
    # requests one read of PARAMETER makes: the copy is of the last one's answer
    REQUESTS_PER_READ = 1
    # (exception class, message pattern) that the family's own rules give the read made after a late
    # answer, where they give one; None: that read gets its own value
    LATE_ANSWER_ERROR = None
    # what a truncated answer may raise besides DriverException and TIMEOUT_ERROR
    TRUNCATED_ANSWER_ERRORS = ()

    def plan_faults(self, *faults):
        raise NotImplementedError("the family's peer shapes its next answers by these faults")

    def unasked_frame(self):
        raise NotImplementedError("the family names a frame its masters send unasked, or None")

    def lose_link(self, peer_device):
        raise NotImplementedError("the family makes its peer go away")

    def peer_caught_up(self):
        """Whether the peer has answered every request it got; by default the faults' written events
        alone tell it."""
        return True

    def fault_written(self, fault, timeout=5.0):
        """Waits until the peer has made all writes of `fault`."""
        assert fault.written.wait(timeout), f"the peer did not finish the fault {fault}"

    def buffered_unasked(self, master, device):
        """How many unasked frames reached their buffers since the last call: the events of EVENT_CODE on
        DEVICE_PORT that the master hands out (taken from its buffer)."""
        count = 0
        for _ in range(100):
            port, event, _ = master.readEvent(self.DEVICE_PORT)
            if port is None:
                return count
            code = getattr(event, "code", None)
            count += (event[0] if code is None else code) == self.EVENT_CODE  # a record, or (code, type, ...)
        return count

    def pytest_generate_tests(self, metafunc):
        if "answer_fault" in metafunc.fixturenames:
            metafunc.parametrize("answer_fault", self.ANSWER_FAULTS)
        if "late_answer" in metafunc.fixturenames:
            metafunc.parametrize("late_answer", self.LATE_ANSWERS)

    def deadline(self):
        """When an exchange with a silent master must have ended (s)."""
        return self.TIMEOUT * (1 + self.RETRIES) + self.DEADLINE_MARGIN

    @pytest.fixture
    def quiet(self, master):
        """The master's own requests (event checks) stay off while a test plans the peer's faults."""
        if getattr(master, "eventCheckPeriod", 0):
            master.eventCheckPeriod = 0
        for timer in threading.enumerate():
            if timer.name.startswith("EventTimer") and str(master.address) in timer.name:
                timer.join(5)

    def _end(self, calls, peer_device):
        """Waits for calls that outlived their deadline; the master's own traffic (process data it
        keeps sending) may hold them: then the master goes away, so that none outlives the test."""
        for call in calls:
            call.join(self.deadline())
        if any(call.is_alive() for call in calls):
            self.lose_link(peer_device)
            for call in calls:
                call.join(10)

    def _link_errors(self):
        return _classes(Tessaly.DriverException, Tessaly.NotConnectedException, self.TIMEOUT_ERROR,
                        self.CONNECTION_ERRORS)

    def _values(self, device):
        first, second = self.PARAMETER, self.SECOND_PARAMETER
        values = bytes(device.read(*first)), bytes(device.read(*second))
        assert values[0] != values[1], f"{first} and {second} must hold different values"
        return values

    def test_deadline_holds_under_unasked_traffic(self, attached, quiet):
        """A read to a master that stays silent while it sends unasked frames ends by its deadline with
        the family's time-out error, and a second read waiting for the master is not held past it."""
        device, peer_device = attached
        index, subIdx = self.PARAMETER
        value = bytes(device.read(index, subIdx))
        bound = self.deadline()
        unasked = self.unasked_frame()
        fault = (Fault("chatter", unasked=unasked, gap=0.02, delay=3 * bound + 2) if unasked
                 else Fault("silence"))
        # silent to every request until halted: the retries and the second read's as well
        self.plan_faults(*[fault] * (10 + 2 * self.RETRIES))
        calls = [_Call(lambda: device.read(index, subIdx)) for _ in range(2)]
        try:
            for call in calls:
                call.start()
            for call in calls:
                call.join(2 * bound + 1)
        finally:
            fault.halt()
            self._end(calls, peer_device)
        assert not any(call.is_alive() for call in calls), "a read never ended"
        first, second = sorted(call.took for call in calls)
        assert first <= bound and second <= 2 * bound, f"reads took {first:.1f} s and {second:.1f} s, deadline {bound:.1f} s"
        for call in calls:
            assert call.error is None or isinstance(call.error, self.TIMEOUT_ERROR), repr(call.error)
            assert call.error is not None or bytes(call.result) == value
        assert any(call.error is not None for call in calls), "the silent master answered"
        self.fault_written(fault)
        assert bytes(device.read(index, subIdx)) == value

    def test_answers_after_a_broken_answer_are_their_own(self, attached, quiet, answer_fault):
        device, _ = attached
        first, second = self.PARAMETER, self.SECOND_PARAMETER
        values = self._values(device)
        fault = Fault(answer_fault)
        self.plan_faults(fault)
        assert bytes(device.read(*first)) == values[0]
        self.fault_written(fault)
        if answer_fault == "duplicate" and self.COPY_LAGS_KEPT_CONNECTION:
            self._own_values_again(device, (second, first), (values[1], values[0]))
        else:
            assert (bytes(device.read(*second)), bytes(device.read(*first))) == (values[1], values[0])

    def _own_values_again(self, device, parameters, values):
        """The reads of `parameters` give `values` once the kept-alive connection's extra answer has landed
        (a wait with a deadline); a read never gives a value that is not one of the two."""
        def own():
            got = tuple(bytes(device.read(*p)) for p in parameters)
            assert set(got) <= set(values), f"{got!r}: neither read's value"
            return got == values
        wait_until(own, what="the reads to get their own values again")

    def _own_value(self, device, parameter, value):
        """Reads `parameter`: its own value, or the error the family's rules give it after a late answer."""
        if self.LATE_ANSWER_ERROR is None:
            got = bytes(device.read(*parameter))
        else:
            exception, message = self.LATE_ANSWER_ERROR
            try:
                got = bytes(device.read(*parameter))
            except exception as error:
                assert re.search(message, str(error)), str(error)
                return
        assert got == value, f"{parameter} read {got!r}, its value is {value!r}"

    def test_a_late_answer_is_no_later_reads_value(self, master, attached, quiet, late_answer):
        """The answer of a read that gave up (time-out, every repeat) comes late: before the next read's
        request goes out, or once the peer has it. Neither that read nor the ones after it take it for
        theirs, and the unasked frames around it reach their buffers."""
        device, _ = attached
        first, second = self.PARAMETER, self.SECOND_PARAMETER
        values = self._values(device)
        unasked = self.unasked_frame() or b""
        if unasked:
            self.buffered_unasked(master, device)  # none left from before
        if late_answer == "before":  # after the first read's deadline: it has given up by then
            late = Fault("late", delay=self.deadline(), unasked=unasked)
        else:
            late = Fault("held", unasked=unasked)
        repeats = [Fault("silence") for _ in range(10 + 2 * self.RETRIES)]  # the read's repeats: no answer
        self.plan_faults(late, *repeats)
        try:
            with pytest.raises(self.TIMEOUT_ERROR):
                device.read(*first)
        finally:
            for fault in repeats:  # those no repeat took are passed over
                fault.halt()
        if late_answer == "before":
            self.fault_written(late, self.deadline() + 5)
        else:  # the next request gets its answer behind the late one
            behind = Fault(ahead=late)
            self.plan_faults(behind)
        self._own_value(device, second, values[1])
        if late_answer == "after":
            self.fault_written(behind)
        assert (bytes(device.read(*first)), bytes(device.read(*second))) == values
        if unasked:
            assert self.buffered_unasked(master, device) == 2, "the unasked frames around the late answer"

    def test_a_late_copy_of_the_last_answer(self, master, attached, quiet):
        """A copy of the last answer of one read comes once the next read's request went out, ahead of
        that request's answer: that read gets what the family's rules make of it (LATE_COPY), and once
        the peer has answered every request the reads get their own values again; the unasked frames
        around the copy reach their buffers."""
        device, _ = attached
        first, second = self.PARAMETER, self.SECOND_PARAMETER
        values = self._values(device)
        unasked = self.unasked_frame() or b""
        if unasked:
            self.buffered_unasked(master, device)
        echo = Fault("echo", unasked=unasked)
        behind = Fault(ahead=echo)
        self.plan_faults(*[Fault() for _ in range(self.REQUESTS_PER_READ - 1)], echo, behind)
        assert bytes(device.read(*first)) == values[0]
        self.fault_written(echo)
        assert not behind.taken.is_set(), "the copy is not of the read's last answer"
        if isinstance(self.LATE_COPY, tuple):
            exception, message, *own = self.LATE_COPY
            try:
                got = bytes(device.read(*second))
            except exception as refused:
                assert re.search(message, str(refused)), str(refused)
            else:  # a channel that keeps only the newest reply may hold the read's own one by then
                assert own == ["or own"] and got == values[1], f"LATE_COPY {self.LATE_COPY!r}: read {got!r}"
        else:
            expected = {"own": values[1], "taken": values[0]}[self.LATE_COPY]
            got = bytes(device.read(*second))
            assert got == expected, f"LATE_COPY {self.LATE_COPY!r}: {second} read {got!r}, expected {expected!r}"
        self.fault_written(behind)
        wait_until(self.peer_caught_up, what="the peer to answer every request")
        if self.COPY_LAGS_KEPT_CONNECTION:
            self._own_values_again(device, (first, second), values)
        else:
            assert (bytes(device.read(*first)), bytes(device.read(*second))) == values
        if unasked:
            assert self.buffered_unasked(master, device) == 2, "the unasked frames around the copy"

    def test_truncated_answer_is_no_value_and_the_next_reads_get_their_own(self, attached, quiet):
        device, _ = attached
        first, second = self.PARAMETER, self.SECOND_PARAMETER
        values = self._values(device)
        fault = Fault("truncated")
        self.plan_faults(fault)
        try:
            got = bytes(device.read(*first))
        except _classes(Tessaly.DriverException, self.TIMEOUT_ERROR, self.TRUNCATED_ANSWER_ERRORS):
            pass
        else:  # a request made again may get the whole answer; a part of one is never a value
            assert got == values[0], f"{got!r} from the truncated answer of {values[0]!r}"
        self.fault_written(fault)
        assert (bytes(device.read(*second)), bytes(device.read(*first))) == (values[1], values[0])

    def test_calls_after_the_link_is_lost_raise_the_package_exception(self, master, attached):
        device, peer_device = attached
        self.lose_link(peer_device)
        index, subIdx = self.PARAMETER
        errors = self._link_errors()
        for name, call in (("read", lambda: device.read(index, subIdx)), ("readProcessData", device.readProcessData),
                           ("writeProcessData", lambda: device.writeProcessData(self.PROCESS_DATA_OUT))):
            try:
                call()
            except errors:
                continue
            pytest.fail(f"{name} succeeded after the link was lost")
        # a master whose link is lost is still taken down
        with contextlib.suppress(errors):
            master.disconnect(None, True)
        assert not master.connected()

    def test_a_call_in_flight_at_a_disconnect_raises_the_package_exception(self, master, attached, quiet):
        device, peer_device = attached
        index, subIdx = self.PARAMETER
        fault = Fault("silence")
        self.plan_faults(*[fault] * (10 + 2 * self.RETRIES))  # silent to the retries as well
        call = _Call(lambda: device.read(index, subIdx))
        call.start()
        try:
            # in flight: the master has the request and keeps silent (a loaded machine may not have
            # run the call's thread yet)
            assert fault.taken.wait(10), "the read never reached the master"
            master.disconnect(None, True)
        finally:
            call.join(2 * self.deadline())  # the master stays silent: no answer may end the read
            if call.is_alive():
                self._end([call], peer_device)
            fault.halt()
        assert not call.is_alive(), "the read never ended"
        errors = self._link_errors()
        assert isinstance(call.error, errors), repr(call.error)
        with pytest.raises(errors):
            device.read(index, subIdx)
