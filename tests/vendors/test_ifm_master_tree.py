"""The link-independent ifm master: address builders, requests bound to its link and client id, tree
values, pin-2 and SIO signals, push subscriptions, master events, multi-data and its printable form,
against the in-memory ifm master model."""
import json

import pytest
from ifm_scripted import ScriptedBase, ScriptedIfm, ifm, log, model, reply, stats  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

M = corvane.IfmMasterDriver


@pytest.mark.parametrize("call, expected", [
    (lambda: M._getPortAdr(0), "/iolinkmaster/port[1]/"),
    (lambda: M._getPortAdr(11), "/iolinkmaster/port[12]/"),
    (lambda: M._getDevAdr(0), "/iolinkmaster/port[1]/iolinkdevice/"),
    (lambda: M._getDsAdr(7), "/iolinkmaster/port[8]/datastorage/"),
    (lambda: M._getPortEventAdr(0), "/iolinkmaster/port[1]/portevent"),
    (lambda: M._getIolEventAdr(0), "/iolinkmaster/port[1]/iolinkdevice/iolinkevent"),
    (lambda: M._getPdInAdrs([2, 0, 2]), ("/iolinkmaster/port[3]/iolinkdevice/pdin",
                                         "/iolinkmaster/port[1]/iolinkdevice/pdin",
                                         "/iolinkmaster/port[3]/iolinkdevice/pdin")),
    (lambda: M._getPdInAdrs(iter([])), ()),
    (lambda: M._getTimerAdr(0), "/timer[0]/"),
    (lambda: M._getTimerIntervalAdr(1), "/timer[1]/interval"),
    (lambda: M._getTimerCounterAdr("2"), "/timer[2]/counter"),
    (lambda: M._getIotSetupAdr(), "/iotsetup/"),
    (lambda: M._getSmobAdr(), "/iotsetup/smob"),
    (lambda: M._parseAdrPort("/iolinkmaster/port[4]/iolinkdevice/pdin", 19), 3),
    (lambda: M._parseAdrPort("port[2]/senddatatosmob", 5), 1),
    (lambda: M._parseAdrPort("port[12", 5), 11),
    (lambda: M._parseAdrPort("port[0]/x", 5), -1),
])
def test_addresses(call, expected):
    assert call() == expected


@pytest.mark.parametrize("key, prefixlen", [("port[12/x", 5), ("port[]/mode", 5), ("port[1]", 7), ("port[1]", 40)])
def test_an_address_without_a_port_number_raises_value_error(key, prefixlen):
    with pytest.raises(ValueError):
        M._parseAdrPort(key, prefixlen)


def test_a_subclass_constant_does_not_change_the_addresses():
    class Other(ScriptedIfm):
        STR_IOLINK_MASTER = "/elsewhere/"
    assert Other._getPortAdr(0) == "/iolinkmaster/port[1]/"


# -- bound requests --------------------------------------------------------------------------------


def test_bound_requests_carry_the_master_address_link_and_family_client_id(ifm):
    stat = ifm._getStat(2)
    assert ifm._getTlgValue("/iolinkmaster/port[3]/mode/getdata", stat, cid=5, noLock=True, timeout=1.5) == 3
    assert ifm._getTlg("/iolinkmaster/port[3]/mode/getdata", stat, cid=5)["data"] == {"value": 3}
    assert ifm._setTlgValueStr("/devicetag/machinecode", stat, 12, cid=5) is None
    assert ifm.link.model.values["/devicetag/machinecode"] == "12"
    call = ifm.link.calls[0]
    assert (call.address, call.noLock, call.timeout, call.stat) == ("127.0.0.9", True, 1.5, stat)
    assert {s["cid"] for s in ifm.link.sent()} == {7317}


@pytest.mark.parametrize("code, notAvail, notExist", [(503, None, 503), (404, 404, None), (400, 400, 400)])
def test_code_variants_turn_only_their_code_into_none(ifm, code, notAvail, notExist):
    adr = "/iolinkmaster/port[1]/pin2in/getdata"
    for op, expected in (("_getTlgValueNotAvail", notAvail), ("_getTlgValueNotExist", notExist)):
        ifm.link.model.codes[adr] = code
        if expected is None:
            assert getattr(ifm, op)(adr, None) is None
        else:
            with pytest.raises(Tessaly.RequestException) as info:
                getattr(ifm, op)(adr, None)
            assert info.value.code == code


