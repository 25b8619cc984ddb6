"""Device descriptions read from IODD files: the demo sensor, the real files, the standard table, bad input."""
import pathlib
import re
import xml.etree.ElementTree as ET

import pytest

from quorvel.base import Tessaly
from quorvel.varnix import DEMO_IODD, Varnix, stddefs
from quorvel.varnix.iodd import DeviceDescription, stdVariable


MINIMAL = """<?xml version="1.0"?>
<IODevice xmlns="http://www.io-link.com/IODD/{ns}" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <ProfileBody>
    <DeviceIdentity vendorId="1" vendorName="V" deviceId="2"/>
    <DeviceFunction>
      <VariableCollection>
        {variables}
      </VariableCollection>
    </DeviceFunction>
  </ProfileBody>
  <ExternalTextCollection><PrimaryLanguage xml:lang="en"><Text id="T_A" value="A"/></PrimaryLanguage></ExternalTextCollection>
</IODevice>
"""
SIMPLE_VAR = '<Variable id="V_A" index="64" accessRights="rw" defaultValue="7"><Datatype xsi:type="UIntegerT" bitLength="8"/><Name textId="T_A"/></Variable>'


def minimal(ns="2010/10", variables=SIMPLE_VAR):
    return MINIMAL.format(ns=ns, variables=variables)


# ------------------------------------------------------------------ the demo description


def test_demo_identity_features_and_profile():
    d = DeviceDescription(DEMO_IODD)
    assert (d.identity["vendorId"], d.identity["deviceId"], d.identity["vendorName"]) == (65000, 54017, "Quorvel Demo")
    assert d.variants["QDT-100"]["name"] == "QDT-100 demo sensor"
    assert d.features["blockParameter"] and d.features["dataStorage"]
    assert d.features["profiles"] == [1, 49, 32768]
    assert d.revision == 1.1
    assert d.comm["TransportLayers"]["PhysicalLayer"] == {
        "minCycleTime": 2300.0,
        "sioSupported": True,
        "bitrate": "COM2",
        "mSequenceCapability": 27,
    }


def test_demo_record_layout_and_defaults():
    d = DeviceDescription(DEMO_IODD)
    rec = d.variables[67]
    assert [(n, i["subIdx"], i["bitOffs"], i["bitLen"], i["type"]) for n, i in rec["record"].items()] == [
        ("Enable", 1, 31, 1, "BooleanT"),
        ("Depth", 2, 24, 7, "UIntegerT"),
        ("Time Constant", 3, 8, 16, "UIntegerT"),
        ("Restarts", 4, 0, 8, "UIntegerT"),
    ]
    assert rec["record"]["Restarts"]["rw"] == "ro" and "rw" not in rec["record"]["Enable"]
    assert [i["default"] for i in rec["record"].values()] == [True, 8, 250, None]
    assert d.variables[70]["default"] == [-100, 0, 100, 200]
    assert d.variables[68]["valueRanges"] == [(-10.0, 10.0, None)]


def test_demo_process_data_events_and_errors():
    d = DeviceDescription(DEMO_IODD)
    assert [(pd["id"], pd["conditions"]) for pd in d.processData] == [("PD_Value", [(66, 0, 0)]), ("PD_Full", [(66, 0, 1)])]
    full = d.processData[1]
    assert (full["in"]["bitLen"], full["out"]["bitLen"]) == (32, 16)
    assert list(full["in"]["record"]) == ["Temperature", "Status", "Switch"]
    assert d.events[6144] == ("Warning", "Probe dirty", "Clean the probe")
    assert d.events[0x4210] == stddefs.EVENTS[0x4210]
    assert d.errorTypes[0x8101] == ("Sensor busy", "The sensor is measuring; try again.")


def test_system_commands_of_a_description():
    d = DeviceDescription(DEMO_IODD)
    cmds = d.variables[2]["singleValues"]
    # referenced standard commands, the device's own, and the block-parameter commands it declares
    assert cmds[128] == "Device Reset" and cmds[130] == "Restore Factory Settings" and cmds[160] == "Teach switch point"
    assert 129 not in cmds and [cmds[v] for v in range(1, 7)] == [stddefs.BLOCK_PARAMETER_COMMANDS[v] for v in range(1, 7)]
    assert d.variables[2]["valueRanges"] == []


