"""Moving statistics and the global, master, device and connection statistics."""
import copy
import gc
import inspect
import json
import threading
import time
from decimal import Decimal
from fractions import Fraction

import pytest
from _signature_probe import signature
from quorvel.base import Tessaly
from quorvel.base.Tessaly import ConnStatistics, Stat, StatMerge, StatMs, StatSec, Statistics

FAMILIES = ["Sim", "RIR-USB", "ifm-USB", "IQ2-USB", "RIR-IP", "ifm-IP", "Turck-IP", "REST-IP", "IQ2-IP", "viVod-IP",
            "viVod-BLE"]
TABLES = ["discoveryAllDuration", "discoveryAddrDuration", "discoveryAllRepeats", "discoveryAddrRepeats",
          "masterConnectDuration", "drvConnectDuration", "devConnectDuration", "receiveRepeats", "sendRepeats",
          "receiveDuration", "sendReceiveDuration"]
PORT_FIGURES = ["drvConnectDuration", "receiveRepeats", "sendRepeats", "receiveDuration", "sendReceiveDuration"]
A, B = "127.0.0.1", "127.0.0.2"


def family_class(name):
    return type(name.replace("-", "") + "Dev", (), {"driverName": staticmethod(lambda: name)})


class BaseDrv:
    def __init__(self, name):
        self.name = name

    def driverName(self):
        return self.name


class MasterDrv:
    def __init__(self, baseDrv, address, name=None):
        self.baseDrv, self.address, self.name = baseDrv, address, name or baseDrv.name

    def driverName(self):
        return self.name


class DevDrv:
    def __init__(self, master, port):
        self.master, self.port, self.baseDrv = master, port, master.baseDrv

    def driverName(self):
        return self.baseDrv.name


RIR, IFM, SIM = BaseDrv("RIR-IP"), BaseDrv("ifm-IP"), BaseDrv("Sim")


@pytest.fixture
def stats():
    return Statistics([family_class(n) for n in FAMILIES])


def none_ports():
    return dict.fromkeys(PORT_FIGURES)


# ---------------------------------------------------------------------------------------------
# Stat and its flavours


def test_new_stat_is_empty():
    s = Stat()
    assert (s.count, s.min, s.max, s._sum) == (0, 1000000.0, -1000000.0, 0)
    assert type(s.min) is float and type(s._sum) is int
    assert (s.scale, s.format, s.hist.maxlen, len(s.hist)) == (1, "%s", 10, 0)
    assert s.getStat() is None and repr(s) == "null"


@pytest.mark.parametrize(
    "make, values, expected",
    [
        (Stat, [5], {"count": 1, "min": "5", "max": "5"}),
        (Stat, [3, 3], {"count": 2, "min": "3", "max": "3"}),  # equal values: no mean, no history
        (Stat, [1, 2], {"count": 2, "min": "1", "max": "2", "mean": "1.5", "hist": ["1", "2"]}),
        (Stat, [1, 2.5], {"count": 2, "min": "1", "max": "2.5", "mean": "1.75", "hist": ["1", "2.5"]}),
        (Stat, [0.1, 0.2], {"count": 2, "min": "0.1", "max": "0.2", "mean": "0.15000000000000002",
                            "hist": ["0.1", "0.2"]}),
        # Values beyond the start bound never reach min.
        (Stat, [2000000, 3000000], {"count": 2, "min": "1000000.0", "max": "3000000", "mean": "2500000.0",
                                    "hist": ["2000000", "3000000"]}),
        (StatMs, [0.0123], {"count": 1, "min": "12.300 ms", "max": "12.300 ms"}),
        (StatMs, [0.5, 0.25], {"count": 2, "min": "250.000 ms", "max": "500.000 ms", "mean": "375.000 ms",
                               "hist": ["500.000 ms", "250.000 ms"]}),
        (StatSec, [1, 2.5], {"count": 2, "min": "1.000 s", "max": "2.500 s", "mean": "1.750 s",
                             "hist": ["1.000 s", "2.500 s"]}),
        (lambda: Stat(histSize=0), [1, 2], {"count": 2, "min": "1", "max": "2", "mean": "1.5"}),
        (lambda: StatSec(None), [1, 2], {"count": 2, "min": "1.000 s", "max": "2.000 s", "mean": "1.500 s"}),
    ],
)
def test_figures(make, values, expected):
    s = make()
    for v in values:
        s.add(v)
    assert s.getStat() == expected
    assert list(s.getStat()) == list(expected)
    assert json.loads(repr(s)) == expected