def test_other_failures_pass_the_code_variants(ifm):
    adr = "/iolinkmaster/port[1]/iolinkdevice/iolreadacyclic"
    ifm.link.script.append(reply(531, error="8011"))
    with pytest.raises(Tessaly.IOLinkException):
        ifm._getTlgValueNotExist(adr, None)
    ifm.link.script.append("garbage")
    with pytest.raises(json.JSONDecodeError):
        ifm._getTlgValueNotExist(adr, None)
    # a link that fails is never taken for an item the master does not have
    for failure in (TimeoutError("no answer"), Tessaly.DriverException("Invalid header received: 7f")):
        ifm.link.script.append(failure)
        with pytest.raises(type(failure)):
            ifm._getTlgValueNotExist(adr, None)
        ifm.link.script.append(failure)
        with pytest.raises(type(failure)):
            ifm._setTlgValueNotExist("/iolinkmaster/port[1]/pin2out", None, 1)


def test_write_variant_tells_written_from_missing(ifm):
    assert ifm._setTlgValueNotExist("/iolinkmaster/port[1]/pin2out", None, 1) is True
    ifm.link.script.append(reply(230))
    assert ifm._setTlgValueNotExist("/iolinkmaster/port[1]/pin2out", None, 1) is True
    assert ifm._setTlgValueNotExist("/iolinkmaster/port[1]/nothing", None, 1) is False
    ifm.link.script.append(reply(503))
    with pytest.raises(Tessaly.RequestException):
        ifm._setTlgValueNotExist("/iolinkmaster/port[1]/pin2out", None, 1)


# -- tree values -----------------------------------------------------------------------------------


def test_tree_fetch_records_the_timers_with_an_interval_once(ifm):
    ifm._getTree()
    assert ifm._timerWithIntervals == [1, 2]
    ifm.link.model.tree["subs"].append({"identifier": "timer[0]", "type": "structure",
                                        "subs": [{"identifier": "interval", "type": "data", "format": {}}]})
    ifm._getTree()
    assert ifm._timerWithIntervals == [1, 2]
    assert [s["adr"] for s in ifm.link.sent()] == ["gettree"]


def test_leaf_values_with_labels_raw_numbers_and_unknown_values(ifm):
    adr = "/iolinkmaster/port[1]/mode"
    assert ifm._getTlgTreeValue("Mode", adr, None) == "IOL_AUTOSTART"
    assert ifm._getTlgTreeValue("Mode", adr + "/getdata", None, raw=True) == 3
    ifm.link.model.values[adr] = 7
    assert ifm._getTlgTreeValue("Mode", adr, None) is None
    assert ifm._getTlgTreeValue("Mode", adr, None, raw=True) == 7


def test_a_structure_is_read_in_one_multi_read_keyed_relative_to_it(ifm):
    ifm._getTree()
    before = len(ifm.link.calls)
    got = ifm._getTlgTreeValue("IoT", "iotsetup", None)
    assert got == {"accessrights": "Fieldbus + IoT", "smobip": "", "smobport": 0, "smobinterval": 0,
                   "security/password": "***", "security/activestatus": "off"}
    assert len(ifm.link.calls) == before + 1 and ifm.link.sent()[-1]["adr"] == "/getdatamulti"
    assert ifm._getTlgTreeValue("IoT", "iotsetup", None, raw=True)["security/activestatus"] == 0


def test_raw_reads_without_check_fetch_no_tree_and_missing_addresses_send_nothing(ifm):
    ifm.link.model.codes["iotsetup/getdata"] = 404
    with pytest.raises(Tessaly.RequestException):
        ifm._getTlgTreeValue("IoT", "iotsetup", None, raw=True, check=False)
    assert [s["adr"] for s in ifm.link.sent()] == ["iotsetup/getdata"]
    with pytest.raises(Tessaly.NotSupportedError, match='"Nope" is not supported'):
        ifm._getTlgTreeValue("Nope", "/nothing/here", None, check=False)  # raw false always checks
    assert [s["adr"] for s in ifm.link.sent()] == ["iotsetup/getdata", "gettree"]


