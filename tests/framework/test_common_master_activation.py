"""CommonMasterDriver's port activation sequence against a scripted master: "auto", "on", "once" and "off",
devices that appear late, re-activation, DIO ports, page-1 set-up and the malfunction report."""
import pytest
from iolink_stubs import DS, Mode, Port, clock, core_init, log, logged, stub  # noqa: F401

from quorvel.base import Tessaly


def set_ports(m):
    """Ports given an IO-Link mode by the mode-setting step, in call order."""
    return [c[0] for c in m.named("setPortConfig") if c[1] != Mode.INACTIVE and c[2] == 32]


def off_ports(m):
    return [c[0] for c in m.named("setPortConfig") if c[1] == Mode.INACTIVE]


def dev(**kw):
    return Port(vid=42, **kw)


def operating(**kw):
    return Port(vid=42, mode=Mode.OPERATE, **kw)


# (id, ports of the master, state before, arguments, result, ports set, ports switched off)
SCENARIOS = [
    ("off in capitals", {0: operating(), 2: Port(mode=Mode.PREOPERATE)},
     lambda m: m._portModes.__setitem__(slice(None), [Mode.OPERATE, Mode.INACTIVE, Mode.PREOPERATE, Mode.OPERATE_FALLBACK]),
     dict(ports=[0, 1, 2, 3], options={"activatePorts": "OFF"}), [0, 2], [], []),
    ("auto with a flagged port", {}, lambda m: (m._portsActivated.__setitem__(3, True),
                                                 m._portModes.__setitem__(1, Mode.OPERATE)),
     dict(), [1], [], []),
    ("auto, the master reports an activated port", {2: operating()}, None, dict(), [2], [], []),
    ("auto, nothing activated: once over all ports", {0: dev(), 2: dev()}, None, dict(ports=[0]), [0],
     [0, 1, 2, 3], [1, 3]),
    ("once, one device appears late", {0: dev(), 1: dev(appears=3)}, None,
     dict(options={"activatePorts": "once"}), [0, 1], [0, 1, 2, 3], [2, 3]),
    ("on sets flagged ports again", {p: operating() for p in range(4)},
     lambda m: m._portsActivated.__setitem__(slice(None), [True] * 4),
     dict(options={"activatePorts": "on"}), [0, 1, 2, 3], [0, 1, 2, 3], []),
    ("once skips flagged ports", {0: operating(), 1: dev()}, lambda m: m._portsActivated.__setitem__(0, True),
     dict(options={"activatePorts": "once"}), [0, 1], [1, 2, 3], [2, 3]),
    ("one port number", {1: dev(), 2: dev()}, None, dict(ports=1, options={"activatePorts": "on"}), [1], [1], []),
    ("DIO ports are left alone", {0: dev(), 1: dev()}, lambda m: m._dioPorts.append(1),
     dict(options={"activatePorts": "on"}), [0], [0, 2, 3], [2, 3]),
    ("an unknown value sets nothing", {0: operating()}, None, dict(options={"activatePorts": "sometimes"}), [0],
     [], [1, 2, 3]),
]


@pytest.mark.parametrize(
    "ports, before, kwargs, result, setp, offp", [s[1:] for s in SCENARIOS], ids=[s[0] for s in SCENARIOS]
)
def test_activation_scenarios(stub, ports, before, kwargs, result, setp, offp):
    m = stub(ports)
    if before:
        before(m)
    got = m._activatePortsEx(**kwargs)
    assert got == result and type(got) is list
    assert (set_ports(m), off_ports(m)) == (setp, offp)


def test_off_and_auto_with_an_active_port_make_no_master_exchange(stub):
    m = stub({0: operating()})
    m._portsActivated[0] = True
    m._activatePortsEx([0, 1], {"activatePorts": "off"})
    m._activatePortsEx([0, 1], {"activatePorts": "auto"})
    assert m.calls == []


