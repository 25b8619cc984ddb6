"""The ifm master's own commands (`master.commands`) against the in-memory ifm master model."""
import pytest
from ifm_scripted import ifm, log, model, reply, stats  # noqa: F401

from quorvel.base import Tessaly

NAMES = ("configNames", "discoveryBlink", "execTreeService", "factoryReset", "getAccessRights", "getFieldbusSetup",
         "getIotSecurity", "getIotSetup", "getPortPowerControl", "getStatus", "getTimerSubscriptionInfo", "getTree",
         "getTreeValue", "getTreeValueRaw", "helpTree", "reboot", "setAccessRights", "setTreeValue",
         "unsubscribeTimer")


def adrs(ifm):
    return [s["adr"] for s in ifm.link.sent()]


def test_command_names_and_statistics(ifm):
    assert ifm.commands.getNames() == NAMES
    assert ifm.commands._stat is ifm._getStat(-1) and ifm.commands._master is ifm


def test_status_reads_the_branch_in_one_request_and_joins_nested_names(ifm):
    assert ifm.commands.getStatus() == {"temperature": 41, "voltage": 23900, "supervision_current": 310}
    assert adrs(ifm) == ["gettree", "/getdatamulti"]


def test_setup_reads(ifm):
    c = ifm.commands
    assert c.getIotSetup()["accessrights"] == "Fieldbus + IoT"
    assert c.getIotSecurity() == {"password": "***", "activestatus": "off"}
    assert c.getFieldbusSetup() == {"ipaddress": "127.0.0.250"}
    assert c.getAccessRights() == "Fieldbus + IoT"


def test_missing_branches_are_not_supported_under_their_names(ifm):
    ifm._getTree()["subs"][:] = [n for n in ifm._getTree()["subs"] if n["identifier"] not in ("processdatamaster",
                                                                                              "fieldbussetup")]
    with pytest.raises(Tessaly.NotSupportedError, match='"Status"'):
        ifm.commands.getStatus()
    with pytest.raises(Tessaly.NotSupportedError, match='"fieldbussetup"'):
        ifm.commands.getFieldbusSetup()
    assert adrs(ifm) == ["gettree"]


def test_access_rights_help_and_writes(ifm, log):
    c = ifm.commands
    assert c.setAccessRights() is None
    assert log[-4] == "Access Rights"
    assert adrs(ifm) == ["gettree"]
    assert c.setAccessRights("IOT ONLY") is None
    assert ifm.link.model.values["/iotsetup/accessrights"] == 0
    ifm.link.script.append(reply(230))
    assert c.setAccessRights("read only") == "OK but needs reboot (230)"
    with pytest.raises(ValueError, match="Value not found: 'cloud'"):
        c.setAccessRights("cloud")


def test_port_power_control(ifm):
    c = ifm.commands
    assert c.getPortPowerControl(0) == {"/currentlimit": 501, "/state": 1}
    assert c.getPortPowerControl([3]) == {"/currentlimit": 504, "/state": 1}
    every = c.getPortPowerControl()
    assert [d["/currentlimit"] for d in every] == [501, 502, 503, 504]
    # items offering getdata and setdata are listed once per service, as the tree lists them
    assert ifm.link.sent()[-1]["data"]["datatosend"] == [
        "/iolinkmaster/port[4]/powercontrol/" + item for item in ("currentlimit",) * 2 + ("state",) * 2]


def test_port_power_control_takes_its_items_from_the_second_port(ifm):
    ports = next(n for n in ifm._getTree()["subs"] if n["identifier"] == "iolinkmaster")["subs"]
    ports[1]["subs"] = [n for n in ports[1]["subs"] if n["identifier"] != "powercontrol"]
    with pytest.raises(Tessaly.NotSupportedError, match='"Port Power Control"'):
        ifm.commands.getPortPowerControl(0)


def test_timer_commands_send_the_callers_client_id_unchanged(ifm):
    ifm._subscribeTimer(1, None, ["/iolinkmaster/port[1]/iolinkdevice/pdin"], None, cid=ifm.baseDrv._cid)
    # the default id -1 is not the one the subscription was made with: the master reports none and ends none
    url, pdin = "http://127.0.0.1:8080/varnix", ["/iolinkmaster/port[1]/iolinkdevice/pdin"]
    assert ifm.commands.getTimerSubscriptionInfo(1, "/varnix") == {"callback": url, "datatosend": []}
    assert ifm.link.sent()[-1]["cid"] == -1
    ifm.commands.unsubscribeTimer(1, "/varnix")
    assert ifm.link.sent()[-1]["cid"] == -1 and ifm.link.model.subscriptions
    assert ifm.commands.getTimerSubscriptionInfo(1, "/varnix", cid=ifm.baseDrv._cid) == {"callback": url,
                                                                                        "datatosend": pdin}
    assert ifm.commands.unsubscribeTimer(1, "/varnix", cid=ifm.baseDrv._cid) is None
    assert ifm.link.model.subscriptions == {}
    assert ifm.commands.getTimerSubscriptionInfo(1, "/varnix", cid=5) == {"callback": url, "datatosend": []}
    assert ifm.link.sent()[-1]["cid"] == 5


@pytest.mark.parametrize("code", [200, 230])
def test_reboot_and_factory_reset(ifm, code):
    ifm.link.model.codes.update({"firmware/reboot": code, "firmware/factoryreset": code})
    assert ifm.commands.reboot() is None and ifm.commands.factoryReset() is None
    assert adrs(ifm) == ["firmware/reboot", "firmware/factoryreset"]