def test_help_prints_the_values_and_writes_nothing(ifm, log):
    assert ifm._setTlgTreeValue("Access Rights", "iotsetup/accessrights", None, "?") is None
    assert ifm._setTlgTreeValue("Interval", "/timer[1]/interval", None, "?") is None
    assert ifm._setTlgTreeValue("IP", "/fieldbussetup/ipaddress", None, "?") is None
    assert log[-6:] == ["Access Rights", "  value 0 : IoT only", "  value 1 : Fieldbus + IoT",
                        "  value 2 : Fieldbus + IoT (IoT read only)", "Interval: number (min: 10, max: 65535)",
                        "IP: string"]
    assert [s["adr"] for s in ifm.link.sent()] == ["gettree"]


@pytest.mark.parametrize("value, written", [("iot ONLY", 0), ("read only", 2), (1, 1)])
def test_enumeration_writes_send_the_number(ifm, value, written):
    assert ifm._setTlgTreeValue("Access Rights", "iotsetup/accessrights", None, value) is None
    assert ifm.link.sent()[-1]["data"] == {"newvalue": written}


@pytest.mark.parametrize("value, exc", [("cloud", ValueError), ("iot", Tessaly.DriverException), (5, ValueError)])
def test_enumeration_writes_refuse_unknown_or_ambiguous_values_before_sending(ifm, value, exc):
    with pytest.raises(exc):
        ifm._setTlgTreeValue("Access Rights", "iotsetup/accessrights", None, value)
    assert [s["adr"] for s in ifm.link.sent()] == ["gettree"]


def test_multi_tree_values_label_the_enumerations(ifm):
    adrs = ["/iolinkmaster/port[1]/mode/getdata", "/iolinkmaster/port[2]/pin2in/getdata"]
    ifm.link.model.values["/iolinkmaster/port[1]/mode"] = 0
    assert ifm._getTlgMultiTreeValues("x", adrs, None, strip="/iolinkmaster/") == {
        "port[1]/mode": "deactivated", "port[2]/pin2in": 0}
    assert ifm._getTlgMultiTreeValues("x", adrs, None, raw=True) == {
        "/iolinkmaster/port[1]/mode": 0, "/iolinkmaster/port[2]/pin2in": 0}


# -- pin 2 and SIO signals -------------------------------------------------------------------------


def test_reads_single_list_and_all_ports(ifm):
    values = ifm.link.model.values
    values["/iolinkmaster/port[3]/pin2in"] = 1
    assert ifm._readDigitalInput(2, None) == 1
    assert ifm._readDigitalInput(2.0, None) == 1
    assert ifm._readDigitalInput([2], None) == [1]
    assert ifm._readDigitalInput(None, None, "pdin") == [10, 10, 10, 10]
    assert [c.stat.port for c in ifm.link.calls] == [2, 2, 2, 0, 1, 2, 3]


def test_a_failing_port_is_none_in_a_list_and_raises_alone(ifm):
    ifm.link.model.codes["/iolinkmaster/port[2]/pin2in/getdata"] = [503, 503]
    assert ifm._readDigitalInput(None, None) == [0, None, 0, 0]
    with pytest.raises(Tessaly.RequestException):
        ifm._readDigitalInput(1, None)


@pytest.mark.parametrize("pdin, error", [("zz", ValueError), ("", IndexError)])
def test_device_data_that_is_no_byte_ends_lists_too(ifm, pdin, error):
    ifm.link.model.values["/iolinkmaster/port[1]/iolinkdevice/pdin"] = pdin
    with pytest.raises(error) as info:
        ifm._readDigitalInput(None, None, "pdin")
    assert not isinstance(info.value, Tessaly.VarnixException)