def test_extremes_keep_the_values_as_added():
    s = Stat()
    s.add(5)
    s.add(7.5)
    assert type(s.min) is int and s.min == 5 and s.max == 7.5 and s._sum == 12.5 and s.mean == 6.25
    assert list(s.hist) == [5, 7.5] and type(s.hist[0]) is int


def test_history_keeps_the_last_values_oldest_first():
    s = StatMs(histSize=3)
    for v in range(1, 13):
        s.add(v / 1000)
    assert list(s.hist) == [0.010, 0.011, 0.012]
    assert s.getStat()["hist"] == ["10.000 ms", "11.000 ms", "12.000 ms"]
    assert s.getStat()["count"] == 12


def test_default_history_is_ten():
    s = Stat()
    for v in range(12):
        s.add(v)
    assert s.getStat()["hist"] == [str(v) for v in range(2, 12)]


@pytest.mark.parametrize("make", [lambda: Stat(histSize=0), lambda: StatMs(0), lambda: Stat(1, "%s", None)])
def test_no_history(make):
    s = make()
    assert s.hist is None
    s.add(1)
    s.add(2)
    s.clear()
    assert s.getStat() is None and s.hist is None


def test_negative_history_size_is_refused():
    with pytest.raises(ValueError):
        Stat(histSize=-1)


def test_clear_returns_to_the_start_and_keeps_unit_and_history_size():
    s = StatMs(histSize=2)
    for v in (0.1, 0.2, 0.3):
        s.add(v)
    s.clear()
    assert s.getStat() is None and (s.count, s.min, s.max, s._sum) == (0, 1000000.0, -1000000.0, 0)
    assert (s.scale, s.format, s.hist.maxlen, len(s.hist)) == (1000, "%.3f ms", 2, 0)
    s.add(0.004)
    s.add(0.002)
    assert s.getStat()["hist"] == ["4.000 ms", "2.000 ms"]


def test_mean_of_an_empty_statistic_divides_by_zero():
    with pytest.raises(ZeroDivisionError):
        Stat().mean


@pytest.mark.parametrize("value", ["1.5", None, [1], 1j])
def test_value_that_is_no_number_is_refused_and_changes_nothing(value):
    """Text and other values the sum or a comparison refuses leave count and sum as they were
    (counted first, a refused value left a count that its sum and history did not match)."""
    s = Stat()
    s.add(1)
    with pytest.raises(TypeError):
        s.add(value)
    assert (s.count, s._sum, s.min, s.max, list(s.hist)) == (1, 1, 1, 1, [1])


@pytest.mark.parametrize(
    "values, total, mean",
    [
        ([-(2**70), 2**63], 2**63 - 2**70, (2**63 - 2**70) / 2),
        ([Fraction(1, 3), Fraction(2, 3)], Fraction(1), Fraction(1, 2)),
        ([Decimal("0.1"), Decimal("0.2")], Decimal("0.3"), Decimal("0.15")),
    ],
)
def test_any_number_is_kept_as_given(values, total, mean):
    s = Stat()
    for v in values:
        s.add(v)
    assert (s.count, s._sum, s.mean) == (2, total, mean) and type(s._sum) is type(total)
    assert s.min is values[0] and s.max is values[1] and list(s.hist) == values
    assert s.getStat() == {"count": 2, "min": str(values[0]), "max": str(values[1]), "mean": str(mean),
                           "hist": [str(v) for v in values]}


def test_a_value_the_running_sum_cannot_take_is_refused():
    s = Stat()
    s.add(Decimal("1.5"))
    with pytest.raises(TypeError):  # Decimal + float
        s.add(0.5)
    assert (s.count, s._sum, list(s.hist)) == (1, Decimal("1.5"), [Decimal("1.5")])


def test_numpy_scalars_are_kept_as_given():
    np = pytest.importorskip("numpy")
    s = Stat()
    s.add(np.int64(3))
    s.add(np.float32(0.5))
    assert type(s.min) is np.float32 and s.min == 0.5 and type(s.max) is np.int64 and s.max == 3
    assert s.getStat()["mean"] == "1.75"


def test_add_takes_the_value_by_position_or_name():
    s = Stat()
    s.add(1)
    s.add(value=2)
    assert s.count == 2 and list(s.hist) == [1, 2]
    for bad in [(), (1, 2)]:
        with pytest.raises(TypeError):
            s.add(*bad)
    with pytest.raises(TypeError):
        s.add(v=3)
    assert s.count == 2