@pytest.mark.parametrize("value", ["off", "auto"])
def test_a_port_whose_mode_was_never_read_counts_as_not_activated(stub, value):
    """A master whose port modes are not read yet holds None for them (IQ2's port table after its port
    count, which its connect then activates with): "off" failed there with the AttributeError of
    None.activated() and the connect with it."""
    m = stub({1: operating()})
    m._portsActivated[1] = True  # "auto" finds an activated port and reads nothing either
    m._portModes[:] = [None, Mode.OPERATE, None, None]
    assert m._activatePortsEx([0, 1, 2, 3], {"activatePorts": value}) == [1]
    assert m.calls == []


def test_switched_off_ports_are_flagged_and_not_tried_again_by_once(stub):
    m = stub({0: dev(), 3: dev()})
    once = {"activatePorts": "once"}
    assert m._activatePortsEx(None, once) == [0, 3]
    assert off_ports(m) == [1, 2] and m._portsActivated == [True] * 4
    m.calls.clear()
    m.asks.clear()
    # the flagged ports count as activated: nothing is set, checked, asked or switched off again, and
    # every port's page 1 is read
    assert m._activatePortsEx(None, once) == [0, 1, 2, 3]
    assert m.calls == [("_getPorts", None)] + [("read", p, 0, False) for p in range(4)] and not m.asks
    # "auto" finds activated ports and reports those its port modes show
    assert m._activatePortsEx(None, {"activatePorts": "auto"}) == [0, 3]


def test_on_after_once_counts_the_switched_off_ports_as_activated(stub, clock):
    """The flag of a port switched off for want of a device counts as activated: "on" sets every port
    again, but checks, asks and switches off none of them, and sets them all up."""
    m = stub({0: dev()})
    assert m._activatePortsEx(None, {"activatePorts": "once"}) == [0]
    assert off_ports(m) == [1, 2, 3]
    m.calls.clear()
    m.asks.clear()
    clock.sleeps.clear()
    assert m._activatePortsEx(None, {"activatePorts": "on"}) == [0, 1, 2, 3]
    assert (set_ports(m), off_ports(m)) == ([0, 1, 2, 3], [])
    assert m.named("_checkAndReactivateIolinkMode") == [] and not m.asks
    assert 0.333 not in clock.sleeps  # the poll stops after its first attempt
    assert [c for c in m.calls if c[0] == "read"] == [("read", p, 0, False) for p in range(4)]
    assert m._portsActivated == [True] * 4


def test_a_port_given_a_new_mode_is_tried_again(stub):
    m = stub({0: dev()})
    once = {"activatePorts": "once"}
    m._activatePortsEx(None, once)
    m.setPortConfig(2, Mode.SIO_INPUT, lastPort=False)
    m.calls.clear()
    m._activatePortsEx(None, once)
    assert set_ports(m) == [2]


def test_a_master_that_rebuilds_its_port_tables_tries_every_port_again(stub):
    m = stub({0: dev()})
    once = {"activatePorts": "once"}
    m._activatePortsEx(None, once)
    m._portsActivated = [False] * 4  # as a master does when it learns its ports at connect
    m.calls.clear()
    m._activatePortsEx(None, once)
    assert set_ports(m) == [0, 1, 2, 3]


@pytest.mark.parametrize(
    "ports, before",
    [({}, None), ({0: dev(), 1: dev()}, lambda m: m._dioPorts.extend([0, 1]))],
    ids=["no device", "only DIO ports requested"],
)
def test_a_master_that_activates_nothing_is_reported(stub, log, ports, before):
    m = stub(ports)
    if before:
        before(m)
    with pytest.raises(Tessaly.MasterMalfunctionException, match="master malfunction detected"):
        m._activatePortsEx([0, 1] if before else None, {"activatePorts": "on"})
    assert off_ports(m) == ([] if before else [0, 1, 2, 3])
    assert logged(log, "DEBUG: ", "127.1.1.1: read page1 and setup ports") == []


def test_a_malfunction_comes_after_the_ports_were_switched_off_and_flagged(stub):
    m = stub()
    with pytest.raises(Tessaly.MasterMalfunctionException):
        m._activatePortsEx(None, {"activatePorts": "once"})
    assert off_ports(m) == [0, 1, 2, 3] and m._portsActivated == [True] * 4


# ------------------------------------------------------------------ poll timing