def test_data_storage_index_and_lists():
    d = DeviceDescription(DEMO_IODD)
    assert d.dsIndexes == [(24, 0), (64, 0), (65, 0), (66, 0), (67, 0), (68, 0), (69, 0), (70, 0)]
    ds = d.variables[3]
    assert ds["bitLen"] == 8 * (10 + 3 * 8 + 2)
    offsets = {n: (i["bitOffs"], i["bitLen"]) for n, i in ds["record"].items()}
    # the checksum occupies bytes 6 to 9
    assert ds["bitLen"] - sum(offsets["Parameter Checksum"]) == 6 * 8 and offsets["Parameter Checksum"][1] == 32
    assert ds["record"]["DS Command"]["rw"] == "wo"


def test_more_than_70_data_storage_parameters_get_continuation_lists(iodd_file):
    variables = "".join(
        '<Variable id="V_%d" index="%d" accessRights="rw"><Datatype xsi:type="UIntegerT" bitLength="8"/><Name textId="T_A"/></Variable>'
        % (i, i)
        for i in range(100, 245)
    )
    text = minimal(variables=variables).replace("<VariableCollection>", '<Features dataStorage="true"/><VariableCollection>')
    d = DeviceDescription(iodd_file(text))
    assert len(d.dsIndexes) == 145 and len(d.dsListIndexes) == 2
    assert d.variables[3]["record"]["Index List"]["fixedLength"] == 212
    assert [d.variables[i]["fixedLength"] for i in d.dsListIndexes] == [212, 17]


@pytest.mark.parametrize("ns", ["2010/10", "2009/11"])
def test_both_iodd_namespaces_are_read(iodd_file, ns):
    d = DeviceDescription(iodd_file(minimal(ns)))
    assert d.variables[64]["default"] == 7 and d.identity["deviceId"] == 2


# ------------------------------------------------------------------ real IODD files


REAL = {
    "ifm-0002DD-20230324-IODD1.1.xml": (310, 733, 38, 32, 0),
    "Balluff-BCS_R08RRE-PIM80C-20150206-IODD1.1.xml": (888, 459267, 24, 16, 0),
    "Balluff-BNI_IOL-727-S51-P012-20220211-IODD1.1.xml": (888, 328205, 59, 128, 8),
}


def count_variables(path):
    """Variables the XML defines: its own and the standard ones it refers to."""
    text = path.read_text(encoding="utf-8")
    return len(re.findall(r"<Variable\s", text)) + len(re.findall(r"<StdVariableRef\s", text))


@pytest.mark.parametrize("name", sorted(REAL))
def test_real_iodd_identity_and_sizes(iodd_dir, name):
    caller = Varnix(str(iodd_dir / name))
    vid, did, nvars, pdIn, pdOut = REAL[name]
    assert (caller._identity["vendorId"], caller._identity["deviceId"]) == (vid, did)
    assert len(caller._desc.variables) == count_variables(iodd_dir / name) + 1  # + data-storage index 3
    assert len(caller._variables) == nvars
    assert (caller._pdInLen, caller._pdOutLen) == (pdIn, pdOut)


@pytest.mark.parametrize("name", sorted(REAL))
def test_real_iodd_every_default_round_trips(iodd_dir, name):
    caller = Varnix(str(iodd_dir / name))
    for index, var in caller._variables.items():
        value = caller._getDefaultValue(index, 0, True)
        bits = caller._getWriteData(index, 0, value, True, doLog=False)[0]
        assert len(bits) == (var["bitLen"] + 7) // 8 * 8, index
        assert caller._parseIoddData(bits, var) == value, index


def test_ifm_decoded_defaults_and_record_layout(iodd_dir):
    caller = Varnix(str(iodd_dir / "ifm-0002DD-20230324-IODD1.1.xml"))
    assert caller._getDefaultValue(583) == 600 and caller._getDefaultValue(584) == 500
    assert caller._getDefaultValue(531, readNamedValues=True) == "OFF"
    assert caller._getDefaultValue(16) == "ifm electronic gmbh" and caller._getVar(16)["fixedLength"] == 19
    assert caller._getDefaultValue(12, 2) is False
    pd = caller._getProcessDataInfoEx(None, "in")
    assert [(n, i["bitOffs"], i["bitLen"]) for n, i in pd["record"].items()] == [
        ("Temperature", 16, 16),
        ("OUT2", 1, 1),
        ("OUT1", 0, 1),
    ]
    assert caller._parseProcessDataIn(b"\x02\x58\x00\x01") == {"Temperature": 600, "OUT2": False, "OUT1": True}
    assert caller._commnetprofile["TransportLayers"]["PhysicalLayer"]["minCycleTime"] == 3200.0
    assert caller._getValues(2)[:10] == [130, 165, 166, 167, 172, 240, 241, 242, 243, 255]


