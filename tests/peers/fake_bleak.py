"""A fake of the Bluetooth LE stack `bleak`: a scanner that sees advertisements, a client with GATT
characteristics and notifications, and the faults of a real link, without an adapter.

The classes keep bleak's public signatures (tests/framework/test_ble_base.py compares them with the
installed bleak). One `FakeBleak` is one radio world: the peripherals in it, what the adapter does,
and a record of every scan and client:

    world = FakeBleak()
    dev = world.add(Peripheral("C0:FF:EE:00:00:01", name="master", service_uuids=[SERVICE],
                               characteristics={INFO: b"..."}))
    world.install(monkeypatch, framework_module)    # the driver's BleakScanner, BleakClient, ... are ours

Faults:
  world.adapter_error   raised by every scan (no adapter, adapter off, stack errors)
  world.scan_hangs      a scan never ends (until cancelled)
  dev.in_range = False  not advertised; a connect fails after `world.connect_wait` like a time-out
  dev.connect_failures  the next n connects fail with BleakError
  dev.silent            characteristics that never answer: a read waits until the link drops, a write
                        gets no notification
  dev.drop_on           operations ("read", "write", "start_notify") during which the link drops
  dev.drop()            the link is lost now (from any thread); out_of_range=True keeps it lost
  dev.lookup_error      raised by every characteristic look-up in the client's `services`

Characteristics are keyed by UUID text or, for those a device offers by handle only, by an int handle;
`client.services.get_characteristic` finds both, as bleak's service collection does.

Notifications and disconnect callbacks are delivered on the event loop of the connected client, as
bleak delivers them.
"""
import asyncio
import enum
import inspect
import sys
import threading
import types
from typing import Any, NamedTuple, Optional


class BleakError(Exception):
    """Base of the stack's errors."""


class BleakBluetoothNotAvailableReason(enum.Enum):
    NO_BLUETOOTH = 1
    NO_BLE_CENTRAL_ROLE = 2
    POWERED_OFF = 3
    DENIED_BY_USER = 4
    DENIED_BY_SYSTEM = 5
    DENIED_BY_UNKNOWN = 6
    UNKNOWN = 7


class BleakBluetoothNotAvailableError(BleakError):
    def __init__(self, msg: str, reason: BleakBluetoothNotAvailableReason) -> None:
        super().__init__(msg, reason)
        self.reason = reason


class BleakDeviceNotFoundError(BleakError):
    def __init__(self, identifier: str, *args: object) -> None:
        super().__init__(*args)
        self.identifier = identifier


class BleakCharacteristicNotFoundError(BleakError):
    def __init__(self, char_specifier) -> None:
        super().__init__(f"Characteristic {char_specifier} was not found!")
        self.char_specifier = char_specifier


class BLEDevice:
    def __init__(self, address: str, name: Optional[str], details: Any, **kwargs: Any) -> None:
        self.address = address
        self.name = name
        self.details = details

    def __repr__(self):
        return f"BLEDevice({self.address}, {self.name})"


class AdvertisementData(NamedTuple):
    local_name: Optional[str]
    manufacturer_data: dict
    service_data: dict
    service_uuids: list
    tx_power: Optional[int]
    rssi: int
    platform_data: tuple


class BleakGATTCharacteristic:
    def __init__(self, uuid, handle=0):
        self.uuid = uuid
        self.handle = handle

    def __repr__(self):
        return f"{self.uuid} (Handle: {self.handle})"


def _key(char_specifier):
    """Characteristics are known by lower-case UUID text, by handle, or by a characteristic object."""
    if isinstance(char_specifier, BleakGATTCharacteristic):
        return char_specifier.handle if char_specifier.uuid is None else char_specifier.uuid
    if isinstance(char_specifier, int):
        return char_specifier
    return str(char_specifier).lower()


class Peripheral:
    """One device in the fake radio world."""

    def __init__(self, address, name=None, service_uuids=(), manufacturer_data=None, rssi=-60, tx_power=None,
                 characteristics=None, respond=None):
        self.address = address
        self.name = name
        self.service_uuids = list(service_uuids)
        self.manufacturer_data = dict(manufacturer_data or {})
        self.rssi = rssi
        self.tx_power = tx_power
        self.characteristics = {_key(k): bytearray(v) for k, v in (characteristics or {}).items()}
        # respond(uuid, data) -> [(uuid, bytes), ...]: the notifications a write makes the device send
        self.respond = respond
        self.in_range = True
        self.connect_failures = 0
        self.silent = set()
        self.hang_on = set()  # operations ("write", "start_notify", "stop_notify") that end only with the link
        self.drop_on = set()
        self.writes = []  # (uuid, bytes) in the order written
        self.lookup_error = None
        self._links = set()
        self._lock = threading.Lock()

    def advertisement(self):
        return AdvertisementData(self.name, dict(self.manufacturer_data), {}, list(self.service_uuids), self.tx_power,
                                 self.rssi, ())

    @property
    def connected_clients(self):
        with self._lock:
            return list(self._links)

    def notify(self, uuid, data):
        """The device sends a notification on `uuid` to every connected client that subscribed."""
        for client in self.connected_clients:
            client._loop.call_soon_threadsafe(client._deliver, _key(uuid), bytes(data))

    def notify_later(self, uuid, data, delay):
        """As notify, `delay` seconds from now."""
        for client in self.connected_clients:
            client._loop.call_soon_threadsafe(client._loop.call_later, delay, client._deliver, _key(uuid), bytes(data))

    def drop(self, out_of_range=False):
        """The link to every connected client is lost now; callable from any thread."""
        if out_of_range:
            self.in_range = False
        for client in self.connected_clients:
            client._loop.call_soon_threadsafe(client._lose)

    def _has(self, key):
        if key not in self.characteristics:
            raise BleakCharacteristicNotFoundError(key)


