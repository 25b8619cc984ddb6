"""One process driving 1, 10, 100 and 1000 masters (`--quick`: 1 and 10) with event checking on and the
device's process data read at 10 Hz: threads, resident memory and CPU per master, the share of the
wanted reads done, and the latency of an event from the master to the event callback.

Two subjects: simulated masters (the simulator's RIR master with the demo device on port 1), and RIR-IP
masters on loopback, all served by one peer thread (`ManyRirMasters`) from one socket per master
address 127.0.<n>.<m>:1999. The peer's own CPU time is left out of the CPU figure. Every master checks for events at its family's
default period (0.5 s for both).

Reads run in at most READERS bench threads, each with its share of the devices, to absolute deadlines
every 100 ms. A full run writes the plot `scale.png` of cost per master against the count.
"""
import contextlib
import errno
import pathlib
import selectors
import socket
import threading
import time

import harness
from harness import row

GROUP = "scale"
READ_HZ = 10
READERS = 8
EVENT_CODE = 0x8C10
SETUP_BUDGET_S = 40  # per subject and count; a count whose set-up would take longer is not run
PLOT = pathlib.Path(__file__).resolve().parent / "scale.png"


def _counts(cfg):
    return (1, 10) if cfg.quick else (1, 10, 100, 1000)


def _slices(cfg):
    """(number of measured slices, seconds per slice)."""
    return (3, 0.4) if cfg.quick else (5, 1.0)


def _cpu():
    return time.process_time()


BENCH_THREADS = ("scale reader", "many RIR masters")


def _libraryThreads():
    """Running threads other than the benchmark's own readers and peer."""
    return sum(1 for t in threading.enumerate() if not t.name.startswith(BENCH_THREADS))


def _rss():
    import psutil

    return psutil.Process().memory_info().rss


# ----------------------------------------------------------------------------------- the RIR-IP peer


