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
from vivod_ip import ViVodTourParts

from peers.fake_bleak import FakeBleak
from peers.vivod_ble import ViVodBlePeer
from quorvel.base import _Corvane, _CorvaneBase

ADDRESS = "C0:FF:EE:00:00:01"


class ViVodBleTour(ViVodTourParts, Tour):
    def start_peer(self, stack):
        world = FakeBleak()
        world.install(_peer.patcher(stack), _CorvaneBase)
        self.peer = ViVodBlePeer(world, ADDRESS)
        self.with_demo_sensor(self.peer.model)

    def base_driver(self):
        return _Corvane.ViVodBleBaseDriver(options={"timeout": 0.5})

    def set_process_data_in(self, data):
        self.peer.set_pd_in(data)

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