class _Services:
    """The discovered services of a connected client: its characteristics by UUID or handle."""

    def __init__(self, device):
        self._device = device
        keys = list(device.characteristics)
        free = iter(h for h in range(1, 1000) if h not in keys)
        self.characteristics = {}
        for key in keys:
            handle = key if isinstance(key, int) else next(free)
            self.characteristics[handle] = BleakGATTCharacteristic(None if isinstance(key, int) else key, handle)

    def get_characteristic(self, specifier):
        if self._device.lookup_error is not None:
            raise self._device.lookup_error
        if isinstance(specifier, int):
            return self.characteristics.get(specifier)
        key = _key(specifier)
        return next((c for c in self.characteristics.values() if c.uuid == key), None)


class _Scanner:
    """bleak.BleakScanner of one fake world."""

    _world = None

    def __init__(self, detection_callback=None, service_uuids=None, scanning_mode="active", *, bluez={}, cb={},
                 backend=None, **kwargs) -> None:
        self._detection_callback = detection_callback
        self._service_uuids = service_uuids

    @classmethod
    async def discover(cls, timeout: float = 5.0, *, return_adv: bool = False, **kwargs):
        world = cls._world
        world.scans.append(dict(timeout=timeout, return_adv=return_adv, **kwargs))
        if world.adapter_error is not None:
            raise world.adapter_error
        if world.scan_hangs:
            await asyncio.get_running_loop().create_future()  # ends only when cancelled
        await asyncio.sleep(min(timeout, world.scan_wait))
        seen = [p for p in world.peripherals.values() if p.in_range]
        if return_adv:
            return {p.address: (BLEDevice(p.address, p.name, None), p.advertisement()) for p in seen}
        return [BLEDevice(p.address, p.name, None) for p in seen]

    @classmethod
    async def find_device_by_address(cls, device_identifier: str, timeout: float = 10.0, **kwargs):
        found = await cls.discover(timeout=timeout, return_adv=False, **kwargs)
        return next((d for d in found if d.address.lower() == device_identifier.lower()), None)