def test_without_reactivation_the_poll_makes_at_most_seven_attempts(stub, clock):
    m = stub({0: dev(appears=100)})
    with pytest.raises(Tessaly.MasterMalfunctionException):
        m._activatePortsEx([0], {"activatePorts": "on"})
    assert m.asks[0] == 7
    assert clock.sleeps == [0.7] + [0.333] * 6 + [0.7]


def test_without_reactivation_the_poll_ends_after_two_and_a_half_seconds(stub, clock):
    m = stub({0: dev(appears=100)})
    slow = m._isPortActive

    def isPortActive(port, noLock=False):
        clock.now += 0.3
        return slow(port, noLock)

    m._isPortActive = isPortActive
    with pytest.raises(Tessaly.MasterMalfunctionException):
        m._activatePortsEx([0], {"activatePorts": "on"})
    # attempts end at 0.3, 0.933, 1.566, 2.199, 2.832 s: the fifth is the first past 2.5 s
    assert m.asks[0] == 5


def test_with_reactivation_the_poll_runs_fifteen_attempts_and_logs_the_last(stub, clock, log):
    m = stub({0: dev(appears=100, reactivate=1), 1: dev(appears=12)})
    assert m._activatePortsEx(None, {"activatePorts": "on"}) == [1]
    assert m.asks[0] == 15 and m.asks[1] == 13
    assert clock.sleeps[:2] == [0.7, 0.7]  # after the mode setting and after the re-activation
    status = [line for line in log if "activated port check" in line]
    assert [s.split("DEBUG: ")[1] for s in status] == [
        "127.1.1.1, port 0: activated port check: status = status 15",
        "127.1.1.1, port 2: activated port check: status = status 15",
        "127.1.1.1, port 3: activated port check: status = status 15",
    ]


def test_the_poll_stops_when_every_port_has_a_device(stub, clock):
    m = stub({p: dev() for p in range(4)})
    m._activatePortsEx(None, {"activatePorts": "on"})
    assert dict(m.asks) == {0: 1, 1: 1, 2: 1, 3: 1}
    assert clock.sleeps == [0.7]


# ------------------------------------------------------------------ modes, options and hooks


def test_the_requested_mode_and_data_storage_reach_the_port_configuration(stub):
    m = stub({0: dev()})
    m._activatePortsEx([0], {"activatePorts": "on", "portMode": "preoperate", "DSconfig": "Upload_Download"})
    assert m.named("setPortConfig")[0] == (0, Mode.PREOPERATE, 32, DS.UPLOAD_DOWNLOAD, False, False)


@pytest.mark.parametrize("options", [{"DSconfig": "sometimes"}, {"portMode": "busy"}])
def test_unknown_option_values_are_refused_before_any_port_is_touched(stub, options):
    m = stub()
    with pytest.raises(ValueError):
        m._activatePortsEx(None, dict(options, activatePorts="off"))
    assert m.calls == []


def test_no_lock_is_handed_to_every_master_call(stub):
    m = stub({0: dev()})
    m._pdByteLenSupport = True
    m._activatePortsEx(None, {"activatePorts": "on"}, noLock=True)
    assert {c[-1] for c in m.named("setPortConfig")} == {True}
    assert {c[-1] for c in m.named("read")} == {True}
    assert {c[1] for c in m.named("getPortMode")} == {True}


@pytest.mark.parametrize("takes, result, head, text", [
    (2, [0, 1], "DEBUG: ", "127.1.1.1, port 0: repeat port mode setting"),
    (0, [1], "WARNING: ", "127.1.1.1, port 0: failed setting port mode"),
])
def test_a_port_that_does_not_take_its_mode_is_set_once_more(stub, log, takes, result, head, text):
    m = stub({0: dev(takes=takes), 1: dev()})
    assert m._activatePortsEx([0, 1], {"activatePorts": "on"}) == result
    assert set_ports(m) == [0, 0, 1]
    assert len(logged(log, head, text)) == 1


def test_a_port_found_to_be_dio_during_the_run_is_still_polled_and_switched_off(stub, log):
    m = stub({0: dev(), 3: Port(becomes_dio=True)})
    assert m._activatePortsEx(None, {"activatePorts": "on"}) == [0]
    assert m._dioPorts == [3] and m.asks[3] > 0 and off_ports(m) == [1, 2, 3]
    assert len(logged(log, "DEBUG: ", "DIO ports detected for 127.1.1.1: [3]")) == 1