def test_a_replaced_history_still_receives_the_values():
    s = Stat()
    s.hist = []
    s.add(4)
    s.add(5)
    assert s.hist == [4, 5] and s.getStat()["hist"] == ["4", "5"]


def test_statistics_still_work_after_a_garbage_collection():
    gc.collect()
    s = Stat()
    s.add(1)
    assert s.count == 1


def test_deep_copy_is_independent():
    s = StatMs()
    s.add(0.5)
    c = copy.deepcopy(s)
    c.add(0.25)
    assert s.count == 1 and list(s.hist) == [0.5]
    assert c.count == 2 and c.min == 0.25 and list(c.hist) == [0.5, 0.25]


def test_flavours_and_documentation():
    assert Stat.__mro__[1:] == (object,)
    assert StatMs.__bases__ == (Stat,) and StatSec.__bases__ == (Stat,) and StatMerge.__bases__ == (Stat,)
    assert (StatMs().scale, StatMs().format, StatSec().scale, StatSec().format) == (1000, "%.3f ms", 1, "%.3f s")
    docs = {
        Stat: "Moving statistics", StatMs: "Moving statistics for milliseconds", StatSec: "Moving statistics for seconds",
        StatMerge: "Merged statistics", Tessaly.BaseStatistics: "Base Statistics", Statistics: "Statisticts",
        Tessaly.MasterStatistics: "Master driver statisticts", Tessaly.DevStatistics: "Device statistics",
        ConnStatistics: "Connection statistics",
    }
    assert {c: c.__doc__ for c in docs} == docs
    assert Stat.add.__doc__ == "Add new value for statistics" and Stat.mean.__doc__ == "Get mean value"


# ---------------------------------------------------------------------------------------------
# StatMerge


def filled(make, *values):
    s = make()
    for v in values:
        s.add(v)
    return s


def test_merge_of_nothing():
    m = StatMerge([])
    assert m.getStat() is None and m.hist is None and (m.scale, m.format, m._inited) == (1, "", False)


def test_merge_sums_up_dicts_and_statistics_in_the_first_parts_unit():
    parts = [{"a": filled(StatMs, 0.5, 0.25), "b": filled(StatMs, 0.125)}, filled(StatSec, 1.0)]
    m = StatMerge(parts)
    assert m.getStat() == {"count": 4, "min": "125.000 ms", "max": "1000.000 ms", "mean": "468.750 ms"}
    parts[1].add(100)  # later changes of the parts do not reach the merge
    assert m.count == 4


def test_first_part_decides_the_unit_even_when_empty():
    m = StatMerge([StatSec(), filled(StatMs, 0.5, 1.5)])
    assert m.getStat() == {"count": 2, "min": "0.500 s", "max": "1.500 s", "mean": "1.000 s"}


def test_merge_refuses_a_part_that_is_no_statistic():
    with pytest.raises(AttributeError):
        StatMerge([filled(Stat, 1), 3])


# ---------------------------------------------------------------------------------------------
# BaseStatistics


class Group(Tessaly.BaseStatistics):
    def __init__(self):
        self.zeta = Stat()
        self.alpha = {}
        self._hidden = Stat()
        self.count = 3
        super().__init__()


def test_statistic_names_are_the_public_statistics_and_dicts_in_dir_order():
    assert Group()._statNames == ["alpha", "zeta"]


def test_get_statistic():
    g = Group()
    assert g.getStatistic("zeta") is g.zeta and g.getStatistic("count") == 3
    with pytest.raises(KeyError) as info:
        g.getStatistic("missing")
    assert info.value.args == ("Statistic not found: missing",)


# ---------------------------------------------------------------------------------------------
# Statistics: structure and selectors


def test_new_collection(stats):
    assert stats.getStat() == dict.fromkeys(TABLES) | {"masters": {}}
    assert list(stats.getStat()) == [
        "discoveryAllDuration", "discoveryAddrDuration", "discoveryAllRepeats", "discoveryAddrRepeats",
        "masterConnectDuration", "drvConnectDuration", "devConnectDuration", "receiveRepeats", "sendRepeats",
        "receiveDuration", "sendReceiveDuration", "masters"]
    assert stats._addrPorts == {"sim": []} and stats._driverNames == FAMILIES and stats.active is True
    assert stats._statNames == sorted(TABLES)
    assert [id(t) for t in stats._driverStats] == [id(getattr(stats, n)) for n in TABLES if n != "devConnectDuration"]


