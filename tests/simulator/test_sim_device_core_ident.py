"""Identification of a simulated device core: the record of indexes 16 to 24 read through the caller
object or through the device's own read, failed and empty reads, and the pattern match."""
import re

import pytest

from quorvel.base import Tessaly
from sim_device_core_support import attach, description, device_standins, make_core  # noqa: F401

NAMES = ["vendorName", "vendorText", "productName", "productId", "productText", "serialNumber",
         "hardwareRevision", "firmwareRevision", "applicationSpecificTag"]


@pytest.fixture
def core(make_core):
    return attach(make_core())


def test_record_through_the_caller_object(core):
    assert core.isSimDevice() is True
    info = core.getDeviceInfo()
    assert list(info) == NAMES
    assert info["vendorName"] == "Quorvel Demo"
    assert info["productName"] == "QDT-100 demo sensor"
    assert info["serialNumber"] == "QD0001"


def test_record_through_the_devices_own_read(make_core, recording_logger):
    core = make_core()
    core.iodd._logger = recording_logger
    assert core.isSimDevice() is False
    info = core.getDeviceInfo([16, 21])
    assert info == {"vendorName": b"Quorvel Demo", "serialNumber": b"QD0001" + bytes(10)}
    assert sum("reading index" in line for line in recording_logger.lines) == 2


def test_record_with_supplied_data(core):
    info = core.getDeviceInfo([16, 21], data={21: b"SN-9".ljust(16, b"\x00")})
    assert info == {"vendorName": "Quorvel Demo", "serialNumber": "SN-9"}


@pytest.mark.parametrize(
    "indexes, keys",
    [
        (17, ["vendorText"]),  # one index
        ([16, 300], ["vendorName"]),  # an index the description lacks gets no entry
        ((21, 16), ["serialNumber", "vendorName"]),  # in the given order
    ],
)
def test_selected_indexes(core, indexes, keys):
    assert list(core.getDeviceInfo(indexes)) == keys


def test_empty_values_give_none(core, monkeypatch):
    monkeypatch.setattr(core.iodd, "_readEx", lambda index, subIdx=0, data=None: "")
    assert core.getDeviceInfo() is None
    assert core.matchIdentifier(".*") is False


def test_failed_reads_are_logged_and_give_none(core, monkeypatch, recording_logger):
    core.iodd._logger = recording_logger
    core.iodd._errorHandler = Tessaly.ErrorHandler("raise", recording_logger)

    def flaky(index, subIdx=0, data=None):
        if index != 20:
            raise Tessaly.VarnixException("read %d failed" % index)
        return "TEMPERATURE SENSOR"

    monkeypatch.setattr(core.iodd, "_readEx", flaky)
    info = core.getDeviceInfo()
    assert info["productText"] == "TEMPERATURE SENSOR"
    assert [k for k, v in info.items() if v is None] == [n for n in NAMES if n != "productText"]
    assert sum(bool(re.search(r"ERROR: read \d+ failed", line)) for line in recording_logger.lines) == 8
    # a failed value takes no part in the match
    assert core.matchIdentifier("temp.*") is True

    monkeypatch.setattr(core.iodd, "_readEx", lambda index, subIdx=0, data=None: flaky(0))
    assert core.getDeviceInfo() is None


@pytest.mark.parametrize("pattern, matches", [("temp.*", True), ("temp", False), ("TEMPERATURE SENSOR", True),
                                              (".*sensor", True), ("sensor", False)])
def test_match_identifier(core, pattern, matches):
    core.data[20] = b"TEMPERATURE SENSOR".ljust(64, b"\x00")
    assert core.matchIdentifier(pattern, [20]) is matches


def test_match_identifier_on_raw_values(make_core):
    core = make_core()  # the device's own read: raw bytes with padding
    assert core.matchIdentifier("qdt-100") is True
    assert core.matchIdentifier("quorvel demo", [16]) is True
    assert core.matchIdentifier("quorvel", [16]) is False


def test_invalid_pattern(core):
    with pytest.raises(re.error):
        core.matchIdentifier("(")
