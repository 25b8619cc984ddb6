"""A fake RIR-IP master: a `UdpFake` on 127.0.0.x at the masters' port 1999 answering RIR telegrams from
a small model (master record, ports with their configuration, device parameters, process data, data
storage, events and streams). The driver's socket is bound to port 2000; the fake answers the sender.

`RirIpNetwork` holds several fakes and the broadcast relay on 127.0.0.255:1999 for discovery.
The model's `silent` set names command codes it does not answer; `reply_override` maps a command code
to a callable `(request) -> telegram or None` replacing the model's answer.
"""
import threading

from peers.faults import NONE
from peers.udp import BroadcastRelay, UdpFake

MASTER_PORT = 1999
DRIVER_PORT = 2000
BROADCAST = "127.0.0.255"
LOOPBACK_NET = {"addr": "127.0.0.1", "netmask": "255.255.255.0"}

# Direct parameter page 1: cycle times 0, ISDU supported, 2 bytes PD in and out, vendor 0x0123, device 0x010203.
PAGE1 = bytes([0, 0, 0, 0x01, 0x11, 0x81, 0x81, 0x01, 0x23, 0x01, 0x02, 0x03, 0, 0, 0, 0])


def frame(code, port, data=b""):
    """A RIR telegram: length (whole telegram, little-endian), 02, code, port, data."""
    return (len(data) + 5).to_bytes(2, "little") + bytes([2, code, port]) + bytes(data)


def event_telegram(port, code, mode=0xC0, typ=0x30):
    data = bytes([1, mode, typ, 0, 0, code & 0xFF, code >> 8])
    return frame(0x04, port, data)


def master_record(fw=b"162", vid=0x1234, did=0x000011, stack=b"123"):
    return fw + b"\x00\x00\x00" + vid.to_bytes(2, "big") + did.to_bytes(3, "big") + stack + b"\x00"


class Port:
    def __init__(self, device=True, page1=PAGE1):
        self.device = device
        self.mode = 12 if device else 0  # RIR code: 12 operate, 0 inactive
        self.detail = 0
        self.dio_mode = 0
        self.block = None  # the last configuration block written, echoed back
        self.params = {(0, 0): page1, (64, 0): b"\x00\x01"} if device else {}
        self.pd_in = b"\x00\x00"
        self.pd_out = b""
        self.ds_image = b""