BALLUFF = MasterDrv(RIR, A, name="Balluff")


@pytest.mark.parametrize(
    "args, sel",
    [
        ((MasterDrv(SIM, "sim-3"),), ("Sim", "sim")),
        ((SIM, "anything"), ("Sim", "sim")),
        ((RIR, A), ("RIR-IP", A)),
        ((BALLUFF,), ("RIR-IP", A)),  # counted under its base driver's family
        ((BALLUFF, ""), ("RIR-IP", A)),
        ((BALLUFF, B), ("Balluff", B)),
    ],
)
def test_master_selector(args, sel):
    assert Statistics.getMasterSel(*args) == sel


@pytest.mark.parametrize(
    "args, sel",
    [
        ((DevDrv(MasterDrv(SIM, "s1"), 3),), ("Sim", "sim", 0)),
        ((DevDrv(MasterDrv(RIR, A), 2),), ("RIR-IP", A, 2)),
        ((DevDrv(BALLUFF, 2),), ("RIR-IP", A, 2)),
        ((BALLUFF, 0), ("RIR-IP", A, 0)),  # port 0 is a port
        ((RIR, 3, B), ("RIR-IP", B, 3)),
    ],
)
def test_device_selector(args, sel):
    assert Statistics.getDeviceSel(*args) == sel


def test_device_selector_of_a_device_with_a_port_needs_an_address():
    with pytest.raises(AttributeError):
        Statistics.getDeviceSel(DevDrv(MasterDrv(RIR, A), 2), 1)


def test_device_view_creates_the_entries_of_its_port_and_master(stats):
    view = stats.getDevStatistics(DevDrv(MasterDrv(RIR, A), 2))
    sel = ("RIR-IP", A)
    for name in PORT_FIGURES:
        assert list(getattr(stats, name)) == [sel] and list(getattr(stats, name)[sel]) == [2]
        assert getattr(view, name) is getattr(stats, name)[sel][2]
    assert list(stats.devConnectDuration) == [(A, 2)] and view.devConnectDuration is stats.devConnectDuration[(A, 2)]
    assert list(stats.masterConnectDuration) == [sel]
    assert stats._addrPorts == {"sim": [], A: [2]}
    assert stats.getDevStatistics(DevDrv(MasterDrv(RIR, A), 2)) is view
    assert stats.getDevStatistics(RIR, 2, A) is view
    assert (view._drvName, view._addr, view._port) == ("RIR-IP", A, 2)
    assert view._statNames == ["devConnectDuration", "drvConnectDuration", "receiveDuration", "receiveRepeats",
                               "sendReceiveDuration", "sendRepeats"]
    flavours = {n: type(getattr(view, n)) for n in view._statNames}
    assert flavours == {"devConnectDuration": StatSec, "drvConnectDuration": StatSec, "receiveDuration": StatMs,
                        "receiveRepeats": Stat, "sendReceiveDuration": StatMs, "sendRepeats": Stat}


def test_master_view_is_shared_by_master_and_base_driver(stats):
    m = MasterDrv(RIR, A)
    view = stats.getMasterStatistics(m)
    assert stats.getMasterStatistics(RIR, A) is view
    assert stats._addrPorts == {"sim": [], A: []}
    stats.clear(addr=A)  # the address is known at once
    assert view._statNames == ["discoveryAddrDuration", "discoveryAddrRepeats", "discoveryAllDuration",
                               "discoveryAllRepeats", "drvConnectDuration", "masterConnectDuration", "receiveDuration",
                               "receiveRepeats", "sendReceiveDuration", "sendRepeats"]
    assert [id(s) for s in view._addrStats] == [id(getattr(view, n)) for n in TABLES[:5]]
    assert view.receiveRepeats is stats.receiveRepeats[("RIR-IP", A)]


def test_simulated_devices_share_one_view(stats):
    v1 = stats.getDevStatistics(DevDrv(MasterDrv(SIM, "s1"), 1))
    v2 = stats.getDevStatistics(DevDrv(MasterDrv(SIM, "s2"), 3))
    assert v1 is v2 and (v1._addr, v1._port) == ("sim", 0)
    assert list(stats.getStat()["masters"]) == ["sim"] and stats._addrPorts == {"sim": [0]}