class _Client:
    """bleak.BleakClient of one fake world."""

    _world = None

    def __init__(self, address_or_ble_device, disconnected_callback=None, services=None, *, timeout=30, pair=False,
                 bluez={}, winrt={}, backend=None, **kwargs) -> None:
        self.address = getattr(address_or_ble_device, "address", address_or_ble_device)
        self.timeout = timeout
        self.disconnected_callback = disconnected_callback
        self._peripheral = None
        self._loop = None
        self._subscribed = {}  # characteristic -> callback
        self._waiting = set()  # futures of operations that end only with the link
        self.connects = 0
        self.disconnects = 0
        self._world.clients.append(self)

    def __repr__(self):
        return f"BleakClient({self.address}, connected={self.is_connected})"

    @property
    def name(self):
        return self._peripheral.name if self._peripheral else None

    @property
    def services(self):
        if self._peripheral is None:
            raise BleakError("Service Discovery has not been performed yet")
        return _Services(self._peripheral)

    @property
    def is_connected(self) -> bool:
        return self._peripheral is not None

    @property
    def subscribed(self):
        return set(self._subscribed)

    async def __aenter__(self):
        await self.connect()
        return self

    async def __aexit__(self, exc_type, exc_val, exc_tb):
        await self.disconnect()

    async def connect(self, **kwargs) -> None:
        self.connects += 1
        device = self._world.peripherals.get(self.address)
        if device is None or not device.in_range:
            await asyncio.sleep(min(self.timeout, self._world.connect_wait))
            raise BleakDeviceNotFoundError(self.address, f"Device with address {self.address} was not found.")
        if device.connect_failures:
            device.connect_failures -= 1
            await asyncio.sleep(0)
            raise BleakError(f"{self.address}: failed to connect")
        await asyncio.sleep(0)
        self._loop = asyncio.get_running_loop()
        self._peripheral = device
        with device._lock:
            device._links.add(self)

    async def disconnect(self) -> None:
        self.disconnects += 1
        if self._peripheral is not None:
            self._lose()
        await asyncio.sleep(0)

    async def read_gatt_char(self, char_specifier, *, use_cached: bool = False, **kwargs) -> bytearray:
        device, key = self._operation("read", char_specifier)
        if key in device.silent:
            await self._until_link_lost()
        return bytearray(device.characteristics[key])

    async def write_gatt_char(self, char_specifier, data, response=None) -> None:
        device, key = self._operation("write", char_specifier)
        if "write" in device.hang_on:
            await self._until_link_lost()
        device.writes.append((key, bytes(data)))
        device.characteristics[key] = bytearray(data)
        await asyncio.sleep(0)
        if key not in device.silent and device.respond is not None:
            for uuid, reply in device.respond(key, bytes(data)) or ():
                device.notify(uuid, reply)

    async def start_notify(self, char_specifier, callback, *, bluez={}, cb={}, **kwargs) -> None:
        device, key = self._operation("start_notify", char_specifier)
        if "start_notify" in device.hang_on:
            await self._until_link_lost()
        self._subscribed[key] = callback
        await asyncio.sleep(0)

    async def stop_notify(self, char_specifier) -> None:
        device, key = self._operation("stop_notify", char_specifier)
        if "stop_notify" in device.hang_on:
            await self._until_link_lost()
        self._subscribed.pop(key, None)
        await asyncio.sleep(0)

    # -- the link

    def _operation(self, name, char_specifier):
        device = self._peripheral
        if device is None:
            raise BleakError("Not connected")
        key = _key(char_specifier)
        device._has(key)
        if name in device.drop_on:
            device.drop_on.discard(name)
            self._lose()
            raise BleakError(f"{self.address}: disconnected during {name}")
        return device, key

    async def _until_link_lost(self):
        waiter = self._loop.create_future()
        self._waiting.add(waiter)
        try:
            await waiter
        finally:
            self._waiting.discard(waiter)

    def _deliver(self, key, data):
        callback = self._subscribed.get(key)
        if callback is None or self._peripheral is None:
            return
        result = callback(BleakGATTCharacteristic(key), bytearray(data))
        if inspect.isawaitable(result):
            asyncio.ensure_future(result)

    def _lose(self):
        """On the client's loop: the link is gone, waiting operations fail, the callback is called."""
        device, self._peripheral = self._peripheral, None
        if device is None:
            return
        with device._lock:
            device._links.discard(self)
        self._subscribed.clear()
        for waiter in list(self._waiting):
            if not waiter.done():
                waiter.set_exception(BleakError(f"{self.address}: disconnected"))
        if self.disconnected_callback is not None:
            self._loop.call_soon(self.disconnected_callback, self)


class FakeBleak:
    """One fake radio world and the `bleak` names bound to it."""

    def __init__(self):
        self.peripherals = {}
        self.adapter_error = None
        self.scan_hangs = False
        self.scan_wait = 0.01  # a scan lasts min(timeout, scan_wait)
        self.connect_wait = 0.01  # a connect to an absent device fails after min(timeout, connect_wait)
        self.scans = []
        self.clients = []
        self.BleakScanner = type("BleakScanner", (_Scanner,), {"_world": self})
        self.BleakClient = type("BleakClient", (_Client,), {"_world": self})
        self.exc = types.SimpleNamespace(
            BleakError=BleakError, BleakBluetoothNotAvailableError=BleakBluetoothNotAvailableError,
            BleakBluetoothNotAvailableReason=BleakBluetoothNotAvailableReason,
            BleakDeviceNotFoundError=BleakDeviceNotFoundError,
            BleakCharacteristicNotFoundError=BleakCharacteristicNotFoundError)

    def add(self, peripheral):
        self.peripherals[peripheral.address] = peripheral
        return peripheral

    def module(self):
        """The `bleak` module of this world, with its `bleak.exc`."""
        bleak = types.ModuleType("bleak")
        bleak.BleakScanner, bleak.BleakClient = self.BleakScanner, self.BleakClient
        bleak.BleakError, bleak.BLEDevice, bleak.AdvertisementData = BleakError, BLEDevice, AdvertisementData
        bleak.BleakGATTCharacteristic = BleakGATTCharacteristic
        exc = types.ModuleType("bleak.exc")
        vars(exc).update(vars(self.exc))
        bleak.exc = exc
        return bleak, exc

    def install(self, monkeypatch, framework):
        """Makes this world the stack the framework module and `import bleak` see, for one test."""
        bleak, exc = self.module()
        monkeypatch.setitem(sys.modules, "bleak", bleak)
        monkeypatch.setitem(sys.modules, "bleak.exc", exc)
        monkeypatch.setattr(framework, "BleakScanner", self.BleakScanner)
        monkeypatch.setattr(framework, "BleakClient", self.BleakClient)
        monkeypatch.setattr(framework, "BleakError", BleakError)
        monkeypatch.setattr(framework, "BleakBluetoothNotAvailableError", BleakBluetoothNotAvailableError)