class RirMasterModel:
    def __init__(self, num_ports=4, vid=0x1234, did=0x11, name="BNI", mac=bytes([0, 0x19, 0x31, 0x0A, 0x0B, 0x0C]),
                 page1=PAGE1):
        self.vid, self.did, self.name, self.mac = vid, did, name, mac
        self.ports = [Port(device=(p == 1), page1=page1) for p in range(num_ports)]
        self.transmit = None  # transmit(telegram, to): an unsolicited datagram, set by the peer
        self.ds_chunk_size = 16
        self._stream = None  # (stop event, thread)
        self.samples_sent = 0  # stream telegrams sent since the model was made
        self.connect_result = 0
        self.silent = set()
        self.reply_override = {}
        self.lock = threading.Lock()

    # ------------------------------------------------------------------ answers

    def discovery_answer(self):
        return (b"\x00\x00\x02\x96\x00\x00" + self.mac + b"\xee" * 9 + self.name.encode() + b"\x00"
                + master_record(vid=self.vid, did=self.did))

    def handle(self, data, sender):
        if len(data) < 5:
            return None
        code, port = data[3], data[4]
        if code in self.silent:
            return None
        if code in self.reply_override:
            return self.reply_override[code](data)
        with self.lock:
            return self._answer(code, port, data, sender)

    # ------------------------------------------------------------------ data storage and streams

    def _ds_command(self, p, cmd):
        from quorvel.base import _Corvane as corvane  # the image codec the masters and drivers share
        vid, did = int.from_bytes(p.params[(0, 0)][7:9], "big"), int.from_bytes(p.params[(0, 0)][9:12], "big")
        if cmd == 1:
            stored = sorted(k for k in p.params if k[0] >= 2)
            data = {}
            for i, sub in stored:
                data.setdefault(i, {})[sub] = p.params[(i, sub)]
            p.ds_image = corvane.RirMasterDriver._genDataStorageData(vid, did, 0, stored, data, None)
        elif cmd == 2 and p.ds_image:
            _, _, _, index_list, data, _ = corvane.RirMasterDriver._processDataStorageData(1, {0: p.ds_image})
            for i, sub in index_list:
                p.params[(i, sub)] = data[i][sub]

    def _ds_read(self, port, sender, size=16):
        image = self.ports[port].ds_image
        if not image:  # no content: a telegram without chunk fields
            return frame(0x16, port, b"\x00")
        chunks = [image[i:i + size] for i in range(0, len(image), size)]
        telegrams = [frame(0x16, port, bytes([n | (0x80 if n == len(chunks) - 1 else 0)])
                           + len(c).to_bytes(2, "little") + c) for n, c in enumerate(chunks)]
        for t in telegrams[:-1]:
            self.transmit(t, sender)
        return telegrams[-1]

    def _stream_command(self, port, data, sender):
        self.stop_stream()
        if len(data) < 9:
            return frame(0x1E, port, b"\x00")
        dt = data[5]
        stop = threading.Event()

        def run():
            while not stop.wait(dt / 100.0):
                self.transmit(frame(0x20, port, self.ports[port].pd_in + b"\x00"), sender)
                self.samples_sent += 1

        thread = threading.Thread(target=run, name="rir fake stream", daemon=True)
        self._stream = (stop, thread)
        thread.start()
        return frame(0x1E, port, bytes([0, dt]))

    def stop_stream(self):
        if self._stream:
            stop, thread = self._stream
            stop.set()
            thread.join(2)
            self._stream = None

    def _answer(self, code, port, data, sender):
        n = len(self.ports)
        if code == 0x67:
            return frame(0x67, 0, master_record(vid=self.vid, did=self.did))
        if code == 0x99:
            return frame(0x99, 0, bytes([self.connect_result]))
        if code in (0x9A, 0x98, 0xB5, 0x9D):
            return frame(code, 0, b"\x00")
        if code == 0x96:
            return self.discovery_answer()
        if code == 0x0A and port == 0xFF:
            records = b""
            for p in self.ports:
                records += bytes([len(p.pd_in) + 1]) + p.pd_in + b"\x00" + b"\x01\x00"
            return frame(0x0A, 0xFF, records)
        if code == 0x10:
            if port < n:
                p = self.ports[port]
                block = p.block or bytes([p.detail, p.mode, 0x11, 0]) + bytes(25) + bytes([len(p.pd_in), 2])
                return frame(0x10, port, b"\x00" + block)
            if port < 2 * n:
                return frame(0x10, port, bytes([0, 0, self.ports[port - n].dio_mode]))
        if code == 0x0E and port < n:
            p = self.ports[port]
            return frame(0x0E, port, bytes([0, p.mode, 0x1E, 0, 0]) + PAGE1[7:9] + PAGE1[9:12])
        if port < n and code in (0x02, 0x03):
            p = self.ports[port]
            key = (int.from_bytes(data[5:7], "little"), data[7])
            if code == 0x02:
                if p.mode != 12 or key not in p.params:
                    return frame(0x82, port, b"\x80\x11")
                value = p.params[key]
                return frame(0x09, port, bytes([len(value)]) + value)
            if p.mode != 12:
                return frame(0x83, port, b"\x80\x11")
            p.params[key] = bytes(data[9:9 + data[8]])
            return frame(0x08, port)
        if code == 0x0F and len(data) >= 36:
            if port < n:
                p = self.ports[port]
                p.block = bytes(data[5:36])
                p.detail, p.mode = p.block[0], (p.block[1] if p.device or p.block[1] != 12 else 12)
            elif port < 2 * n:
                self.ports[port - n].dio_mode = data[6]
            return frame(0x0F, port)
        if code == 0x0A and port < n:
            return frame(0x0A, port, self.ports[port].pd_in + b"\x00")
        if code == 0x0B and port < n:
            self.ports[port].pd_out = bytes(data[5:])
            return frame(0x0B, port, b"\x00")
        if code == 0x01:
            return frame(0x01, port, b"\x00")
        if code == 0x15 and port < n:
            self._ds_command(self.ports[port], data[5])
            return frame(0x15, port, b"\x00")
        if code == 0x16 and port < n:
            return self._ds_read(port, sender)
        if code == 0x18 and port < n:
            self.ports[port].ds_incoming = b""
            return frame(0x18, port, b"\x00" + self.ds_chunk_size.to_bytes(2, "little"))
        if code == 0x17 and port < n:
            p = self.ports[port]
            p.ds_incoming += bytes(data[8:8 + int.from_bytes(data[6:8], "little")])
            if data[5] & 0x80:
                p.ds_image = p.ds_incoming
            return frame(0x17, port, b"\x00")
        if code == 0x1E:
            return self._stream_command(port, data, sender)
        return frame(0x02, port, b"\x05")  # master error 5: not supported here


class RirIpPeer:
    """One fake master at 127.0.0.<n>:1999 with its model."""

    def __init__(self, n, model=None, fault=NONE):
        self.model = model or RirMasterModel()
        self.fake = UdpFake(f"127.0.0.{n}", MASTER_PORT, self.model.handle, fault)
        self.model.transmit = self.fake.send
        self._senders = []

    @property
    def host(self):
        return self.fake.host

    def requests(self, code=None):
        return [d for d, _ in self.fake.received if code is None or (len(d) > 3 and d[3] == code)]

    def wait_requests(self, n, code=None, timeout=5.0):
        """Waits until `n` requests (of `code`) have arrived; returns them."""
        self.fake.wait_until(lambda: len(self.requests(code)) >= n, timeout)
        return self.requests(code)

    def push(self, telegram, to=("127.0.0.1", DRIVER_PORT)):
        """An unsolicited telegram (event, stream) to the driver's socket."""
        self.fake.send(telegram, to)

    def keep_sending(self, telegram, every=0.02, count=1500, to=("127.0.0.1", DRIVER_PORT)):
        """Sends `telegram` unasked every `every` s, `count` times at most, on a daemon thread; returns
        (thread, stop event). The traffic goes on while the thread is alive."""
        stop = threading.Event()

        def run():
            for _ in range(count):
                if stop.wait(every):
                    return
                self.fake.send(telegram, to)

        thread = threading.Thread(target=run, name=f"rir fake traffic {self.host}", daemon=True)
        thread.start()
        self._senders.append((stop, thread))
        return thread, stop

    def close(self):
        for stop, thread in self._senders:
            stop.set()
            thread.join(2)
        self.model.stop_stream()
        self.fake.close()


class RirIpNetwork:
    """Fakes on 127.0.0.<n>:1999 and the broadcast relay; close it to stop them all."""

    def __init__(self):
        self.peers = []
        self.relay = BroadcastRelay(BROADCAST, MASTER_PORT, [])

    def add(self, n, model=None, fault=NONE):
        peer = RirIpPeer(n, model, fault)
        self.peers.append(peer)
        self.relay.fakes.append(peer.fake)
        return peer

    def close(self):
        self.relay.close()
        for p in self.peers:
            p.close()
