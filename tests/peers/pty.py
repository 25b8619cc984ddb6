"""A fake USB master on a pseudo-terminal pair.

The driver opens `device` (the slave's name, /dev/pts/N) as it would open a USB serial port; a
daemon thread reads the master end, cuts what arrives into requests and answers each through a
protocol callback, `handler(request) -> bytes | None` (None: no answer). Every reply goes out as
the fault of the moment shapes it (`tests/peers/faults.py`): the next entry of `faults`, else
`fault`. "reset" and "eof" make the peer go away like an unplugged master: both ends close, so the
driver's reads fail and the device name disappears once the driver lets go of it too.

Fake port listings (`port_info`) stand in for `serial.tools.list_ports.comports()` entries.
"""
import os
import select
import threading
import tty

from serial.tools.list_ports_common import ListPortInfo

from .faults import NONE


def lines(buffer: bytes):
    """Newline framing: (one request without its b"\\n", the rest), or (None, buffer) for more bytes."""
    head, sep, rest = buffer.partition(b"\n")
    if not sep:
        return None, buffer
    return head, rest


class PtyPeer:
    def __init__(self, handler, split=lines, fault=NONE):
        self.handler = handler
        self.split = split
        self.fault = fault
        self.faults = []
        self.requests = []
        self.replies = []  # every reply, once its writes are done (a late one after its delay)
        self._seen = threading.Condition()  # notified at each request and each reply
        self._master, self._slave = os.openpty()
        # The peer keeps the slave end open too, so the line stays up while the driver closes and
        # reopens its port; raw mode, so no echo or line editing touches the bytes.
        tty.setraw(self._slave)
        self.device = os.ttyname(self._slave)
        self._stop = threading.Event()
        self._closed = False
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, name=f"pty peer {self.device}", daemon=True)
        self._thread.start()

    def _reply(self, request):
        reply = self.handler(request)
        if reply is None:
            return True
        fault = self.fault
        while self.faults:
            planned = self.faults.pop(0)
            if not planned.halted.is_set():  # a halted fault is over
                fault = planned
                break
        writes = 0
        for delay, chunk in fault.shape(reply):
            if delay and self._stop.wait(delay):
                return True
            os.write(self._master, chunk)
            writes += 1
        fault.written.set()
        if writes and fault.kind != "chatter":
            with self._seen:
                self.replies.append(reply)
                self._seen.notify_all()
        return fault.closes is None

    def _wait(self, what, n, timeout):
        with self._seen:
            if not self._seen.wait_for(lambda: len(what) >= n, timeout):
                raise AssertionError(f"pty peer: {len(what)} of {n} after {timeout} s")
        return what

    def wait_requests(self, n, timeout=5.0):
        """Waits until `n` requests have arrived; returns them."""
        return self._wait(self.requests, n, timeout)

    def wait_replies(self, n, timeout=5.0):
        """Waits until `n` replies have been written out; returns them."""
        return self._wait(self.replies, n, timeout)

    def _run(self):
        buffer = b""
        while not self._stop.is_set():
            ready, _, _ = select.select([self._master], [], [], 0.02)
            if not ready:
                continue
            try:
                data = os.read(self._master, 4096)
            except OSError:
                return
            buffer += data
            while True:
                request, buffer = self.split(buffer)
                if request is None:
                    break
                with self._seen:
                    self.requests.append(request)
                    self._seen.notify_all()
                if not self._reply(request):
                    self._close_fds()
                    return

    def _close_fds(self):
        with self._lock:
            if self._closed:
                return
            self._closed = True
            os.close(self._master)
            os.close(self._slave)

    def unplug(self):
        """The master goes away: the thread ends and both ends close."""
        self._stop.set()
        if threading.current_thread() is not self._thread:
            self._thread.join(2)
        self._close_fds()

    close = unplug

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def port_info(device, vid=0x2843, pid=0x0100, serial_number="S0001", manufacturer=" RIR GmbH ",
              description="IO-Link USB Master", product="IOL-USB", name=None):
    """One entry of a port listing, as `comports()` gives it."""
    info = ListPortInfo(device, skip_link_detection=True)
    info.name = name if name is not None else os.path.basename(device)
    info.vid = vid
    info.pid = pid
    info.serial_number = serial_number
    info.manufacturer = manufacturer
    info.description = description
    info.product = product
    return info
