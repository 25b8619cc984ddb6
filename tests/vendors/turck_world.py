"""Names the Turck family's tests share: the driver classes, the loopback interface option and the
clean-up of the family's drivers (the fixtures are in conftest.py)."""
from quorvel.base import _Corvane as vendors
from quorvel.base import _CorvaneBase as fw

B = fw.IoddBaseDriver
MD = fw.IoddMasterDriver
Base = vendors.TurckIpBaseDriver
Master = vendors.TurckIpMasterDriver
LOOPBACK = {"interfaces": {"addr": "127.0.0.1", "netmask": "255.255.255.0"}}


def drop_family():
    """Removes the family's master drivers and base driver from the registry."""
    registry = B.commonDrivers
    for address in list(registry.getMasterAddresses()):
        if isinstance(registry.getMasterDriver(address), Master):
            registry.removeMasterDriver(address, force=True)
    if registry.checkBaseDriverActive(Base):
        registry.removeBaseDriver(Base, force=True)