def test_fewer_ports_after_the_run_cut_the_port_tables(stub):
    m = stub({0: dev()})
    ask = m._isPortActive

    def shrink(port, noLock=False):
        m.numPorts = 2  # the master learns its real port count while it is polled
        return ask(port, noLock)

    m._isPortActive = shrink
    tables = m._portsActivated
    assert m._activatePortsEx(None, {"activatePorts": "once"}) == [0]
    assert m._portModes == [Mode.OPERATE, Mode.INACTIVE]
    assert (m._dioModes, m._portsActivated) == ([None, None], [True, True])
    assert m._portsActivated is not tables
    m.calls.clear()
    m._activatePortsEx(None, {"activatePorts": "once"})
    assert set_ports(m) == []


@pytest.mark.parametrize("answer, error, text", [
    ((True, 42), ValueError, "not enough values to unpack (expected 3, got 2)"),
    ([True, 42, "ok", "extra"], ValueError, "too many values to unpack (expected 3)"),
    (1, TypeError, "cannot unpack non-iterable int object"),
])
def test_a_port_check_that_does_not_unpack_into_three_fails_with_the_interpreters_error(stub, answer, error, text):
    m = stub({0: dev()})
    m._isPortActive = lambda port, noLock=False: answer
    with pytest.raises(error) as failed:
        m._activatePortsEx(None, {"activatePorts": "once"})
    assert type(failed.value) is error and str(failed.value) == text
    assert off_ports(m) == []  # the run ended in the poll


def test_a_port_check_unpacks_any_iterable_of_three(stub):
    m = stub({0: dev()})
    m._isPortActive = lambda port, noLock=False: iter((True, 42 if port == 0 else 0, "status"))
    assert m._activatePortsEx(None, {"activatePorts": "once"}) == [0]


def test_a_port_outside_the_master_fails_where_the_run_first_uses_it(stub):
    # "once" looks the port up among the activation flags; "on" hands it to the master's configuration
    m = stub()
    with pytest.raises(IndexError):
        m._activatePortsEx([7], {"activatePorts": "once"})
    assert m.named("setPortConfig") == []
    with pytest.raises(KeyError):  # the scripted master's own refusal of the port
        m._activatePortsEx([7], {"activatePorts": "on"})


# ------------------------------------------------------------------ page-1 set-up


def test_page1_gives_the_output_length_on_masters_that_take_it(stub):
    m = stub({1: dev()})
    m._pdByteLenSupport = True
    m._activatePortsEx([1], {"activatePorts": "on", "DSconfig": "download"})
    assert m.named("setPortConfig")[-1] == (1, Mode.OPERATE, 3, DS.DOWNLOAD, False, False)
    assert m.named("_checkAndReactivateIolinkMode")[-1] == (1, 3, True)


def test_page1_is_read_but_nothing_set_up_on_other_masters(stub):
    m = stub({1: dev()})
    m._activatePortsEx([1], {"activatePorts": "on"})
    assert m.named("read") == [(1, 0, False)]
    assert len(m.named("setPortConfig")) == 1 and m.named("_checkAndReactivateIolinkMode") == [(1, 32, False)]


def test_page1_that_fails_every_try_is_logged_and_the_port_stays(stub, clock, log):
    m = stub({1: dev(page1_failures=7)})
    m._pdByteLenSupport = True
    assert m._activatePortsEx([1], {"activatePorts": "on"}) == [1]
    assert len(m.named("read")) == 7 and clock.sleeps.count(0.25) == 6
    assert len(logged(log, "WARNING: ", "127.1.1.1: read page 1 of port 1: Device not answering")) == 1
    assert len(m.named("setPortConfig")) == 1


def test_page1_that_answers_after_failures_sets_the_port_up(stub, clock):
    m = stub({1: dev(page1_failures=6)})
    m._pdByteLenSupport = True
    m._activatePortsEx([1], {"activatePorts": "on"})
    assert clock.sleeps.count(0.25) == 6 and m.named("setPortConfig")[-1][2] == 3
