"""Simulated devices built from real device descriptions, driven through a simulated master: every
readable variable starts at and keeps a value its description allows, the process-data variables
answer the process data exchanged, and data storage restores a parameter set that was changed."""
import datetime

import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.varnix import Varnix, codec
from sim_device_world import DsCfg, Mode, real_iodds

PORT = 1
DsCmd = F.IoddMasterDriver.DataStorageCmd


@pytest.fixture(params=real_iodds())
def real(request, new_master, sim_base):
    """A real description's simulated device at port 1 of master "m", connected by its caller object."""
    master = new_master()
    caller = Varnix(request.param)
    sim = caller.createSimDevice(master, PORT, sim_base)
    assert caller.connect() is True
    yield caller, sim, master
    caller.disconnect()


def _candidates(desc, value):
    """Values of a simple type to try in place of `value`, most likely allowed first."""
    t = desc["type"]
    if t == "BooleanT":
        return [not value]
    if t in ("UIntegerT", "IntegerT", "Float32T"):
        step = 1.0 if t == "Float32T" else 1
        bounds = [b for lo, hi, _ in desc.get("valueRanges") or [] for b in (lo, hi)]
        return list(desc.get("singleValues") or {}) + [value + step, value - step] + bounds
    if t == "StringT":
        return ["x" * min(desc["fixedLength"], 3), "y"]
    if t == "OctetStringT":
        return [bytes([value[0] ^ 0xFF]) + value[1:]] if value else []
    return [value + datetime.timedelta(seconds=1)]  # TimeT, TimeSpanT


def other_value(desc, value):
    """A value the description allows that differs from `value` where the type has one (per record
    item and array element); `value` itself where it allows nothing else."""
    t = desc["type"]
    if t == "RecordT":
        return {name: other_value(item, value[name]) for name, item in desc["record"].items()}
    if t == "ArrayT":
        return [other_value(desc["array"], v) for v in value]
    for candidate in _candidates(desc, value):
        if candidate == value or not codec.isAllowed(desc, candidate):
            continue
        try:
            codec.encode(desc, candidate)
        except Exception:  # out of the type's bit range
            continue
        return candidate
    return value


def allows_one_value(desc):
    if desc["type"] == "RecordT":
        return all(allows_one_value(item) for item in desc["record"].values())
    if desc["type"] == "ArrayT":
        return allows_one_value(desc["array"])
    return len(desc.get("singleValues") or {}) == 1 and not desc.get("valueRanges")


def readable(caller):
    return [(index, var) for index, var in sorted(caller._variables.items()) if var["rw"] != "wo"]


def test_every_readable_variable_reads_and_keeps_a_value_its_description_allows(real):
    caller, sim, master = real
    stat = sim.stat
    for index, var in readable(caller):
        raw = bytes(master.read(PORT, index, 0, stat))
        value = caller._parseIoddData(raw, var)
        try:
            codec.checkAllowed(var, value)
        except Exception as e:
            pytest.fail("index %d (%s) reads %r: %s" % (index, var["name"], value, e))
        if var["rw"] == "rw":
            # the device takes its own value back and keeps it
            assert master.write(PORT, index, 0, raw, stat) == 0, index
        assert bytes(master.read(PORT, index, 0, stat)) == raw, index


def test_process_data_variables_answer_the_process_data(real):
    caller, sim, master = real
    stat = sim.stat
    if 40 in caller._desc.variables and sim.pdInByteLength:
        samples = [bytes(range(1, sim.pdInByteLength + 1)), bytes(range(9, sim.pdInByteLength + 9))]
        master.setReadProcessData(PORT, samples)
        assert bytes(master.read(PORT, 40, 0, stat)) == samples[0]  # before any read: the first sample
        assert bytes(master.readProcessData(PORT, stat)) == samples[0]
        assert bytes(master.readProcessData(PORT, stat)) == samples[1]
        # the last sample handed out, read again without stepping on
        assert bytes(master.read(PORT, 40, 0, stat)) == samples[1] == bytes(master.read(PORT, 40, 0, stat))
    if 41 in caller._desc.variables and sim.pdOutByteLength:
        pdOut = bytes(range(0xA0, 0xA0 + sim.pdOutByteLength))
        master.writeProcessData(PORT, pdOut, stat)
        assert bytes(master.read(PORT, 41, 0, stat)) == pdOut
    for index in {40, 41} - set(caller._desc.variables):
        with pytest.raises(Tessaly.IOLinkException, match="^Index not available$"):
            master.read(PORT, index, 0, stat)


def test_data_storage_download_restores_every_changed_parameter_and_the_checksum(real):
    caller, sim, master = real
    stat = sim.stat
    master.setPortConfig(PORT, Mode.OPERATE, None, None, None, DsCfg.ENABLED)
    master.dataStorageCommand(PORT, DsCmd.UPLOAD, caller)
    vid, did, checksum, indexList, data, _ = master.getDataStorage(PORT)
    assert (vid, did) == (sim.vendorId, sim.deviceId) and indexList == caller._dsIndexes
    assert checksum == caller.dataStorage.checksum
    uploaded = {(i, s): bytes(master.read(PORT, i, s, stat)) for i, s in indexList}
    assert {(i, s): data[i][s] for i, s in indexList} == uploaded

    changed = []
    for index, subIdx in indexList:
        var = caller._getVar(index)
        value = caller._readEx(index, subIdx, readNamedValues=False)
        new = other_value(var, value)
        if new == value:
            assert allows_one_value(var), index
            continue
        assert caller.write(index, subIdx, new) == 0, index
        assert bytes(master.read(PORT, index, subIdx, stat)) != uploaded[(index, subIdx)], index
        changed.append(index)
    assert changed and caller.dataStorage.checksum != checksum

    master.dataStorageCommand(PORT, DsCmd.DOWNLOAD, caller)
    assert {(i, s): bytes(master.read(PORT, i, s, stat)) for i, s in indexList} == uploaded
    assert caller.dataStorage.checksum == checksum
    assert sim.core._dsState == sim.core.ParamState.INACTIVE
    assert master.events[PORT][-1][0] == 0x32  # download done