class ManyRirMasters:
    """Fake RIR-IP masters at 127.0.<n>.<m>:1999, each with its own model, served by one thread."""

    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.models = []
        self.sockets = []
        self.cpu = 0.0  # thread CPU seconds the peer spent serving
        self.requests = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="many RIR masters", daemon=True)
        self._started = False

    def add(self, k, model):
        from peers.rir_ip import MASTER_PORT

        host = "127.0.%d.%d" % (1 + k // 250, 1 + k % 250)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.bind((host, MASTER_PORT))
        except OSError:
            sock.close()
            raise
        sock.setblocking(False)
        model.transmit = lambda data, to, s=sock: self._send(s, data, to)
        self.selector.register(sock, selectors.EVENT_READ, model)
        self.models.append(model)
        self.sockets.append(sock)
        if not self._started:
            self._started = True
            self._thread.start()
        return host

    @staticmethod
    def _send(sock, data, to):
        try:
            sock.sendto(data, to)
        except OSError:
            pass

    def _run(self):
        while not self._stop.is_set():
            ready = self.selector.select(0.05)
            started = time.thread_time()
            for key, _ in ready:
                try:
                    data, sender = key.fileobj.recvfrom(65536)
                except OSError:
                    continue
                self.requests += 1
                reply = key.data.handle(data, sender)
                if reply is not None:
                    self._send(key.fileobj, reply, sender)
            self.cpu += time.thread_time() - started

    def close(self):
        self._stop.set()
        if self._started:
            self._thread.join(2)
        for sock in self.sockets:
            sock.close()
        self.selector.close()


# ----------------------------------------------------------------------------------- the subjects


class Subject:
    """N connected masters with their devices; `event(i)` makes master i's device raise an event."""

    name = ""
    peerCpu = 0.0
    peerRequests = 0  # requests that reached the masters (a simulated master has no wire)

    def __init__(self):
        self.devices, self.masters = [], []

    def add(self, i):
        raise NotImplementedError

    def event(self, i):
        raise NotImplementedError

    def close(self):
        pass


class Simulated(Subject):
    name = "simulated"

    def __init__(self, caller_class, iodd):
        super().__init__()
        from quorvel.base import _Mirelo as M

        self.M = M
        self.Varnix, self.iodd = caller_class, iodd
        self.base = M.SimBaseDriver(options={"initMaster": ""})
        self.callers = []

    def add(self, i):
        master = self.base.createSimMasterDriver("scale%d" % i, 4, "RIR")
        self.masters.append(master)
        master.connect()
        caller = self.Varnix(self.iodd)
        self.callers.append(caller)
        self.devices.append(caller.createSimDevice(master, 1, self.base))
        if caller.connect() is not True:
            raise AssertionError("simulated device %d did not connect" % i)

    def event(self, i):
        Sim = self.M.Sim
        self.devices[i].triggerEvent(EVENT_CODE, Sim.EventType.WARNING, Sim.EventMode.APPEARED,
                                     Sim.EventSource.DEVICE)

    def close(self):
        for caller in self.callers:
            with contextlib.suppress(Exception):
                caller.connected and caller.disconnect()
        for master in self.masters:
            with contextlib.suppress(Exception):
                master.connected() and master.disconnect(None, True)
        if self.base.isValid():
            self.base.close()


class RirIp(Subject):
    name = "RIR-IP"

    def __init__(self, caller_class, iodd):
        super().__init__()
        from family_worlds import LOOPBACK_NET, PD_IN
        from quorvel.base import _Corvane as V

        self.Varnix, self.iodd, self.pdIn = caller_class, iodd, PD_IN
        self.peer = ManyRirMasters()
        self.base = V.RirIpBaseDriver(options={"interfaces": dict(LOOPBACK_NET), "timeout": 0.3})
        self.callers = []

    @property
    def peerCpu(self):
        return self.peer.cpu

    @property
    def peerRequests(self):
        return self.peer.requests

    def add(self, i):
        from family_worlds import DEVICE, VENDOR
        from peers.rir_ip import PAGE1, RirMasterModel

        page1 = PAGE1[:5] + bytes([0x83, 0x81]) + VENDOR.to_bytes(2, "big") + DEVICE.to_bytes(3, "big") + PAGE1[12:]
        model = RirMasterModel(page1=page1)
        model.ports[1].params[(66, 0)] = b"\x01"
        model.ports[1].pd_in = self.pdIn
        host = self.peer.add(i, model)
        master = self.base.getMaster(host, connect=True)
        self.masters.append(master)
        caller = self.Varnix(self.iodd)
        self.callers.append(caller)
        if caller.connect(master, 1) is not True:
            raise AssertionError("RIR-IP device %d did not connect" % i)
        self.devices.append(caller._dev)

    def event(self, i):
        from peers.rir_ip import DRIVER_PORT, event_telegram

        self.peer.models[i].transmit(event_telegram(1, EVENT_CODE), ("127.0.0.1", DRIVER_PORT))

    def close(self):
        for caller in self.callers:
            with contextlib.suppress(Exception):
                caller.connected and caller.disconnect()
        for master in self.masters:
            with contextlib.suppress(Exception):
                master.connected() and master.disconnect(None, True)
        if self.base.isValid():
            self.base.close()
        self.peer.close()


# ----------------------------------------------------------------------------------- the run


class Readers:
    """Bench threads reading every device's process data at READ_HZ to absolute deadlines."""

    def __init__(self, devices):
        self._stop = threading.Event()
        n = min(READERS, len(devices))
        self._done = [0] * n  # reads of each thread, each written by its own thread only
        self._failed = [0] * n
        self._threads = [threading.Thread(target=self._run, args=(k, devices[k::n]), daemon=True,
                                          name="scale reader %d" % k) for k in range(n)]

    @property
    def reads(self):
        return sum(self._done)

    @property
    def errors(self):
        return sum(self._failed)

    def _run(self, k, devices):
        period = 1 / READ_HZ
        deadline = time.perf_counter()
        while not self._stop.is_set():
            for device in devices:
                if self._stop.is_set():
                    return
                try:
                    device.readProcessData()
                    self._done[k] += 1
                except Exception:  # noqa: BLE001 (counted; the figures show it)
                    self._failed[k] += 1
            deadline += period
            delay = deadline - time.perf_counter()
            if delay > 0:
                self._stop.wait(delay)
            else:
                deadline = time.perf_counter()  # late: the next round starts now, none is made up

    def __enter__(self):
        for t in self._threads:
            t.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        for t in self._threads:
            t.join(5)


class EventClock:
    """Event callbacks on every master; the time from the event's injection to its callback."""

    def __init__(self, subject):
        self.subject = subject
        self.sent = {}
        self.latencies = []
        self._lock = threading.Lock()
        for i, master in enumerate(subject.masters):
            master.setEventCallback(None, lambda *event, i=i: self._arrived(i))

    def _arrived(self, i):
        now = time.perf_counter()
        with self._lock:
            sent = self.sent.pop(i, None)
            if sent is not None:
                self.latencies.append(now - sent)

    def inject(self, i):
        """An event on master i, unless its last one is still under way."""
        with self._lock:
            if i in self.sent:
                return
            self.sent[i] = time.perf_counter()
        self.subject.event(i)

    def close(self):
        for master in self.subject.masters:
            with contextlib.suppress(Exception):
                master.setEventCallback(None, None)


def _measure(subject, count, cfg, before, setup):
    """The rows of one subject at one count, measured in slices."""
    slices, seconds = _slices(cfg)
    label = "%s, %d master%s" % (subject.name, count, "" if count == 1 else "s")
    threads, rss, cpu, share, wire = [], [], [], [], []
    clock = EventClock(subject)
    nextMaster = 0
    try:
        with Readers(subject.devices) as readers:
            time.sleep(0.2)  # the readers' first round
            for k in range(slices):
                reads0, cpu0, peer0, t0 = readers.reads, _cpu(), subject.peerCpu, time.perf_counter()
                requests0 = subject.peerRequests
                # an event every tenth of the slice, on the next master without one under way
                for j in range(10):
                    clock.inject(nextMaster)
                    nextMaster = (nextMaster + max(1, count // (10 * slices))) % count
                    time.sleep(seconds / 10)
                took = time.perf_counter() - t0
                threads.append((_libraryThreads() - before["threads"]) / count)
                rss.append((_rss() - before["rss"]) / count / 1024)
                cpu.append(100 * (_cpu() - cpu0 - (subject.peerCpu - peer0)) / took / count)
                share.append(100 * (readers.reads - reads0) / (count * READ_HZ * took))
                wire.append((subject.peerRequests - requests0) / took / count)
            deadline = time.perf_counter() + 2  # events still under way
            while clock.sent and time.perf_counter() < deadline:
                time.sleep(0.02)
            errors = readers.errors
    finally:
        clock.close()
    if len(clock.latencies) < 3:
        raise AssertionError("%s: %d of %d events reached their callback" % (label, len(clock.latencies),
                                                                             len(clock.latencies) + len(clock.sent)))
    return [
        row(GROUP, label + ": threads per master", "threads", threads, setupSecondsPerMaster=setup / count),
        row(GROUP, label + ": resident memory per master", "kB", rss),
        row(GROUP, label + ": CPU per master", "% of a core", cpu, readErrors=errors),
        row(GROUP, label + ": wanted 10 Hz reads done", "%", share, requestsPerMasterPerSecond=wire),
        row(GROUP, label + ": event latency", "s", clock.latencies, lost=len(clock.sent)),
    ]


def _subject(kind, caller_class, iodd):
    return {"simulated": Simulated, "RIR-IP": RirIp}[kind](caller_class, iodd)


def _openSubject(kind, caller_class, iodd, attempts=10):
    """The subject; None when another process (a test run beside the benchmark) keeps holding the
    driver's fixed port."""
    for attempt in range(attempts):
        try:
            return _subject(kind, caller_class, iodd)
        except OSError as e:
            if e.errno != errno.EADDRINUSE:
                raise
            time.sleep(3)
    return None


def _runCount(kind, count, cfg, caller_class, iodd):
    existing = set(threading.enumerate())
    before = {"threads": _libraryThreads(), "rss": _rss()}
    subject = _openSubject(kind, caller_class, iodd)
    if subject is None:
        harness.missing("%s: %s, %d masters" % (GROUP, kind, count), "the driver's port is held by another process")
        return []
    try:
        started = time.perf_counter()
        for i in range(count):
            subject.add(i)
            if time.perf_counter() - started > SETUP_BUDGET_S:
                harness.missing("%s: %s, %d masters" % (GROUP, kind, count),
                                "set-up took over %d s at %d masters" % (SETUP_BUDGET_S, i + 1))
                return []
        return _measure(subject, count, cfg, before, time.perf_counter() - started)
    finally:
        subject.close()
        # the timers of the closed masters end in their own time; the next count starts without them
        deadline = time.monotonic() + 10
        for t in set(threading.enumerate()) - existing:
            t.join(max(0.0, deadline - time.monotonic()))


def run(cfg):
    from quorvel.base import Tessaly
    from quorvel.base import _CorvaneBase as F
    from quorvel.varnix import DEMO_IODD, Varnix

    import family_worlds  # noqa: F401 (puts the test peers on the path)

    before = Tessaly.CommonDriverManager.iodd
    caller = Varnix(DEMO_IODD).register()
    rows = []
    try:
        for kind in ("simulated", "RIR-IP"):
            for count in _counts(cfg):
                rows += _runCount(kind, count, cfg, Varnix, DEMO_IODD)
    finally:
        caller.unregister()
        Tessaly.CommonDriverManager.iodd = before
        F.IoddBaseDriver.clearMasterIps()
    if not cfg.quick:
        plot(rows)
    return rows


# ----------------------------------------------------------------------------------- the plot

PLOTTED = (("CPU per master", "CPU per master (% of a core)"), ("resident memory per master", "memory per master (kB)"),
           ("wanted 10 Hz reads done", "wanted 10 Hz reads done (%)"), ("event latency", "event latency, median (s)"))


def plot(rows, path=PLOT):
    """Cost per master against the number of masters, one line per subject."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    series = {}  # (metric, subject) -> [(count, median)]
    for r in rows:
        head, metric = r["name"].split(": ", 1)
        subject, masters = head.rsplit(", ", 1)
        series.setdefault((metric, subject), []).append((int(masters.split()[0]), r["median"]))
    fig, axes = plt.subplots(1, len(PLOTTED), figsize=(4 * len(PLOTTED), 3.6))
    for ax, (metric, title) in zip(axes, PLOTTED):
        for (m, subject), points in sorted(series.items()):
            if m == metric:
                ax.plot(*zip(*sorted(points)), marker="o", label=subject)
        ax.set_xscale("log")
        ax.set_xlabel("masters in one process")
        ax.set_title(title, fontsize=10)
        ax.grid(True, alpha=0.3)
    axes[0].legend()
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
