"""Fake vi-Vod masters over Bluetooth LE in a `FakeBleak` world: the GATT face of the vi-Vod model of
`peers.vivod` (the command characteristic answering by notifications, the process-data-in
characteristic, the GATT name at handle 21), with the harness faults per command.

    world = FakeBleak()
    peer = ViVodBlePeer(world, "C0:FF:EE:00:00:01")
    peer.fault(0x04, Fault("late", delay=0.3))    # the next ISDU reply arrives late
"""
from peers.fake_bleak import Peripheral
from peers.faults import NONE
from peers.vivod import ViVodModel

SERVICE = "82d3bd6c-e61e-4c82-f343-77126cdcf903"
RW = "309bafc8-8203-4782-0d4a-7f33a3d1dbc9"
PD_IN = "35163022-af20-20ae-164a-c8d66593bf13"
NAME_HANDLE = 21


class ViVodBlePeer:
    """One vi-Vod master in `world`. `rw`, `pd_in` and `gatt_name` (None: left out) choose what its
    GATT table offers; `service_uuids` what it advertises."""

    def __init__(self, world, address, model=None, name="viVod BLE", gatt_name="Line 4 master", rw=True, pd_in=True,
                 service_uuids=(SERVICE,)):
        self.model = model or ViVodModel()
        self.requests = []  # request frames in the order written
        self._faults = {}  # command -> [Fault, ...], each used once
        characteristics = {}
        if rw:
            characteristics[RW] = b""
        if pd_in:
            characteristics[PD_IN] = self.model.pd_in
        if gatt_name is not None:
            characteristics[NAME_HANDLE] = gatt_name.encode()
        self.device = world.add(Peripheral(address, name=name, service_uuids=service_uuids,
                                           characteristics=characteristics, respond=self._respond))

    @property
    def address(self):
        return self.device.address

    def fault(self, cmd, *faults):
        """The next replies to `cmd` take these faults, one each."""
        self._faults.setdefault(cmd, []).extend(faults)

    def _respond(self, uuid, data):
        if uuid != RW:
            return []
        self.requests.append(bytes(data))
        answer = self.model.answer(data)
        if answer is None:
            return []
        queued = self._faults.get(data[0]) or []
        fault = NONE
        while queued:
            planned = queued.pop(0)
            if not planned.halted.is_set():  # a halted fault is over
                fault = planned
                break
        now, later = [], 0.0
        for delay, chunk in fault.shape(answer):
            later += delay
            if later:
                self.device.notify_later(RW, chunk, later)
            else:
                now.append((RW, chunk))
        return now

    def commands(self, cmd):
        return [r for r in self.requests if r[0] == cmd]

    def set_pd_in(self, data):
        self.model.pd_in = bytes(data)
        self.device.characteristics[PD_IN] = bytearray(data)

    def notify_pd(self, data=None):
        """One process-data notification (the master's 250 ms grid tick)."""
        self.device.notify(PD_IN, self.model.pd_in if data is None else data)

    def send(self, frame):
        """An unasked frame (an event) on the command characteristic."""
        self.device.notify(RW, frame)

