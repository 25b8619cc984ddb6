"""DriverOptions: option sections per driver family, found by name without regard to case."""
import inspect

import pytest
from _signature_probe import signature
from quorvel.base import Tessaly


def driver(name):
    calls = []

    class Drv:
        @staticmethod
        def driverName():
            calls.append(name)
            return name

    Drv.calls = calls
    return Drv


SIM, RIR = driver("Sim"), driver("RIR-IP")


@pytest.fixture
def opts():
    return Tessaly.DriverOptions([SIM, RIR])


def test_names_come_from_the_driver_classes_once():
    sim, rir = driver("Sim"), driver("RIR-IP")
    o = Tessaly.DriverOptions([sim, rir, sim])
    assert o.getValidNames() == ("general", "Sim", "RIR-IP", "Sim")
    assert o._lowerNames == ("general", "sim", "rir-ip", "sim")
    assert isinstance(o, dict) and o == {}
    o.copy()
    o.reset()
    assert sim.calls == ["Sim", "Sim"] and rir.calls == ["RIR-IP"]


@pytest.mark.parametrize(
    "key, registered",
    [("Sim", "Sim"), ("SIM", "Sim"), ("sim", "Sim"), ("RIR_IP", "RIR-IP"), ("rir_ip", "RIR-IP"),
     ("rir-ip", "RIR-IP"), ("GENERAL", "general")],
)
def test_section_names_resolve(opts, key, registered):
    section = opts[key]
    assert section == {} and list(opts) == [registered]
    assert opts[registered] is section
    opts[key] = {"timeout": 1}
    assert list(opts) == [registered] and dict.__getitem__(opts, registered) == {"timeout": 1}


@pytest.mark.parametrize("key", ["RIR IP", "Simulator", "", "RIR__IP"])
def test_unknown_section_name_is_refused(opts, key):
    with pytest.raises(ValueError) as info:
        opts[key]
    assert str(info.value) == (
        f"Invalid driver options name: '{key}'. Valid names are: ('general', 'Sim', 'RIR-IP')"
    )
    assert opts == {}


def test_message_for_a_single_valid_name_shows_a_one_element_tuple():
    with pytest.raises(ValueError, match=r"Valid names are: \('general',\)$"):
        Tessaly.DriverOptions([])["Sim"]


def test_non_text_key_fails_on_lower_casing(opts):
    with pytest.raises(AttributeError):
        opts[3]


def test_plain_dict_operations_use_registered_names_exactly(opts):
    opts["sim"]["a"] = 1
    assert "sim" not in opts and "Sim" in opts
    assert opts.get("sim") is None and opts.get("Sim") == {"a": 1}
    del opts["Sim"]
    assert opts == {}


def test_sections_are_stored_as_given_not_copied(opts):
    mine = {"timeout": 1}
    opts["Sim"] = mine
    mine["timeout"] = 2
    assert opts["SIM"] is mine and opts["Sim"]["timeout"] == 2


@pytest.mark.parametrize("value", [[("timeout", 1)], None, "x", 3])
def test_non_dict_section_is_refused(opts, value):
    with pytest.raises(TypeError, match=r"^Invalid type\. Driver options have to be dictionaries$"):
        opts["Sim"] = value
    assert opts == {}


def test_set_options_checks_everything_before_changing_anything(opts):
    opts["Sim"]["keep"] = 1
    with pytest.raises(ValueError):
        opts._setOptions({"general": {}, "bogus": {}})
    with pytest.raises(TypeError):
        opts._setOptions({"general": {}, "RIR-IP": []})
    with pytest.raises(TypeError):
        opts._setOptions([("general", {})])
    assert opts == {"Sim": {"keep": 1}}


def test_set_options_replaces_all_and_the_later_spelling_wins(opts):
    opts["general"]["old"] = 1
    first, second = {"a": 1}, {"b": 2}
    opts._setOptions({"sim": first, "rir_ip": {}, "SIM": second})
    assert list(opts) == ["Sim", "RIR-IP"] and opts["Sim"] is second


def test_construction_with_sections_and_reset():
    given = {"sim": {"timeout": 2, "nested": {"x": [1]}}}
    o = Tessaly.DriverOptions([SIM, RIR], given)
    assert o == {"Sim": {"timeout": 2, "nested": {"x": [1]}}}
    o["Sim"]["timeout"] = 9
    o["Sim"]["nested"]["x"].append(2)
    o["RIR-IP"]["added"] = True
    o.reset()
    assert o == {"Sim": {"timeout": 2, "nested": {"x": [1]}}}
    o["Sim"]["later"] = 1  # changes after a reset do not reach the kept defaults
    o.reset()
    assert o == {"Sim": {"timeout": 2, "nested": {"x": [1]}}}


def test_reset_without_initial_sections_removes_everything(opts):
    opts["Sim"]["a"] = 1
    opts["general"] = {}
    opts.reset()
    assert opts == {}


@pytest.mark.parametrize("args", [(None,), ([],)])
def test_construction_refuses_non_dict_options(args):
    with pytest.raises(TypeError, match="Driver options have to be dictionaries"):
        Tessaly.DriverOptions([SIM], *args)


def test_construction_refuses_more_than_one_options_argument():
    with pytest.raises(TypeError):
        Tessaly.DriverOptions([SIM], {}, {})


def test_copy_is_deep_and_independent_both_ways():
    o = Tessaly.DriverOptions([SIM, RIR], {"Sim": {"list": [1]}})
    o["RIR_IP"]["timeout"] = 1
    c = o.copy()
    assert type(c) is Tessaly.DriverOptions and c == o
    assert c.getValidNames() == o.getValidNames()
    c["Sim"]["list"].append(2)
    c["general"]["new"] = 1
    o["RIR-IP"]["timeout"] = 5
    assert o == {"Sim": {"list": [1]}, "RIR-IP": {"timeout": 5}}
    assert c == {"Sim": {"list": [1, 2]}, "RIR-IP": {"timeout": 1}, "general": {"new": 1}}
    c.reset()  # the copy keeps the defaults of the copied object
    assert c == {"Sim": {"list": [1]}}


def test_class_and_method_documentation():
    assert "case-insensitive" in Tessaly.DriverOptions.__doc__ and "underscores" in Tessaly.DriverOptions.__doc__
    assert Tessaly.DriverOptions.copy.__doc__.startswith("Copy driver options")
    assert Tessaly.DriverOptions.reset.__doc__.startswith("Reset driver options")
    assert Tessaly.DriverOptions.getValidNames.__doc__ == "Get valid names for driver options"
    assert Tessaly.DriverOptions.__mro__[1] is dict


@pytest.mark.parametrize("name, args", [
    ("__init__", "self, driverList, *args"), ("copy", "self"), ("reset", "self"), ("getValidNames", "self"),
    ("_checkOptions", "options"), ("_setOptions", "self, value"), ("_getName", "self, name"),
    ("__getitem__", "self, key"), ("__setitem__", "self, key, value"),
])
def test_operation_arguments(name, args):
    raw = inspect.getattr_static(Tessaly.DriverOptions, name)
    assert signature(raw) == args
    assert isinstance(raw, staticmethod) == (name == "_checkOptions")