def test_first_use_from_two_threads_gives_one_view(stats):
    class SlowBase(BaseDrv):
        def driverName(self):
            time.sleep(0.02)  # lets the other thread in between look-up and creation
            return self.name

    dev = DevDrv(MasterDrv(SlowBase("RIR-IP"), A), 1)
    start = threading.Barrier(2, timeout=5)
    got = []

    def use():
        start.wait()
        got.append(stats.getDevStatistics(dev))

    threads = [threading.Thread(target=use) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(5)
    assert len(got) == 2 and got[0] is got[1]
    assert got[0].sendRepeats is stats.sendRepeats[("RIR-IP", A)][1]
    assert stats._addrPorts[A] == [1]


# ---------------------------------------------------------------------------------------------
# Statistics: figures


def test_value_added_through_a_device_view_shows_everywhere(stats):
    master = MasterDrv(RIR, A)
    mview = stats.getMasterStatistics(master)
    assert mview.getStat()["ports"] == {} and mview.getStat()["sendRepeats"] is None
    dview = stats.getDevStatistics(DevDrv(master, 1))
    assert mview.getStat()["ports"] == {1: none_ports()}
    dview.sendRepeats.add(2)
    one = {"count": 1, "min": "2", "max": "2"}
    assert dview.getStat()["sendRepeats"] == one
    assert mview.getStat()["sendRepeats"] == one and mview.getStat()["ports"][1]["sendRepeats"] == one
    assert stats.getStat()["sendRepeats"] == one and stats.getStat()["masters"][A]["sendRepeats"] == one


def test_master_view_port_figures(stats):
    master = MasterDrv(RIR, A)
    mview = stats.getMasterStatistics(master)
    stats.getDevStatistics(master, 0).receiveDuration.add(0.001)
    stats.getDevStatistics(master, 2)
    port0 = none_ports() | {"receiveDuration": {"count": 1, "min": "1.000 ms", "max": "1.000 ms"}}
    assert mview.getStat(0) == mview.getPortStat(0) == port0
    assert mview.getStat(2) == mview.getPortStat(2) == none_ports()
    assert mview.getPortStat(7) == none_ports()
    assert list(mview.getStat()["ports"]) == [0, 2]


def test_global_figures_merge_over_masters_and_ports(stats):
    ma, mb = MasterDrv(RIR, A), MasterDrv(IFM, B)
    stats.getDevStatistics(ma, 0).sendReceiveDuration.add(0.002)
    stats.getDevStatistics(ma, 1).sendReceiveDuration.add(0.004)
    stats.getDevStatistics(mb, 0).sendReceiveDuration.add(0.009)
    stats.getMasterStatistics(mb).masterConnectDuration.add(1.5)
    g = stats.getStat()
    assert g["sendReceiveDuration"] == {"count": 3, "min": "2.000 ms", "max": "9.000 ms", "mean": "5.000 ms"}
    assert g["masterConnectDuration"] == {"count": 1, "min": "1.500 s", "max": "1.500 s"}
    assert g["masters"][A]["sendReceiveDuration"] == {"count": 2, "min": "2.000 ms", "max": "4.000 ms",
                                                      "mean": "3.000 ms"}
    assert g["masters"][B]["driver"] == "ifm-IP" and g["masters"][A]["masterConnectDuration"] is None


def test_ports_only_in_the_detailed_form_and_only_for_masters_with_ports(stats):
    stats.getMasterStatistics(RIR, A)
    stats.getDevStatistics(MasterDrv(IFM, B), 4)
    assert "ports" not in stats.getStat()["masters"][B]
    detailed = stats.getStat(True)["masters"]
    assert "ports" not in detailed[A] and detailed[B]["ports"] == {4: none_ports()}


def test_two_families_at_one_address_share_one_place_and_the_later_wins(stats):
    stats.getMasterStatistics(RIR, A)
    stats.getMasterStatistics(IFM, A)
    assert stats.getStat()["masters"] == {A: stats.getStat()["masters"][A]}
    assert stats.getStat()["masters"][A]["driver"] == "ifm-IP"


# ---------------------------------------------------------------------------------------------
# Clearing


@pytest.fixture
def busy(stats):
    """Two RIR-IP masters and one ifm-IP master, each with a value in every statistic of port 1."""
    views = {}
    for base, address in ((RIR, A), (RIR, B), (IFM, "127.0.0.3")):
        m = MasterDrv(base, address)
        mview, dview = stats.getMasterStatistics(m), stats.getDevStatistics(m, 1)
        for s in [*mview._addrStats, *(getattr(dview, n) for n in dview._statNames)]:
            s.add(1)
        views[address] = (mview, dview)
    return stats, views


def counts(stats):
    """(table, selector or key, port) -> count of every statistic in the collection."""
    out = {}
    for name in TABLES:
        for key, entry in getattr(stats, name).items():
            if isinstance(entry, dict):
                for port, s in entry.items():
                    out[(name, key, port)] = s.count
            else:
                out[(name, key, None)] = entry.count
    return out


@pytest.mark.parametrize(
    "kwargs, emptied",
    [
        ({}, lambda name, key: True),
        ({"values": "sendRepeats"}, lambda name, key: name == "sendRepeats"),
        ({"driver": "RIR-IP", "values": "sendRepeats"},
         lambda name, key: name == "sendRepeats" and key[0] == "RIR-IP"),
        ({"driver": ["ifm-IP"]}, lambda name, key: key[0] == "ifm-IP" or name == "devConnectDuration"),
        # One address: its entries of every family, and all of devConnectDuration.
        ({"addr": A}, lambda name, key: name == "devConnectDuration" or key[1] == A),
        ({"addr": [A, B], "driver": "RIR-IP", "values": ["masterConnectDuration", "receiveRepeats"]},
         lambda name, key: name in ("masterConnectDuration", "receiveRepeats") and key[1] in (A, B)),
        ({"addr": A, "driver": "ifm-IP", "values": "sendRepeats"}, lambda name, key: False),
    ],
)
def test_clear_filters(busy, kwargs, emptied):
    stats, _ = busy
    stats.clear(**kwargs)
    got = counts(stats)
    assert got == {k: 0 if emptied(k[0], k[1]) else 1 for k in got}
    assert len(got) == 3 * 11  # entries stay


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"driver": "Balluff"}, "Driver not found: Balluff"),
        ({"driver": ["RIR-IP", "nope"]}, "Driver not found: nope"),
        ({"addr": "127.9.9.9"}, "Address not found: 127.9.9.9"),
        ({"addr": [A, 7], "driver": "RIR-IP"}, "Address not found: 7"),
    ],
)
def test_clear_refuses_unknown_drivers_and_addresses_before_emptying(busy, kwargs, message):
    stats, _ = busy
    before = counts(stats)
    with pytest.raises(KeyError) as info:
        stats.clear(**kwargs)
    assert info.value.args == (message,)
    assert counts(stats) == before


