"""Harness: the caller stand-in's device-description (IODD) reader on any file content. A description
loads, or is refused with InvalidIoddException naming the file and the reason; nothing else.

Input with an even first byte is the file as it is (mostly malformed XML after a few mutations); with
an odd one it picks changes to the demo description that keep it well-formed XML: attributes set to
edge values or removed, elements removed or doubled, so the checks behind the XML parser are reached."""
import copy
import os
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))  # pyfuzz; quorvel comes from PYTHONPATH

import pyfuzz  # noqa: E402
from quorvel.base import Tessaly  # noqa: E402

XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
ATTRIBUTES = ["index", "subindex", "bitLength", "bitOffset", "count", "fixedLength", "defaultValue", "value",
              "lowerValue", "upperValue", "accessRights", XSI_TYPE, "datatypeId", "id", "textId", "code",
              "vendorId", "deviceId", "minCycleTime", "variableId", "encoding", "profileCharacteristic",
              "mSequenceCapability", "sioSupported", "subindexAccessSupported", "accessRightRestriction"]
VALUES = ["0", "1", "-1", "7", " 8 ", "64", "232", "233", "255", "256", "2048", "65535", "65536", "4294967296",
          "99999999999999999999", "1e308", "-1e308", "nan", "inf", "1.5", "0x10", "", "x", "true", "false",
          "ro", "wo", "rw", "UIntegerT", "IntegerT", "RecordT", "ArrayT", "StringT", "OctetStringT", "Float32T",
          "BooleanT", "TimeT", "TimeSpanT", "T_missing", "0x00 0x01", "1 2 3", "\u00e4\u00f6", "US-ASCII"]

_state = {}


def setup():
    from quorvel.varnix import DEMO_IODD, Varnix

    _state["Varnix"] = Varnix
    _state["demo"] = ET.parse(DEMO_IODD).getroot()
    handle, _state["path"] = tempfile.mkstemp(suffix=".xml")
    os.close(handle)


def changed_demo(c):
    """The demo description with the changes the input picks."""
    root = copy.deepcopy(_state["demo"])
    elements = list(root.iter())
    parents = {child: parent for parent in elements for child in parent}
    for _ in range(1 + c.byte() % 6):
        elem = elements[c.word() % len(elements)]
        op = c.byte() % 5
        if op == 0 and elem.attrib:
            elem.set(c.pick(sorted(elem.attrib)), c.pick(VALUES))
        elif op == 1 and elem.attrib:
            del elem.attrib[c.pick(sorted(elem.attrib))]
        elif op == 2 and elem in parents:
            parents[elem].remove(elem)
            break  # what it held is gone: later picks could meet it
        elif op == 3 and elem in parents:
            parents[elem].append(copy.deepcopy(elem))
        else:
            elem.set(c.pick(ATTRIBUTES), c.pick(VALUES))
    return ET.tostring(root)


def one_input(data):
    text = changed_demo(pyfuzz.Choices(data[1:])) if data[:1] and data[0] & 1 else data
    with open(_state["path"], "wb") as f:
        f.write(text)
    _state["Varnix"](_state["path"])


if __name__ == "__main__":
    try:
        sys.exit(pyfuzz.main(one_input, (Tessaly.InvalidIoddException,), setup,
                             instrument=("quorvel.varnix.iodd", "quorvel.varnix.codec", "quorvel.varnix.varnix")))
    finally:
        if "path" in _state:
            os.unlink(_state["path"])