def test_writes_repeat_the_last_value_and_convert_per_item_kind(ifm):
    ifm._writeDigitalOutput([0, 1, 2], [1, 0], None)
    ifm._writeDigitalOutput(None, [1, 0, 1], None, "pdout")
    ifm._writeDigitalOutput(3, True, None)
    writes = [(s["adr"], s["data"]["newvalue"]) for s in ifm.link.sent()]
    assert writes == [
        ("/iolinkmaster/port[1]/pin2out/setdata", 1), ("/iolinkmaster/port[2]/pin2out/setdata", 0),
        ("/iolinkmaster/port[3]/pin2out/setdata", 0), ("/iolinkmaster/port[1]/iolinkdevice/pdout/setdata", "01"),
        ("/iolinkmaster/port[2]/iolinkdevice/pdout/setdata", "00"),
        ("/iolinkmaster/port[3]/iolinkdevice/pdout/setdata", "01"), ("/iolinkmaster/port[4]/pin2out/setdata", 1)]
    ifm._writeDigitalOutput(0, 255, None, "pdout")
    assert ifm._readDigitalInput(0, None, "pdout") == 255


def test_a_device_value_beyond_a_byte_sends_nothing(ifm):
    with pytest.raises(OverflowError):
        ifm._writeDigitalOutput(0, 256, None, "pdout")
    assert ifm.link.calls == []


# -- push subscriptions ----------------------------------------------------------------------------


def test_timer_subscription_round_trip_with_the_callers_client_id(ifm, log):
    adrs = list(M._getPdInAdrs([0, 1]))
    ifm._subscribeTimer(2, "/varnix", adrs, None, cid=7317)
    assert ifm.link.model.subscriptions == {("/timer[2]/counter", 7317, "http://127.0.0.1:8080/varnix"): adrs}
    assert "ifm (127.0.0.9): subscribe to timer[2] at http://127.0.0.1:8080/varnix" in log[-1]
    assert ifm._getTimerSubscriptionInfo(2, "varnix", None, cid=7317) == {
        "callback": "http://127.0.0.1:8080/varnix", "datatosend": adrs}
    ifm._unsubscribeTimer(2, None, None, cid=-1)  # another client id ends nothing
    assert ifm.link.model.subscriptions
    ifm._unsubscribeTimer(2, None, None, cid=7317)
    assert ifm.link.model.subscriptions == {}
    assert {s["cid"] for s in ifm.link.sent()} == {7317, -1}


@pytest.mark.parametrize("info, unsubscribes", [
    ({"subscription": False}, False), ({"subscription": True}, True), ({}, True), ({"subscription": 0}, True),
    # the masters' documented reply: the callback and the items subscribed for it; none is nothing to end
    ({"callback": "http://127.0.0.1:8080/varnix", "datatosend": []}, False),
    ({"callback": "http://127.0.0.1:8080/varnix"}, False),
    ({"callback": "http://127.0.0.1:8080/varnix", "datatosend": ["/timer[1]/counter"]}, True)])
def test_unsubscribe_with_check_asks_first(ifm, info, unsubscribes):
    ifm.link.script.append(reply(200, info))
    ifm._unsubscribeTimer(1, None, None, check=True)
    adrs = [s["adr"] for s in ifm.link.sent()]
    assert adrs[0] == "/timer[1]/counter/datachanged/getsubscriptioninfo"
    assert (adrs[1:] == ["/timer[1]/counter/datachanged/unsubscribe"]) == unsubscribes


def test_event_subscription_sends_the_event_item_and_logs_the_port_from_zero(ifm, log):
    # the masters take in "datatosend" only items that getdata reads: an empty text is none of them
    ifm._subscribeIolEvents(0, None, None)
    (sent,) = ifm.link.sent()
    event = "/iolinkmaster/port[1]/iolinkdevice/iolinkevent"
    assert sent["adr"] == event + "/datachanged/subscribe"
    assert sent["data"]["datatosend"] == [event] and sent["cid"] == -1
    assert ifm.link.model.subscriptions == {(event, -1, "http://127.0.0.1:8080/varnix"): [event]}
    assert "ifm (127.0.0.9 port 0): subscribe to IO-Link events at http://127.0.0.1:8080/varnix" in log[-1]
    ifm._unsubscribeIolEvents(0, None, None)
    assert "ifm (127.0.0.9 port 0): unsubscribe from IO-Link events" in log[-1]
    assert ifm.link.model.subscriptions == {}