def test_clear_stops_at_an_unknown_name_after_emptying_the_names_before(busy):
    stats, _ = busy
    with pytest.raises(KeyError, match="Statistic not found: bogus"):
        stats.clear(values=["sendRepeats", "bogus", "receiveRepeats"])
    got = counts(stats)
    assert {k: v for k, v in got.items() if v == 0} == {k: 0 for k in got if k[0] == "sendRepeats"}


def test_views_keep_adding_to_the_global_statistics_after_clear(busy):
    stats, views = busy
    stats.clear()
    mview, dview = views[A]
    dview.sendRepeats.add(3)
    assert stats.getStat()["masters"][A]["sendRepeats"] == {"count": 1, "min": "3", "max": "3"}
    assert dview.sendRepeats is stats.sendRepeats[("RIR-IP", A)][1] and len(stats.getStat()["masters"]) == 3


@pytest.mark.parametrize(
    "kwargs, emptied",
    [
        ({}, lambda name, port: True),
        # The master's own figures (port None) are emptied whatever the ports.
        ({"ports": 1}, lambda name, port: port in (None, 1)),
        ({"ports": 0}, lambda name, port: port is None),
        ({"ports": [1, 9]}, lambda name, port: port in (None, 1)),
        ({"values": "masterConnectDuration"}, lambda name, port: name == "masterConnectDuration"),
        ({"ports": [5], "values": ["sendRepeats", "discoveryAllRepeats"]},
         lambda name, port: name == "discoveryAllRepeats"),
    ],
)
def test_master_view_clear(busy, kwargs, emptied):
    stats, views = busy
    stats.getDevStatistics(MasterDrv(RIR, A), 2).sendRepeats.add(1)
    before = counts(stats)
    views[A][0].clear(**kwargs)
    for (name, key, port), count in counts(stats).items():
        hit = name != "devConnectDuration" and key[1] == A and emptied(name, port)
        assert count == (0 if hit else before[(name, key, port)]), (name, key, port)


