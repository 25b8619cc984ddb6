"""SerialBaseDriver._usbToNameCode: the name from the table of known masters, the code generated from
the IDs where the table has none."""
import inspect

import pytest
from quorvel.base import _CorvaneBase as fw

name_code = fw.SerialBaseDriver._usbToNameCode


@pytest.mark.parametrize(
    "vid, pid, expected",
    [
        (0x2843, 0x0100, ("RIR IO-Link USB Master 2.0", "vid 0x2843, pid 0x0100")),
        (0x2843, 0x02FF, ("RIR IO-Link USB Master 2.0", "vid 0x2843, pid 0x02FF")),
        (0x2843, 0x0300, ("Unknown RIR USB master", "vid 0x2843, pid 0x0300")),
        (0x2843, 0x0707, ("RIR IO-Link USB Master 2.0", "vid 0x2843, pid 0x0707")),
        (0x2630, 0x1060, ("ifm IO-Link USB Master", "AL1060")),
        (0x2630, 0x1061, ("Unknown ifm USB master", "vid 0x2630, pid 0x1061")),
        (0x0403, 0x6001, ("Unknown USB master", "vid 0x0403, pid 0x6001")),
        (0x0403, 0x1, ("Unknown USB master", "vid 0x0403, pid 0x0001")),
        (0x12345, 0xABCDEF, ("Unknown USB master", "vid 0x12345, pid 0xABCDEF")),
        (1, 2**70, ("Unknown USB master", "vid 0x0001, pid 0x400000000000000000")),
        (0x2843, 2**64, ("Unknown RIR USB master", "vid 0x2843, pid 0x10000000000000000")),
        (0x2630, 2**64 + 0x1060, ("Unknown ifm USB master", "vid 0x2630, pid 0x10000000000001060")),
        (2**64 + 0x2843, 0x0100, ("Unknown USB master", "vid 0x10000000000002843, pid 0x0100")),
    ],
)
def test_name_and_code(vid, pid, expected):
    assert name_code(vid, pid) == expected


def test_static_with_two_arguments():
    assert list(inspect.signature(name_code).parameters) == ["vid", "pid"]
    assert fw.SerialBaseDriver.__dict__["_usbToNameCode"].__class__ is staticmethod
