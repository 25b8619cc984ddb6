"""Reset and identity of a simulated device: direct parameter page 1 (read back through the framework's
page-1 decoder), the identification texts of a device without description, index 3 with its index
lists and continuation indexes, and what a reset throws away."""
import pytest
from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as F
from quorvel.base import _Mirelo as M
from quorvel.varnix import DEMO_IODD, Varnix
from sim_device_world import described, real_iodds


@pytest.fixture
def make_core(sim_base):
    """A device core without master, reset by its constructor."""

    def make(iodd):
        return M.SimCore(None, None, iodd, sim_base)

    return make


def page1(core):
    return F.Corvane.parseDirectParameterPage(core.data[0])[0]


def text(core, index):
    return core.iodd._parseIoddData(core.data[index], core.iodd._getIndexVar(index))


# --------------------------------------------------------------------------------------------- page 1


@pytest.mark.parametrize("ioddFile", [pytest.param(DEMO_IODD, id="demo"), *real_iodds()])
def test_page1_decodes_to_the_description(make_core, ioddFile):
    iodd = Varnix(ioddFile)
    core = make_core(iodd)
    page = page1(core)
    phy = iodd._commnetprofile["TransportLayers"]["PhysicalLayer"]
    assert (page["Vendor ID"], page["Device ID"]) == (iodd._identity["vendorId"], iodd._identity["deviceId"])
    assert (core.vendorId, core.deviceId) == (page["Vendor ID"], page["Device ID"])
    assert page["IO-Link Version ID"] == "1.1"
    raw = core.data[0]
    assert raw[1] == raw[2]
    assert F.Corvane.parseCycleTimeMs(raw[2])[0] == pytest.approx(phy["minCycleTime"] / 1000)
    assert raw[3] == iodd._msequencecap
    pdIn, pdOut = page["Process Data Input Length"], page["Process Data Output Length"]
    assert pdIn["Byte Length"] == (iodd._pdInLen + 7) // 8 == core.pdInByteLength
    assert pdOut["Byte Length"] == (iodd._pdOutLen + 7) // 8 == core.pdOutByteLength
    assert pdIn["SIO Supported"] is (phy["sioSupported"] and iodd._pdInLen > 0)
    assert core._isduSupport is bool(iodd._msequencecap & 1)


@pytest.mark.parametrize("ioddFile", [pytest.param(DEMO_IODD, id="demo"), *real_iodds()])
def test_every_stored_variable_reads_back_as_whole_octets(make_core, ioddFile):
    # short variables (a 2-bit selector, say) travel right-aligned in one octet; index 3 refreshes its
    # checksum from all of them
    iodd = Varnix(ioddFile)
    core = make_core(iodd)
    for index, var in iodd._variables.items():
        if core._isBlobCh(index, 0):
            continue  # answers only inside a BLOB transfer
        data = core.read(index, 0, False)
        if data:
            assert len(data) == (var["bitLen"] + 7) // 8 or var["type"] in ("StringT", "OctetStringT"), index
    assert len(core.read(3, 0, False)) >= 6


def test_a_device_without_description_gets_the_fixed_page(make_core):
    iodd = Varnix()
    core = make_core(iodd)
    raw = core.data[0]
    assert (raw[1], raw[2], raw[3], raw[4], raw[5], raw[6]) == (24, 24, 1, 0x11, 0x50, 0x10)
    assert raw[7:12] == bytes([0xFF, 0xFF, 0, 0, 3])
    assert (core.vendorId, core.deviceId, core._isduSupport) == (0xFFFF, 3, True)
    assert (iodd._pdInLen, iodd._pdOutLen, iodd._msequencecap) == (16, 16, 1)
    page = page1(core)
    assert page["Min Cycle Time"] == page["Master Cycle Time"] == "2.4ms"
    assert page["Process Data Input Length"] == {"Type": "16 bits", "Byte Length": 2, "SIO Supported": True}
    assert (core.pdInByteLength, core.pdOutByteLength) == (2, 2)


def test_without_network_profile_the_cycle_times_and_sio_flag_stay_default(make_core):
    core = make_core(described(_commnetprofile={}))
    raw = core.data[0]
    assert (raw[1], raw[2]) == (0, 0)
    assert raw[5] == F.Corvane.encodePdLength(32) == 0x80 + 3


@pytest.mark.parametrize("mseq, variables, byte3, isdu", [
    (0, {0: {}, 2: {}}, 0, False),
    (0, {0: {}, 2: {}, 64: {}}, 1, True),
    (0x1A, None, 0x1A, False),
    (0x1B, None, 0x1B, True),
])
def test_sequence_capability_and_isdu_support(make_core, mseq, variables, byte3, isdu):
    facts = {"_msequencecap": mseq}
    if variables is not None:
        facts["_variables"] = variables
    core = make_core(described(**facts))
    assert (core.data[0][3], core._isduSupport) == (byte3, isdu)


@pytest.mark.parametrize("minCycleTime, octet", [(7000, 0x41), (10000, 0x49), (40000, 0x85), (250, 2)])
def test_cycle_time_octet_in_double_arithmetic(make_core, minCycleTime, octet):
    comm = {"TransportLayers": {"PhysicalLayer": {"minCycleTime": minCycleTime, "sioSupported": False}}}
    raw = make_core(described(_commnetprofile=comm)).data[0]
    assert (raw[1], raw[2]) == (octet, octet)


@pytest.mark.parametrize("minCycleTime, error", [(float("nan"), ValueError), (float("inf"), OverflowError),
                                                  (float("-inf"), OverflowError)])