def test_device_view_clear(busy):
    stats, views = busy
    dview = views[A][1]
    dview.clear(values="sendRepeats")
    assert {n: getattr(dview, n).count for n in dview._statNames} == dict.fromkeys(dview._statNames, 1) | {
        "sendRepeats": 0}
    dview.clear()
    assert {n: getattr(dview, n).count for n in dview._statNames} == dict.fromkeys(dview._statNames, 0)
    assert views[B][1].sendRepeats.count == 1


def test_view_clear_with_an_unknown_name(busy):
    _, views = busy
    with pytest.raises(KeyError, match="Statistic not found: nope"):
        views[A][1].clear(values=["sendRepeats", "nope"])
    assert views[A][1].sendRepeats.count == 0


# ---------------------------------------------------------------------------------------------
# Connection statistics


def test_connection_statistics():
    c = ConnStatistics()
    assert c._statNames == ["duration", "repeats"]
    assert c.duration.hist is None and c.repeats.hist.maxlen == 10
    assert c.getStat() == {"duration": None, "repeats": None, "errors": 0}
    c.repeats.add(2)
    c.duration.add(0.25)
    c.errors = 4
    assert c.getStat() == {"duration": {"count": 1, "min": "0.250 s", "max": "0.250 s"},
                           "repeats": {"count": 1, "min": "2", "max": "2"}, "errors": 4}
    c.clear()
    assert c.getStat() == {"duration": None, "repeats": None, "errors": 0}


# ---------------------------------------------------------------------------------------------
# Printable forms


def test_printable_forms(stats):
    m = MasterDrv(RIR, A)
    dview = stats.getDevStatistics(m, 1)
    dview.sendRepeats.add(1)
    dview.sendRepeats.add(3)
    c = ConnStatistics()
    c.errors = 1
    assert repr(dview) == """{
    "DeviceStatistics": {
        "driver": "RIR-IP",
        "address": "127.0.0.1",
        "port": 1,
        "drvConnectDuration": null,
        "devConnectDuration": null,
        "sendRepeats": {
            "count": 2,
            "min": "1",
            "max": "3",
            "mean": "2.0",
            "hist": [
                "1",
                "3"
            ]
        },
        "receiveRepeats": null,
        "receiveDuration": null,
        "sendReceiveDuration": null
    }
}"""
    assert repr(stats.getMasterStatistics(m)) == """{
    "MasterStatistics": {
        "driver": "RIR-IP",
        "address": "127.0.0.1",
        "discoveryAllDuration": null,
        "discoveryAllRepeats": null,
        "discoveryAddrDuration": null,
        "discoveryAddrRepeats": null,
        "masterConnectDuration": null,
        "drvConnectDuration": null,
        "receiveRepeats": null,
        "sendRepeats": {
            "count": 2,
            "min": "1",
            "max": "3",
            "mean": "2.0"
        },
        "receiveDuration": null,
        "sendReceiveDuration": null,
        "ports": {
            "1": {
                "drvConnectDuration": null,
                "receiveRepeats": null,
                "sendRepeats": {
                    "count": 2,
                    "min": "1",
                    "max": "3",
                    "mean": "2.0",
                    "hist": [
                        "1",
                        "3"
                    ]
                },
                "receiveDuration": null,
                "sendReceiveDuration": null
            }
        }
    }
}"""
    assert repr(c) == '{\n    "duration": null,\n    "repeats": null,\n    "errors": 1\n}'
    nulls = ",\n".join(f'        "{n}": null' for n in TABLES)
    master = ",\n".join(f'                "{n}": null' for n in TABLES[:6] + TABLES[7:])
    assert repr(Statistics([])) == f'{{\n    "GlobalStatistics": {{\n{nulls},\n        "masters": {{}}\n    }}\n}}'
    s = Statistics([])
    s.getMasterStatistics(MasterDrv(BaseDrv("Überall"), "ä"))
    assert repr(s) == (f'{{\n    "GlobalStatistics": {{\n{nulls},\n        "masters": {{\n            "ä": {{\n'
                       f'                "driver": "Überall",\n{master}\n            }}\n        }}\n    }}\n}}')


# ---------------------------------------------------------------------------------------------
# Interface: argument names, defaults and the static operations

S = "static"

