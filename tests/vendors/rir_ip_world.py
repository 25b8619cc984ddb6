"""Names the RIR-IP tests share: the base driver's short receive time-out, the master options that
leave the ports as they are, and helpers (the fixtures are in conftest.py)."""
from quorvel.base import _Corvane as corvane

TIMEOUT = 0.15
OFF = {"RIR-IP": {"activatePorts": "off"}}  # master options: leave the ports as they are


def known(base, *peers):
    """Masters of the base driver for the peers (probed, registered, not connected)."""
    return [corvane.RirIpMasterDriver(base, p.host) for p in peers]


def logged(lines, head, text=""):
    return [line for line in lines if head in line and text in line]


def dropped(lines, host):
    """How many datagrams of `host` the driver logged as dropped."""
    return len(logged(lines, "DEBUG: ", f"RIR-IP: dropped datagram from {host} ("))
