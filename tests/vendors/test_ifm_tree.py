"""The ifm data tree: fetching and caching it, finding nodes, types and value lists, listing services,
and the master information read through it."""
import pytest
from ifm_scripted import Link, ScriptedBase, reply
from stat_doubles import PortStat

from peers.ifm_model import IfmModel
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane

C = corvane.IfmCommDriver


def svc(name):
    return {"identifier": name, "type": "service"}


def item(name, fmt="number", *services, **format_extra):
    return {"identifier": name, "type": "data", "format": dict(type=fmt, **format_extra),
            "subs": [svc(s) for s in services or ("getdata",)]}


TREE = {"identifier": "root", "type": "device", "subs": [
    {"identifier": "deviceinfo", "type": "structure", "subs": [
        item("productcode", "string"),
        item("name", "string", "getdata", "setdata"),
        item("state", "enum", "getdata", valuation={"valuelist": {"0": "off", "1": "on"}}),
        item("limits", "number", "getdata", valuation={"min": 0, "max": 9}),
    ]},
    {"identifier": "iolinkmaster", "type": "structure", "subs": [
        {"identifier": "port[1]", "type": "structure", "subs": [item("mode"), item("xgetdata", "number", "xgetdata")]},
        {"identifier": "port[1]", "type": "structure", "subs": [item("duplicate")]},
        {"identifier": "port[2]", "type": "structure", "subs": []},
    ]},
    svc("gettree"),
]}


@pytest.mark.parametrize("sub, retData, expected", [
    ("", False, TREE["subs"]),
    ("/", True, TREE["subs"]),
    ("/iolinkmaster/port[1]/", False, TREE["subs"][1]["subs"][0]["subs"]),
    ("iolinkmaster/port[1]", False, TREE["subs"][1]["subs"][0]["subs"]),
    (["iolinkmaster", "port[1]"], True, TREE["subs"][1]["subs"][0]),
    ("/iolinkmaster/port[2]", False, []),
    ("/gettree", False, TREE["subs"][2]),
    ("/deviceinfo/name", True, TREE["subs"][0]["subs"][1]),
])
def test_finding_a_node(sub, retData, expected):
    assert C._getTreeSub(TREE, sub, retData) == expected


@pytest.mark.parametrize("sub", ["/iolinkmaster//port[1]", "/iolinkmaster/Port[1]", "/nothing", "/gettree/x"])
def test_a_missing_node_raises_with_the_callers_name_or_gives_none(sub):
    with pytest.raises(Tessaly.NotSupportedError) as info:
        C._getTreeSub(TREE, sub, name="Port Mode")
    assert info.value.message == '"Port Mode" is not supported by this master'
    assert C._getTreeSub(TREE, sub, raiseException=False) is None


def deep(levels):
    node = {"identifier": "leaf", "type": "service"}
    for i in reversed(range(levels)):
        node = {"identifier": f"n{i}", "type": "structure", "subs": [node]}
    return {"identifier": "root", "type": "device", "subs": [node]}


def test_a_deep_tree_is_walked_without_recursion():
    levels = 20000
    tree = deep(levels)
    path = "/".join(f"n{i}" for i in range(levels))
    assert C._getTreeSub(tree, path + "/leaf", True) == {"identifier": "leaf", "type": "service"}
    (only,) = C._getServices(tree, "", stripGetSetData=True)
    assert only == "/" + path + "/leaf"
    assert C._hasService(tree, path)


@pytest.mark.parametrize("adr, info", [
    ("/deviceinfo/state/getdata", ({0: "off", 1: "on"}, "enum", {"valuelist": {"0": "off", "1": "on"}})),
    ("deviceinfo/state/setdata", ({0: "off", 1: "on"}, "enum", {"valuelist": {"0": "off", "1": "on"}})),
    ("/deviceinfo/limits", (None, "number", {"min": 0, "max": 9})),
    ("/deviceinfo/productcode", (None, "string", None)),
    ("/deviceinfo", (None, "structure", None)),
    ("/gettree", (None, "service", None)),
])
def test_type_and_value_list(adr, info):
    assert C._getTreeValueInfo(TREE, adr, raiseException=False) == info
    assert C._getTreeType(TREE, adr, raiseException=False) == info[1]
    if info[0] is None:
        with pytest.raises(TypeError, match="ifm: cannot get enum list: .* is not an enum"):
            C._getTreeValueList(TREE, adr)
    else:
        assert C._getTreeValueList(TREE, adr) == info[0]


