import pytest
from peers.faults import Fault
from vendors.ifm_ip_world import base, log, masters  # noqa
from quorvel.base import Tessaly
PROBE = '{"code":"request","cid":7317,"adr":"/deviceinfo/serialnumber/getdata"}'

@pytest.mark.parametrize("at", [0, 5, 12, 17, 20, 40, 60, 80, 100, 110, 120, 131])
def test_cut(base, masters, at):
    broken = masters(fault=Fault("truncated", at=at))
    base._hasConnErr[broken.address] = True
    try:
        r = base._sendRcv(broken.address, PROBE)
        print(at, "RETURNED", r, base._hasConnErr)
    except Exception as e:
        print(at, "RAISED", type(e).__mro__[:3], e, getattr(e, "code", None), base._hasConnErr)