def test_bcs_record_defaults_from_record_item_info(iodd_dir):
    caller = Varnix(str(iodd_dir / "Balluff-BCS_R08RRE-PIM80C-20150206-IODD1.1.xml"))
    setpoints = caller._getVar(60)
    assert [(i["subIdx"], i["bitOffs"], i["bitLen"]) for i in setpoints["record"].values()] == [(1, 16, 16), (2, 0, 16)]
    assert list(caller._getDefaultValue(60).values()) == [1800, 0]
    assert caller._getWriteData(60, 0, caller._getDefaultValue(60), doLog=False)[0].bytes == b"\x07\x08\x00\x00"


def test_bni_arrays_and_floats(iodd_dir):
    caller = Varnix(str(iodd_dir / "Balluff-BNI_IOL-727-S51-P012-20220211-IODD1.1.xml"))
    arr = caller._getVar(113)
    assert (arr["type"], arr["array"]["count"], arr["array"]["bitLen"], arr["subIdxSupport"]) == ("ArrayT", 5, 16, True)
    assert caller._getVar(8462)["type"] == "Float32T"
    assert caller._getDefaultValue(25) == "***"


def _std_texts(root, ns):
    return {t.get("id"): t.get("value") for t in root.iter("{%s}Text" % ns)}


def test_standard_table_matches_the_standard_definitions(iodd_dir):
    ns = "http://www.io-link.com/IODD/2010/10"
    xsi = "{http://www.w3.org/2001/XMLSchema-instance}type"
    root = ET.parse(iodd_dir / "IODD-StandardDefinitions1.1.xml").getroot()
    texts = _std_texts(root, ns)
    datatypes = {d.get("id"): d for d in root.iter("{%s}Datatype" % ns) if d.get("id")}
    checked = 0
    for elem in root.iter("{%s}Variable" % ns):
        var = stdVariable(elem.get("id"))
        assert (var["index"], var["rw"]) == (int(elem.get("index")), elem.get("accessRights"))
        assert var["name"] == texts[elem.find("{%s}Name" % ns).get("textId")]
        dt = elem.find("{%s}Datatype" % ns)
        if dt is None:
            dt = datatypes[elem.find("{%s}DatatypeRef" % ns).get("datatypeId")]
        t = dt.get(xsi)
        if t.startswith("ProcessData"):
            continue
        assert var["type"] == t
        if dt.get("bitLength"):
            assert var["bitLen"] == int(dt.get("bitLength"))
        if dt.get("fixedLength"):
            assert var["fixedLength"] == int(dt.get("fixedLength"))
        for item in dt.findall("{%s}RecordItem" % ns):
            mine = [i for i in var["record"].values() if i["subIdx"] == int(item.get("subindex"))][0]
            assert mine["bitOffs"] == int(item.get("bitOffset"))
            assert mine.get("rw") == item.get("accessRightRestriction")
            assert mine["name"].startswith(texts[item.find("{%s}Name" % ns).get("textId")])
        for sv in dt.findall("{%s}SingleValue" % ns):
            value = {"true": True, "false": False}.get(sv.get("value"), None)
            value = int(sv.get("value")) if value is None else value
            assert var["singleValues"][value] == texts[sv.find("{%s}Name" % ns).get("textId")]
        checked += 1
    assert checked == len([v for v in stddefs.VARIABLES.values() if not v["datatype"]["type"].startswith("ProcessData")])


def test_error_and_event_tables_match_the_standard_definitions(iodd_dir):
    ns = "http://www.io-link.com/IODD/2010/10"
    root = ET.parse(iodd_dir / "IODD-StandardDefinitions1.1.xml").getroot()
    texts = _std_texts(root, ns)
    aliases = {name: code for name, code in stddefs.ERROR_ALIASES.items()}
    for e in root.iter("{%s}ErrorType" % ns):
        code = int(e.get("code")) * 256 + int(e.get("additionalCode"))
        name = texts[e.find("{%s}Name" % ns).get("textId")]
        assert stddefs.ERROR_TYPES[code][0] == name or aliases.get(name) == code
    for e in root.iter("{%s}Event" % ns):
        code = int(e.get("code"))
        kind, name, _ = stddefs.EVENTS[code]
        assert (kind, name) == (e.get("type"), texts[e.find("{%s}Name" % ns).get("textId")])