def test_a_missing_item_raises_not_supported_whatever_raise_exception_says():
    for flag in (True, False):
        with pytest.raises(Tessaly.NotSupportedError, match='"X" is not'):
            C._getTreeValueInfo(TREE, "/deviceinfo/missing/getdata", "X", flag)
    # "/getdata" alone is looked up as it is
    tree = {"subs": [{"identifier": "getdata", "type": "service"}]}
    assert C._getTreeType(tree, "/getdata", raiseException=False) == "service"


@pytest.mark.parametrize("valuation, error", [
    ({"valuelist": None}, TypeError), ({"valuelist": [1]}, TypeError), ({}, KeyError), (None, TypeError),
    ({"valuelist": {"zero": "off"}}, ValueError),
])
def test_a_malformed_enumeration_fails_as_reading_it_does(valuation, error):
    tree = {"subs": [item("e", "enum", valuation=valuation)]}
    with pytest.raises(error, match="^.?ifm: enum .*: /e"):
        C._getTreeValueList(tree, "/e")


@pytest.mark.parametrize("kwargs, expected", [
    (dict(sub="deviceinfo", stripGetSetData=True),
     ["/deviceinfo/productcode", "/deviceinfo/name", "/deviceinfo/name", "/deviceinfo/state", "/deviceinfo/limits"]),
    (dict(sub="/deviceinfo/", ident="setdata"), ["/deviceinfo/name/setdata"]),
    (dict(sub="/iolinkmaster/port[1]", ident="getdata"), ["/iolinkmaster/port[1]/mode/getdata"]),
    (dict(sub="/deviceinfo/name/getdata"), ["/deviceinfo/name/getdata"]),
    (dict(sub="", pre="", strip="/deviceinfo"), ["/productcode/getdata", "/name/getdata", "/name/setdata",
                                                  "/state/getdata", "/limits/getdata",
                                                  "/iolinkmaster/port[1]/mode/getdata",
                                                  "/iolinkmaster/port[1]/xgetdata/xgetdata",
                                                  "/iolinkmaster/port[1]/duplicate/getdata", "/gettree"]),
    (dict(sub="/", pre="/base", ident="gettree"), ["/base/gettree"]),
])
def test_service_lists(kwargs, expected):
    assert C._getServices(TREE, **kwargs) == expected


def test_positional_arguments_take_the_strip_flag_before_the_prefix_to_strip():
    # tree, sub, ident, pre, name, stripGetSetData, strip
    assert C._getServices(TREE, "deviceinfo", "getdata", "", "Info", True) == [
        "/deviceinfo/productcode", "/deviceinfo/name", "/deviceinfo/state", "/deviceinfo/limits"]
    assert C._getServices(TREE, "deviceinfo", "setdata", "", "Info", True, "/deviceinfo") == ["/name"]
    assert C._getServices(TREE, "deviceinfo", "setdata", "", "Info", False, "/deviceinfo") == ["/name/setdata"]


def test_service_ends_and_presence():
    assert C._getServicesEnd(TREE, "/deviceinfo") == ["productcode", "name", "name", "state", "limits"]
    assert C._hasService(TREE, "/deviceinfo/limits")
    assert not C._hasService(TREE, "/iolinkmaster/port[2]")  # no children
    assert not C._hasService(TREE, "/nothing") and not C._hasService(TREE)
    with pytest.raises(Tessaly.NotSupportedError, match='"List"'):
        C._getServices(TREE, "/nothing", name="List")


# -- the base-driver mixin --------------------------------------------------------------------------