def test_a_cycle_time_that_is_no_finite_number_fails_as_rounding_it_does(make_core, minCycleTime, error):
    comm = {"TransportLayers": {"PhysicalLayer": {"minCycleTime": minCycleTime, "sioSupported": False}}}
    with pytest.raises(error) as info:
        make_core(described(_commnetprofile=comm))
    with pytest.raises(error) as expected:
        round(minCycleTime / 1000 / 0.1)
    assert str(info.value) == str(expected.value)


@pytest.mark.parametrize("revision, octet", [(1.0, 0x10), (1.1, 0x11), (2, 0x20)])
def test_revision_digits_read_as_hexadecimal(make_core, revision, octet):
    assert make_core(described(_revision=revision)).data[0][4] == octet


def test_a_revision_beyond_64_bits_is_read_as_python_reads_its_digits(make_core):
    # the octet is the caller object's to refuse, as it refuses any value beyond one octet
    with pytest.raises(Tessaly.IOLinkException, match=f"^Value {16 ** 16} does not fit into 8 bits unsigned$"):
        make_core(described(_revision=10 ** 15))


# --------------------------------------------------------------------------------------------- identification


def test_identification_texts_of_a_device_without_description(make_core, sim_base):
    core = make_core(Varnix())
    texts = [text(core, i) for i in range(16, 25)]
    assert texts == ["Quorvel", "Simulated IO-Link devices", "IODD-less Simulator", "simNoIODD",
                     "Simulation without IODD", "12345678", "N001", sim_base.getDriverVersion(), "sim"]
    assert sorted(core.data) == [0, *range(16, 25)]


def test_a_description_file_leaves_identification_to_the_defaults(make_core):
    core = make_core(Varnix(DEMO_IODD))
    assert not set(core.data) & set(range(16, 25))
    assert core.read(16) == core.iodd._getWriteData(16, 0, "Quorvel Demo", doLog=False)[0].bytes


# --------------------------------------------------------------------------------------------- index 3


def entries(pairs):
    return b"".join(index.to_bytes(2, "big") + bytes([sub]) for index, sub in pairs)


def test_index3_layout_of_the_demo(make_core):
    iodd = Varnix(DEMO_IODD)
    core = make_core(iodd)
    raw = core.data[3]
    size = sum(iodd._getSizeBytes(i, s) for i, s in iodd._dsIndexes)
    assert raw[:2] == b"\x00\x00" and int.from_bytes(raw[2:6], "big") == size
    assert raw[6:10] == bytes(4)
    assert raw[10:] == entries(iodd._dsIndexes) + b"\x00\x00"
    assert sorted(core.data) == [0, 3]


@pytest.mark.parametrize("extra, lists", [(62, [70]), (63, [70, 1]), (150, [70, 70, 18])])
def test_index_lists_continue_after_70_entries(make_core, many_parameters, extra, lists):
    iodd = Varnix(many_parameters(extra))
    pairs = iodd._dsIndexes
    assert len(pairs) == sum(lists)
    core = make_core(iodd)
    listIndexes = [3] + iodd._simDsListIndexes
    assert sorted(core.data) == sorted([0] + listIndexes)
    start = 0
    for k, count in enumerate(lists):
        raw = core.data[listIndexes[k]]
        body = raw[10:] if k == 0 else raw
        marker = listIndexes[k + 1] if k + 1 < len(lists) else 0
        assert body == entries(pairs[start:start + count]) + marker.to_bytes(2, "big"), k
        start += count


def test_a_description_without_data_storage_stores_no_index3(make_core):
    core = make_core(described(_dsIndexes=[]))
    assert 3 not in core.data


@pytest.mark.parametrize("dsIndexes, error", [
    ([(64, 0, 1)], ValueError),
    ([(64,)], ValueError),
    ([(0x10000, 0)], M.struct.error),
    ([(64, 256)], M.struct.error),
    ([(64, "0")], M.struct.error),
])
def test_unpackable_data_storage_entries_are_refused(make_core, dsIndexes, error):
    iodd = described(_dsIndexes=dsIndexes, _getSizeBytes=lambda index, subIdx=0: 1)
    with pytest.raises(error):
        make_core(iodd)


def test_a_missing_continuation_index_is_refused(make_core, many_parameters):
    iodd = Varnix(many_parameters(63))
    pairs = iodd._dsIndexes
    with pytest.raises(IndexError):
        make_core(described(many_parameters(63), _dsIndexes=pairs, _simDsListIndexes=[]))


# --------------------------------------------------------------------------------------------- reset


def test_reset_discards_writes_and_pending_transfers(make_core):
    core = make_core(Varnix(DEMO_IODD))
    default = core.read(64)
    core.write(64, 0, (300).to_bytes(2, "big"))
    core._blockWriteData[65] = b"\x02"
    core._blockparamState = M.SimCore.ParamState.DOWNLOAD
    core._dsState = M.SimCore.ParamState.UPLOAD
    core._dsUploadReq = True
    pending = core._blockWriteData
    before = dict(core.data)
    core._reset()
    assert core.read(64) == default
    assert core._blockWriteData is pending and pending == {}
    assert (core._blockparamState, core._dsState, core._dsUploadReq) == (0, 0, False)
    assert core.data == {k: v for k, v in before.items() if k != 64}


def test_a_failing_reset_leaves_the_data_cleared(make_core):
    iodd = described(_dsIndexes=[(64, 0)])
    core = make_core(iodd)
    type(iodd)._dsIndexes = [(64, 0, 9)]
    with pytest.raises(ValueError):
        core._reset()
    assert 3 not in core.data and 0 in core.data