def test_tags(ifm):
    c = ifm.commands
    assert c.configNames() == {"applicationtag": "line 1", "machinecode": "M7"}
    names = {"applicationtag": "a"}
    assert c.configNames(names, applicationtag="b") is None
    assert names == {"applicationtag": "b"} and ifm.link.model.values["/devicetag/applicationtag"] == "b"
    before = len(ifm.link.calls)
    assert c.configNames({}, machinecode="x") is None
    assert len(ifm.link.calls) == before
    ifm.link.model.codes["/devicetag/machinecode/setdata"] = 230
    assert c.configNames(machinecode="y", applicationtag="z") == "OK but needs reboot (230)"


def test_a_tag_name_cannot_change_the_request(ifm):
    evil = 'x","adr":"firmware/reboot'
    ifm.link.model.values["/devicetag/" + evil] = ""
    ifm.commands.configNames(**{evil: "v"})
    assert ifm.link.sent()[-1]["adr"] == "/devicetag/" + evil + "/setdata"
    assert "firmware/reboot" not in adrs(ifm)


# -- tree browsing ---------------------------------------------------------------------------------


def test_master_listing_shows_the_first_port_as_x(ifm):
    listing = ifm.commands.getTree()
    assert "/deviceinfo/productcode/getdata" in listing and "/gettree" in listing
    assert "/iolinkmaster/port[x]/mode/getdata" in listing
    assert not any("port[2]" in a or "port[1]" in a for a in listing)
    assert ifm.commands.getTree("iolinkmaster/port[2]") == []
    assert ifm.commands.getTree("/iolinkmaster/port[1]/")[0] == "/iolinkmaster/port[x]/mode/getdata"


def test_port_listing_is_relative_to_the_port(ifm):
    listing = ifm.commands.getTree(port=True)
    assert listing[:3] == ["mode/getdata", "mode/setdata", "pin2mode/getdata"]
    assert all(a.startswith("iolinkdevice/") for a in ifm.commands.getTree("iolinkdevice", port=True))


def test_help_listing_modes_and_filter(ifm, log):
    c = ifm.commands
    plain = c.helpTree(doPrint=False)
    assert plain == c.helpTree("?", doPrint=False) == "\n".join(c.getTree())
    typed = c.helpTree("iotsetup??", doPrint=False).split("\n")
    assert typed[0] == "/iotsetup/accessrights/getdata: enum" and c.helpTree("iotsetup???", doPrint=False) == \
        "\n".join(typed)
    assert c.helpTree("iotsetup", typeFilter="enum", doPrint=False) == (
        "/iotsetup/accessrights/getdata\n/iotsetup/accessrights/setdata\n/iotsetup/security/activestatus/getdata\n"
        "/iotsetup/security/activestatus/setdata")
    assert c.helpTree("firmware", typeFilter="enum", doPrint=False) == ""
    assert c.helpTree("firmware") is None and log[-3:] == ["/firmware/reboot", "/firmware/factoryreset", "/firmware/signal"]


def test_tree_values_by_address_and_port(ifm):
    c = ifm.commands
    assert c.getTreeValue("mode", port=1) == "IOL_AUTOSTART"
    assert c.getTreeValueRaw("mode", port=1) == 3
    assert ifm.link.calls[-1].stat.port == 1 and ifm.link.sent()[-1]["adr"] == "/iolinkmaster/port[2]/mode/getdata"
    assert c.getTreeValue("/iotsetup")["security/activestatus"] == "off"
    with pytest.raises(Tessaly.RequestException) as info:
        c.getTreeValueRaw("iotsetup", check=False)
    assert info.value.code == 404 and adrs(ifm)[-1] == "iotsetup/getdata"
    with pytest.raises(Tessaly.NotSupportedError, match='"nothing"'):
        c.getTreeValue("nothing")


def test_tree_writes(ifm, log):
    c = ifm.commands
    assert c.setTreeValue("mode", port=2) is None and log[-5:] == [
        "mode", "  value 0 : deactivated", "  value 1 : IOL_MANUAL", "  value 2 : DI_C/Q", "  value 3 : IOL_AUTOSTART"]
    assert c.setTreeValue("mode", "di_c/q", port=2) is None
    assert ifm.link.model.values["/iolinkmaster/port[3]/mode"] == 2
    assert c.setTreeValue("/timer[1]/interval", 250) is None
    assert ifm.link.sent()[-1]["data"] == {"newvalue": 250}
    with pytest.raises(ValueError):
        c.setTreeValue("iotsetup/accessrights", 9)


def test_service_execution(ifm):
    c = ifm.commands
    ifm.link.model.params[(0, 16, 0)] = b"ifm"
    assert c.execTreeService("iolinkdevice/iolreadacyclic", {"index": 16, "subindex": 0}, port=0) == {
        "value": "69666d"}
    assert c.execTreeService("firmware/reboot") is None
    with pytest.raises(Tessaly.NotSupportedError, match='"firmware/selfdestruct"'):
        c.execTreeService("firmware/selfdestruct")
    with pytest.raises(Tessaly.RequestException):
        c.execTreeService("firmware/selfdestruct", check=False)
    assert adrs(ifm)[-1] == "firmware/selfdestruct"
    ifm.link.script.append(reply(230))
    assert c.execTreeService("firmware/reboot") is None