# (class, operation, arguments after self, kind, docstring)
SURFACE = [
    (Stat, "__init__", "scale=1, strformat='%s', histSize=10", None, None),
    (Stat, "getStat", "", None, "Get statistics (dict)"),
    (Stat, "clear", "", None, "Clear"),
    (Stat, "__repr__", "", None, "Returns the object data in JSON format"),
    (StatMs, "__init__", "histSize=10", None, None),
    (StatSec, "__init__", "histSize=10", None, None),
    (StatMerge, "__init__", "stats", None, None),
    (StatMerge, "_addStat", "stat", None, "Add statistics to merge"),
    (Tessaly.BaseStatistics, "__init__", "", None, None),
    (Tessaly.BaseStatistics, "getStatistic", "name", None, "Get statistic by name"),
    (Statistics, "__init__", "drivers", None, None),
    (Statistics, "getMasterStatistics", "drv, addr=None", None, "Get cached master stat."),
    (Statistics, "getDevStatistics", "drv, port=None, address=None", None, "Get cached dev stat."),
    (Statistics, "checkMaster", "sel", None, "Check master stat and add missing"),
    (Statistics, "checkDev", "drvName, addr, port", None, "Check device stat and add missing"),
    (Statistics, "clear", "addr=None, values=None, driver=None", None, "Clear all statistics"),
    (Statistics, "_clearStat", "astat", S, None),
    (Statistics, "getStat", "getPorts=False", None, "Get overall statistics (dict)"),
    (Statistics, "__repr__", "", None, "Returns the object data in JSON format"),
    (Statistics, "getMasterSel", "drv, addr=None", S, "Get master selector"),
    (Statistics, "getDeviceSel", "drv, port=None, address=None", S, "Get device selector"),
    (Statistics, "stat", "stat", S, "Get statistics"),
    (Statistics, "mergestat", "stats", S, "Get collected statistics"),
    (Tessaly.MasterStatistics, "__init__", "stat, drv, addr=None", None, None),
    (Tessaly.MasterStatistics, "clear", "ports=None, values=None", None, "Clear some or all statistics."),
    (Tessaly.MasterStatistics, "getPortStat", "port", None, "Get master port statistics (dict or None)"),
    (Tessaly.MasterStatistics, "getStat", "port=None", None, "Get master statistics (dict)"),
    (Tessaly.MasterStatistics, "__repr__", "", None, "Returns the object data in JSON format"),
    (Tessaly.DevStatistics, "__init__", "stat, drv, port=None, address=None", None, None),
    (Tessaly.DevStatistics, "clear", "values=None", None, "Clear some or all statistics."),
    (Tessaly.DevStatistics, "getStat", "", None, "Get device statistics (dict)"),
    (Tessaly.DevStatistics, "__repr__", "", None, "Returns the object data in JSON format"),
    (ConnStatistics, "__init__", "", None, None),
    (ConnStatistics, "clear", "", None, "Clear statistics"),
    (ConnStatistics, "getStat", "", None, "Get connection statistics (dict)"),
    (ConnStatistics, "__repr__", "", None, "Returns the object data in JSON format"),
]


@pytest.mark.parametrize("cls, name, args, kind, doc", SURFACE, ids=[f"{c.__name__}.{n}" for c, n, *_ in SURFACE])
def test_operation_arguments_kind_and_docstring(cls, name, args, kind, doc):
    raw = inspect.getattr_static(cls, name)
    assert isinstance(raw, staticmethod) == (kind == S)
    assert signature(raw) == (args if kind == S else ", ".join(filter(None, ["self", args])))
    if doc:
        assert raw.__doc__ == doc


def test_static_helpers_run_on_the_class():
    assert Statistics.stat(None) is None and Statistics.stat(filled(Stat, 4)) == {"count": 1, "min": "4", "max": "4"}
    assert Statistics.mergestat(None) is None and Statistics.mergestat({}) is None
    assert Statistics.mergestat({"a": Stat(), "b": {1: StatSec()}}) is None  # parts without values
    parts = {"a": filled(StatMs, 0.002), "b": {1: filled(StatMs, 0.004), 2: StatMs()}}
    assert Statistics.mergestat(parts) == {"count": 2, "min": "2.000 ms", "max": "4.000 ms", "mean": "3.000 ms"}
    Statistics._clearStat(parts)
    assert list(parts["b"]) == [1, 2] and Statistics.mergestat(parts) is None
