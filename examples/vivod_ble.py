"""A vi-Vod master over Bluetooth LE (one IO-Link port), end to end without hardware or adapter: a fake
radio world stands in for the Bluetooth LE stack (`bleak`), with a fake master at C0:FF:EE:00:00:01 and
the demo sensor on its port. The port's configuration is fixed, and the masters have no data storage
and report no events: the driver refuses these.

The master's and the device's operations are coroutines run on the library's shared event loop. Called
from a plain thread, as the walk does, each one blocks until its result is there; inside a coroutine on
that loop (a method of your own decorated with `_CorvaneBase.hybrid_method`), the same calls give
coroutines to await, as the step "awaited on the loop" shows.

    python examples/vivod_ble.py [--stream-seconds S]
"""
import _peer
from _tour import Tour, main, show

from peers.fake_bleak import FakeBleak
from peers.vivod import PAGE1
from peers.vivod_ble import ViVodBlePeer
from quorvel.base import Tessaly, _Corvane, _CorvaneBase

ADDRESS = "C0:FF:EE:00:00:01"


class ViVodBleTour(Tour):
    DEVICE_PORT = FREE_PORT = 0  # the master's one port

    def start_peer(self, stack):
        world = FakeBleak()
        world.install(_peer.patcher(stack), _CorvaneBase)
        self.peer = ViVodBlePeer(world, ADDRESS)
        model = self.peer.model
        model.page1 = PAGE1[:7] + (65000).to_bytes(2, "big") + (54017).to_bytes(3, "big") + PAGE1[12:]  # demo sensor
        model.parameters[(64, 0)] = (500).to_bytes(2, "big")
        model.parameters[(66, 0)] = b"\x01"  # the process-data layout selector

    def base_driver(self):
        return _Corvane.ViVodBleBaseDriver(options={"timeout": 0.5})

    def target(self):
        return self.peer.address

    def set_process_data_in(self, data):
        self.peer.set_pd_in(data)

    def received_process_data(self):
        return self.peer.model.received_pd[-1]

    def events_offered(self, caller):
        try:
            caller.readEvent()
        except Tessaly.NotImplementedYet as e:
            show("read event", f"refused: {type(e).__name__}: {e}")
            return False
        return True

    def process_data(self, device):
        super().process_data(device)
        pd_in, switch_point = self.read_on_the_loop(device)
        show("awaited on the loop", f"process data {bytes(pd_in).hex()}, index 64 {bytes(switch_point).hex()}")

    @_CorvaneBase.hybrid_method
    async def read_on_the_loop(self, device):
        # Runs on the shared loop: there the device's operations are coroutines, awaited in turn.
        pd_in = await device.readProcessData()
        return pd_in, await device.read(64)


if __name__ == "__main__":
    main(ViVodBleTour, __doc__)