def test_push_target_writes(ifm):
    ifm._setSmobAddr("127.0.0.5", None, cid=1)
    ifm._setSmobInterval(100, None)
    ifm._enableSmobPort(3, None)
    ifm._disableSmobPort(0, None)
    ifm._setTimerInterval(1, 250, None)
    assert [(s["adr"], s["data"]["newvalue"], s["cid"]) for s in ifm.link.sent()] == [
        ("/iotsetup/smobip/setdata", "127.0.0.5", 7317), ("/iotsetup/smobport/setdata", 8080, 7317),
        ("/iotsetup/smobinterval/setdata", 100, 7317), ("/iolinkmaster/port[4]/senddatatosmob/setdata", 1, 7317),
        ("/iolinkmaster/port[1]/senddatatosmob/setdata", 0, 7317), ("/timer[1]/interval/setdata", 250, 7317)]


def test_a_master_without_a_push_listener_refuses_subscriptions(model, stats, log, monkeypatch):
    monkeypatch.delattr(ScriptedIfm, "_getSubscriptionCallback")
    master = ScriptedIfm(model)
    with pytest.raises(Tessaly.NotSupportedError):
        master._subscribeTimer(1, None, [], None)
    assert master.link.calls == []


# -- events, multi-data, printable form ------------------------------------------------------------


def test_master_event_table():
    assert M.isMasterEventCode(0x1800) and M.getMasterEventName(0x1800) == "No Device"
    assert M.getMasterEventDef() is fw.CommonMasterDriver._masterEvents["IFM"]
    assert not M.isMasterEventCode(0x7777) and M.getMasterEventName(0x7777) == ""
    rir = next(iter(fw.CommonMasterDriver._masterEvents["RIR"]))
    assert M.isMasterEventCode(rir)


def test_multi_data_capabilities_and_preparation(ifm):
    caps = fw.IoddMasterDriver.MultiDataCapabilities
    assert M.multiDataCapabilities() == (caps.READ_PROCESSDATA, caps.READ_DIGITAL_INPUT, caps.MULTI_PORT)
    F = fw.MultiDataFunc
    coll = object()
    assert ifm.prepareMultiData(F.READ_PROCESS_DATA, coll, [2, 0]) == (
        ["/iolinkmaster/port[3]/iolinkdevice/pdin", "/iolinkmaster/port[1]/iolinkdevice/pdin"], coll)
    assert ifm.prepareMultiData(F.READ_DIGITAL_INPUT, None, None)[0] == [
        f"/iolinkmaster/port[{p}]/pin2in" for p in range(1, 5)]
    device = type("Dev", (), {"port": ("127.0.0.9", 0)})()
    assert ifm.prepareMultiData(F.READ_PROCESS_DATA | F.DEVICE, None, device)[0] == [
        "/iolinkmaster/port[1]/iolinkdevice/pdin"]
    assert ifm.prepareMultiData(F.WRITE_PROCESS_DATA, None, [])[0] == []
    with pytest.raises(Tessaly.DriverException, match="Function not supported for multi data by this master"):
        ifm.prepareMultiData(F.WRITE_PROCESS_DATA, None, 0)


def test_printable_form(ifm):
    ifm._portModes = []
    ifm._connected = False
    shown = json.loads(repr(ifm))["IoddMasterDriver"]
    assert shown["address"] == "127.0.0.9" and shown["portInfo"] == [] and shown["connected"] is False
    assert shown["masterInfo"]["Product Code"] == "AL1350"
    ifm._portModes = [fw.IoddMasterDriver.Mode.OPERATE, None]
    assert json.loads(repr(ifm))["IoddMasterDriver"]["portInfo"] == ["OPERATE", "None"]
    ifm.baseDrv.valid = False
    assert repr(ifm) == json.dumps({"IoddMasterDriver": "invalid"}, indent=4)


def test_printable_form_sends_nothing_while_an_exchange_holds_the_lock(ifm):
    ifm._masterInfo = {}
    ifm._connected = True
    with ifm._threadLock:
        shown = json.loads(repr(ifm))["IoddMasterDriver"]
    assert shown["masterInfo"] == {} and ifm.link.calls == []


def test_a_timer_subscription_without_addresses_sends_one_empty_address(ifm):
    ifm.link.script.append(reply())
    ifm._subscribeTimer(2, "/varnix", [], None, cid=7317)
    (sent,) = ifm.link.sent()
    assert sent["adr"] == "/timer[2]/counter/datachanged/subscribe" and sent["data"]["datatosend"] == [""]