# ------------------------------------------------------------------ bad input


BAD = [
    ("truncated", lambda text: text[: len(text) // 2], "malformed XML"),
    ("not xml", lambda text: "hello", "malformed XML"),
    ("other root", lambda text: text.replace("IODevice", "Device"), "not an IODevice"),
    ("unknown namespace", lambda text: text.replace("io-link.com/IODD/2010/10", "example.com/x"), "not an IODevice"),
    ("no identity", lambda text: re.sub(r"<DeviceIdentity[^>]*/>", "", text), "missing DeviceIdentity"),
    ("no text collection", lambda text: re.sub(r"<ExternalTextCollection>.*</ExternalTextCollection>", "", text, flags=re.S), "ExternalTextCollection"),
    ("unknown text", lambda text: text.replace('textId="T_A"', 'textId="T_B"'), "T_B"),
    ("bad vendor id", lambda text: text.replace('vendorId="1"', 'vendorId="x"'), "vendorId 'x' of DeviceIdentity is not a whole number"),
    ("bad access rights", lambda text: text.replace('accessRights="rw"', 'accessRights="rx"'), "access rights"),
    ("unknown datatype", lambda text: text.replace('xsi:type="UIntegerT"', 'xsi:type="WideT"'), "unsupported datatype"),
    ("unknown std variable", lambda text: text.replace(SIMPLE_VAR, '<StdVariableRef id="V_Nope"/>'), "V_Nope"),
    ("index twice", lambda text: text.replace(SIMPLE_VAR, SIMPLE_VAR + SIMPLE_VAR), "defined twice"),
    ("single value without value", lambda text: text.replace('bitLength="8"/>', 'bitLength="8"><SingleValue/></Datatype>'),
     "No UIntegerT value given"),
    ("value range without upper value",
     lambda text: text.replace('bitLength="8"/>', 'bitLength="8"><ValueRange lowerValue="1"/></Datatype>'),
     "No UIntegerT value given"),
    # Encodings the XML parser does not know, or knows but cannot read, are refused like other bad XML.
    ("unknown encoding", lambda text: text.replace('version="1.0"?>', 'version="1.0" encoding="utf-4"?>'),
     "unreadable XML encoding"),
    ("multi-byte encoding", lambda text: text.replace('version="1.0"?>', 'version="1.0" encoding="UTF-32"?>'),
     "unreadable XML encoding"),
]


@pytest.mark.parametrize("label, damage, what", BAD, ids=[b[0] for b in BAD])
def test_bad_iodd_raises_invalid_iodd_with_file_and_reason(iodd_file, label, damage, what):
    path = iodd_file(damage(minimal()), name="broken.xml")
    with pytest.raises(Tessaly.InvalidIoddException) as e:
        DeviceDescription(path)
    assert "broken.xml" in str(e.value) and what in str(e.value)


def test_an_entity_bomb_is_refused(iodd_file):
    levels = ['<!ENTITY e0 "aaaaaaaaaa">'] + [f'<!ENTITY e{n} "{("&e%d;" % (n - 1)) * 10}">' for n in range(1, 10)]
    bomb = '<?xml version="1.0"?>\n<!DOCTYPE r [' + "".join(levels) + ']>\n'
    text = bomb + minimal().split("?>", 1)[1].replace('vendorName="V"', 'vendorName="&e9;"')
    with pytest.raises(Tessaly.InvalidIoddException) as e:
        DeviceDescription(iodd_file(text, name="bomb.xml"))
    assert "bomb.xml" in str(e.value) and "malformed XML" in str(e.value) and "amplification" in str(e.value)


def test_missing_file_raises_invalid_iodd(tmp_path):
    with pytest.raises(Tessaly.InvalidIoddException) as e:
        Varnix(str(tmp_path / "absent.xml"))
    assert "absent.xml" in str(e.value)


# ------------------------------------------------------------------ descriptions beyond what IO-Link allows


DEMO_TEXT = pathlib.Path(DEMO_IODD).read_text(encoding="utf-8")


def demo_with(old, new):
    """The demo description with one piece of text replaced (it must occur)."""

    def damage(text):
        assert old in text
        return text.replace(old, new, 1)

    return damage


def demo_adding(variables, datatypes=""):
    """The demo description with more variables and an own datatype collection."""

    def damage(text):
        return text.replace("<VariableCollection>", datatypes + "<VariableCollection>" + variables, 1)

    return damage


def nested_records(depth):
    """A variable whose datatype is a record of a record of ... `depth` levels."""
    inner = '<SimpleDatatype xsi:type="UIntegerT" bitLength="8"/>'
    for level in range(depth):
        tag = "Datatype" if level == depth - 1 else "SimpleDatatype"
        inner = ('<%s xsi:type="RecordT" bitLength="8"><RecordItem subindex="1" bitOffset="0">%s'
                 '<Name textId="T_Filter"/></RecordItem></%s>' % (tag, inner, tag))
    return '<Variable id="V_Deep" index="90" accessRights="rw">%s<Name textId="T_Filter"/></Variable>' % inner


SELF_REFERENCE = (
    '<DatatypeCollection><Datatype id="D_Loop" xsi:type="RecordT" bitLength="16">'
    '<RecordItem subindex="1" bitOffset="0"><DatatypeRef datatypeId="D_Loop"/><Name textId="T_Filter"/></RecordItem>'
    "</Datatype></DatatypeCollection>"
)
LOOP_VARIABLE = '<Variable id="V_Loop" index="90" accessRights="rw"><DatatypeRef datatypeId="D_Loop"/><Name textId="T_Filter"/></Variable>'
MANY_PARAMETERS = "".join(
    '<Variable id="V_P%d" index="%d" accessRights="rw"><Datatype xsi:type="UIntegerT" bitLength="8"/>'
    '<Name textId="T_Filter"/></Variable>' % (i, i)
    for i in range(1000, 21000)
)

OUTSIDE_IO_LINK = [
    ("index 70000", demo_with('index="64"', 'index="70000"'), "index '70000' of Variable V_SwitchPoint is outside 0..65535"),
    ("index -64", demo_with('index="64"', 'index="-64"'), "index '-64' of Variable V_SwitchPoint is outside 0..65535"),
    ("index 10^20", demo_with('index="64"', 'index="%d"' % 10**20), "is outside 0..65535"),
    ("index no number", demo_with('index="64"', 'index="6x"'), "index '6x' of Variable V_SwitchPoint is not a whole number"),
    ("self-referencing datatype", demo_adding(LOOP_VARIABLE, SELF_REFERENCE), "RecordT D_Loop inside a record or array"),
    ("3000 nested records", demo_adding(nested_records(3000)), "RecordT inside a record or array"),
    ("record in an array", demo_with('count="4" subindexAccessSupported="true">\n            <SimpleDatatype xsi:type="IntegerT"',
                                     'count="4" subindexAccessSupported="true">\n            <SimpleDatatype xsi:type="RecordT"'),
     "RecordT inside a record or array"),
    ("20000 data-storage parameters", demo_adding(MANY_PARAMETERS), "data storage of 20008 parameters holds"),
    ("bitLength 0", demo_with('bitLength="16"', 'bitLength="0"'), "bitLength '0' of Datatype is outside 1..64"),
    ("bitLength -16", demo_with('bitLength="16"', 'bitLength="-16"'), "bitLength '-16' of Datatype is outside 1..64"),
    ("bitLength of 23 digits", demo_with('bitLength="16"', 'bitLength="%d"' % 10**22), "is outside 1..64"),
    ("bitLength 65", demo_with('bitLength="16"', 'bitLength="65"'), "outside 1..64"),
    ("minCycleTime nan", demo_with('minCycleTime="2300"', 'minCycleTime="nan"'), "minCycleTime 'nan' is outside"),
    ("minCycleTime inf", demo_with('minCycleTime="2300"', 'minCycleTime="inf"'), "minCycleTime 'inf' is outside"),
    ("minCycleTime no number", demo_with('minCycleTime="2300"', 'minCycleTime="fast"'), "minCycleTime 'fast' is not a number"),
    ("count 10^9", demo_with('count="4"', 'count="1000000000"'), "count '1000000000' of Datatype is outside 1..255"),
    ("array beyond 232 octets", demo_with('count="4"', 'count="117"'), "ArrayT of 1872 bits is longer than the 232 octets"),
    ("fixedLength 3*10^9", demo_with('fixedLength="16"', 'fixedLength="3000000000"'), "fixedLength '3000000000' of Datatype is outside 1..232"),
    ("fixedLength 0", demo_with('fixedLength="16"', 'fixedLength="0"'), "outside 1..232"),
    ("record beyond 232 octets", demo_with('bitLength="32" subindexAccessSupported="true"', 'bitLength="1864" subindexAccessSupported="true"'), "outside 1..1856"),
    ("record item sub-index 256", demo_with('subindex="4" bitOffset="0"', 'subindex="256" bitOffset="0"'), "subindex '256' of RecordItem is outside 1..255"),
    ("record sub-index twice", demo_with('subindex="4" bitOffset="0"', 'subindex="3" bitOffset="0"'), "has sub-index 3 twice"),
    ("record item beyond its record", demo_with('subindex="1" bitOffset="31"', 'subindex="1" bitOffset="32"'), "bitOffset '32' of RecordItem is outside 0..31"),
    ("process data beyond 32 octets", demo_with('bitLength="32">\n            <Datatype xsi:type="RecordT" bitLength="32"',
                                                'bitLength="264">\n            <Datatype xsi:type="RecordT" bitLength="264"'), "outside 1..256"),
    ("mSequenceCapability 256", demo_with('mSequenceCapability="27"', 'mSequenceCapability="256"'), "outside 0..255"),
    ("vendorId 70000", demo_with('vendorId="65000"', 'vendorId="70000"'), "vendorId '70000' of DeviceIdentity is outside 0..65535"),
    ("event code 70000", demo_with('code="6144"', 'code="70000"'), "outside 0..65535"),
    ("length restriction beyond the standard", demo_with('fixedLengthRestriction="12"', 'fixedLengthRestriction="65"'), "outside 1..64"),
    ("default no number", demo_with('defaultValue="500"', 'defaultValue="5OO"'), "invalid value: Invalid IntegerT value: '5OO'"),
]


@pytest.mark.parametrize("label, damage, what", OUTSIDE_IO_LINK, ids=[c[0] for c in OUTSIDE_IO_LINK])
def test_descriptions_outside_io_link_are_refused_at_load(iodd_file, label, damage, what):
    path = iodd_file(damage(DEMO_TEXT), name="outside.xml")
    with pytest.raises(Tessaly.InvalidIoddException) as e:
        DeviceDescription(path)
    assert "outside.xml: " in str(e.value) and what in str(e.value)


def test_data_storage_without_free_indexes_for_its_lists_is_refused(iodd_file):
    # 71 more parameters need one more index list, and the indexes kept for those lists are all taken
    params = "".join(
        '<Variable id="V_P%d" index="%d" accessRights="%s"><Datatype xsi:type="UIntegerT" bitLength="8"/>'
        '<Name textId="T_Filter"/></Variable>' % (i, i, "rw" if i < 0x3F00 else "ro")
        for i in list(range(1000, 1071)) + list(range(0x3F00, 0x4000))
    )
    with pytest.raises(Tessaly.InvalidIoddException, match="no free indexes left for 1 data-storage index lists"):
        DeviceDescription(iodd_file(demo_adding(params)(DEMO_TEXT)))


IO_LINK_MAXIMA = [
    ("index 65535", demo_with('index="64"', 'index="65535"'), lambda d: d.variables[65535]["bitLen"] == 16),
    ("string of 232 octets", demo_with('fixedLength="16"', 'fixedLength="232"'), lambda d: d.variables[69]["bitLen"] == 1856),
    ("array of 232 octets", demo_with('count="4"', 'count="116"'), lambda d: len(d.variables[70]["default"]) == 116),
    ("64-bit integer", demo_with('bitLength="16"', 'bitLength="64"'), lambda d: d.variables[49]["bitLen"] == 64),
    ("longest cycle time", demo_with('minCycleTime="2300"', 'minCycleTime="132800"'),
     lambda d: d.comm["TransportLayers"]["PhysicalLayer"]["minCycleTime"] == 132800.0),
]


@pytest.mark.parametrize("label, change, check", IO_LINK_MAXIMA, ids=[c[0] for c in IO_LINK_MAXIMA])
def test_what_io_link_allows_at_its_limits_still_loads(iodd_file, label, change, check):
    assert check(DeviceDescription(iodd_file(change(DEMO_TEXT))))


def _is_device_description(path):
    for _, elem in ET.iterparse(path, events=("start",)):
        return elem.tag.rsplit("}", 1)[-1] == "IODevice"


def test_every_real_device_description_loads(iodd_dir):
    paths = [p for p in sorted(iodd_dir.glob("*.xml")) if _is_device_description(p)]
    assert paths
    for path in paths:
        d = DeviceDescription(str(path))
        assert d.variables and d.identity["vendorId"] > 0, path.name