def test_a_new_mixin_starts_with_the_family_client_id_and_empty_tables():
    base = ScriptedBase()
    assert (base._cid, base._tree, base._eventSubscribedPorts, base._timerSubscribedPorts) == (7317, {}, {}, {})


def test_the_tree_is_fetched_once_per_address_with_the_family_id_and_discovery_timeout(monkeypatch):
    monkeypatch.setattr(corvane.IfmIpBaseDriver, "_discoverTimeout", 3.5)
    base = ScriptedBase()
    link = Link(IfmModel())
    tree = base._getTree("127.0.0.9", link, None, cid=5, noLock=True)
    assert base._getTree("127.0.0.9", link, None) is tree
    (call,) = link.calls
    assert link.sent()[0] == {"code": "request", "cid": 7317, "adr": "gettree"}
    assert (call.timeout, call.noLock) == (3.5, True)
    base._getTree("host.local", link, None)
    assert len(link.calls) == 2 and set(base._tree) == {"127.0.0.9", "host.local"}


@pytest.mark.parametrize("answer, error", [(reply(503), Tessaly.RequestException),
                                           (reply(200, [1]), Tessaly.DriverException), ("garbage", ValueError)])
def test_a_failed_tree_fetch_caches_nothing(answer, error):
    base = ScriptedBase()
    link = Link(IfmModel())
    link.script.append(answer)
    with pytest.raises(error):
        base._getTree("m", link, None)
    assert base._tree == {}
    assert base._getTree("m", link, None)["subs"]


def test_subscribed_ports_are_the_stored_list_or_a_fresh_empty_one():
    base = ScriptedBase()
    assert base._getSubscribedPorts("m") == [] and base._eventSubscribedPorts == {}
    base._getSubscribedPorts("m").append(1)
    assert base._eventSubscribedPorts == {}
    base._eventSubscribedPorts["m"] = stored = [2]
    assert base._getSubscribedPorts("m") is stored


# -- master information ----------------------------------------------------------------------------


def masterInfo(model):
    link = Link(model)
    tree = ScriptedBase()._getTree("m", link, None)
    stat = PortStat(-1)
    info = C._getMasterInfo("127.0.0.9", tree, None, link, stat, True)
    return info, link, stat


def test_master_information_keys_values_and_fieldbus_label():
    info, link, stat = masterInfo(IfmModel(devicetag={"applicationtag": "line 1", "locationtag": "hall"}))
    assert list(info.items()) == [
        ("Address", "127.0.0.9"), ("Product Name", "AL1350"), ("Product Code", "AL1350"),
        ("Serial Number", "000174210147"), ("Firmware Version", "2.1.5"), ("Hardware Revision", "AA"),
        ("Vendor Name", "ifm electronic gmbh"), ("Fieldbus Type", "PROFINET"), ("Device Family", "IO-Link master"),
        ("Application Tag", "line 1"), ("locationtag", "hall")]
    multi = [s for s in link.sent() if s["adr"] == "/getdatamulti"]
    assert len(multi) == 2 and all(s["cid"] == -1 and "auth" not in s for s in multi)
    assert all(c.noLock for c in link.calls[1:]) and len(stat.receiveDuration.samples) == 2


def test_a_tag_replaces_a_device_item_and_an_unknown_fieldbus_value_stays_a_number():
    info, _, _ = masterInfo(IfmModel(deviceinfo={"productcode": "AL1100", "fieldbustype": 9, "applicationtag": "a"},
                                     devicetag={"applicationtag": "b"}))
    assert info == {"Address": "127.0.0.9", "Product Name": "AL1100", "Product Code": "AL1100",
                    "Fieldbus Type": 9, "Application Tag": "b"}


def test_a_refused_device_item_fails_the_master_information():
    model = IfmModel()
    model.codes["/deviceinfo/serialnumber"] = 503
    with pytest.raises(Tessaly.DriverException, match="Failed to read serialnumber: Service Unavailable"):
        masterInfo(model)
