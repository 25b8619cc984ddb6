"""IoddBaseDriver's option helpers: merging option sections, updating a family's section, copies and
choosing a value from a set of named values by its text."""
import pytest

import quorvel.base._CorvaneBase as fw
from quorvel.base import Tessaly

B = fw.IoddBaseDriver


def family(name):
    return type(name.replace("-", ""), (B,), {"driverName": staticmethod(lambda: name)})


RirIp, Balluff = family("RIR-IP"), family("Balluff")


def inactive(cls):
    """A driver of the class as its constructor's first step leaves it (dropping it reads `_active`)."""
    drv = cls.__new__(cls)
    drv._active = False
    return drv


@pytest.mark.parametrize("optionslist, drvs, expected", [
    (None, "RIR-IP", {}),
    ([], "RIR-IP", {}),
    ([None, {}], ["RIR-IP", "Balluff"], {}),
    # the family's own section overrides "general"; another family only sees "general"
    ({"general": {"timeout": 1}, "RIR-IP": {"timeout": 2}}, "RIR-IP", {"timeout": 2}),
    ({"general": {"timeout": 1}, "RIR-IP": {"timeout": 2}}, "Balluff", {"timeout": 1}),
    # the lower-case section overrides the exact one
    ({"RIR-IP": {"timeout": 2, "a": 1}, "rir-ip": {"timeout": 3}}, "RIR-IP", {"timeout": 3, "a": 1}),
    # no other spellings of a section name
    ({"RIR_IP": {"x": 1}, "Rir-Ip": {"y": 1}, "General": {"z": 1}}, "RIR-IP", {}),
    # each later driver starts with "general" again
    ({"general": {"a": 1}, "RIR-IP": {"a": 2, "b": 3}}, ["RIR-IP", "Balluff"], {"a": 1, "b": 3}),
    ({"general": {"a": 1}, "RIR-IP": {"a": 2, "b": 3}, "Balluff": {"a": 4}}, ["RIR-IP", "Balluff"],
     {"a": 4, "b": 3}),
    # the last option dictionary that sets a key wins, whichever section sets it
    ([{"RIR-IP": {"t": 1}}, {"general": {"t": 2}}], "RIR-IP", {"t": 2}),
    ([{"general": {"t": 2}}, {"rir-ip": {"t": 1}}], "RIR-IP", {"t": 1}),
    # drivers given as classes or objects answer driverName()
    ({"RIR-IP": {"t": 1}, "Balluff": {"u": 2}}, [RirIp, inactive(Balluff)], {"t": 1, "u": 2}),
])
def test_effective_options(optionslist, drvs, expected):
    assert B.getDriverOptions(optionslist, drvs) == expected


def test_effective_options_are_a_new_dictionary_of_the_sections_values():
    shared = {"cfg": [1]}
    options = {"general": shared}
    result = B.getDriverOptions(options, "RIR-IP")
    assert result is not shared and result["cfg"] is shared["cfg"]
    result["new"] = 1
    assert options == {"general": {"cfg": [1]}}


@pytest.mark.parametrize("optionslist, drvs, error", [
    ({"general": {"a": 1}}, ("RIR-IP",), AttributeError),  # a tuple is one designation
    ({"general": {"a": 1}}, 5, AttributeError),
    ({"general": 3}, "RIR-IP", TypeError),
    (["text"], "RIR-IP", AttributeError),
])
def test_bad_options_or_designations_fail_with_the_interpreters_error(optionslist, drvs, error):
    with pytest.raises(error):
        B.getDriverOptions(optionslist, drvs)


def test_driver_options_object_sections_are_read_by_exact_name():
    options = Tessaly.DriverOptions([RirIp, Balluff])
    options["rir_ip"] = {"timeout": 5}  # stored under the registered name "RIR-IP"
    options["general"] = {"timeout": 1, "retries": 2}
    assert B.getDriverOptions(options, "RIR-IP") == {"timeout": 5, "retries": 2}
    assert B.getDriverOptions([options, {"balluff": {"retries": 9}}], ["RIR-IP", "Balluff"]) == \
        {"timeout": 1, "retries": 9}


def test_get_options_uses_the_drivers_own_family():
    options = {"general": {"a": 1}, "RIR-IP": {"b": 2}, "Balluff": {"c": 3}}
    drv = inactive(RirIp)
    assert drv.getOptions(options) == drv.getOptions(options, ["Balluff"]) == \
        B.getDriverOptions(options, "RIR-IP") == {"a": 1, "b": 2}


@pytest.mark.parametrize("options, drv, expected", [
    ({}, "RIR-IP", {"RIR-IP": {"t": 1}}),
    ({"rir-ip": {"u": 0}}, "RIR-IP", {"rir-ip": {"u": 0, "t": 1}}),
    ({"RIR-IP": {"t": 0, "u": 0}, "rir-ip": {"v": 0}}, RirIp, {"RIR-IP": {"t": 1, "u": 0}, "rir-ip": {"v": 0}}),
])
def test_update_driver_options_changes_one_section_in_place(options, drv, expected):
    sections = dict(options)
    assert B.updateDriverOptions(options, drv, {"t": 1}) is None
    assert options == expected
    for name, section in sections.items():
        assert options[name] is section


def test_update_driver_options_on_a_driver_options_object():
    options = Tessaly.DriverOptions([RirIp])
    B.updateDriverOptions(options, "RIR-IP", {"timeout": 4})
    assert options["RIR-IP"] == {"timeout": 4}
    with pytest.raises(ValueError, match="Invalid driver options name: 'Unknown'"):
        B.updateDriverOptions(options, "Unknown", {"timeout": 4})
    assert "Unknown" not in options


def test_options_copy():
    assert B.optionsCopy(None) == {}
    assert B.optionsCopy(None, timeout=2) == {"timeout": 2}
    nested = {"x": 1}
    options = {"timeout": 1, "nested": nested}
    copy = B.optionsCopy(options, timeout=2, match="abc")
    assert copy == {"timeout": 2, "nested": nested, "match": "abc"} and copy["nested"] is nested
    assert options == {"timeout": 1, "nested": {"x": 1}}
    deep = Tessaly.DriverOptions([RirIp])
    deep["RIR-IP"] = {"timeout": 1}
    copied = B.optionsCopy(deep, general={"retries": 1})
    assert type(copied) is Tessaly.DriverOptions and copied["RIR-IP"] is not deep["RIR-IP"]
    with pytest.raises(AttributeError):
        B.optionsCopy(5, a=1)


ON_OFF = {0: "Off", 1: "On"}


@pytest.mark.parametrize("values, value, expected", [
    (ON_OFF, "ON", 1),
    (ON_OFF, "on", 1),
    (ON_OFF, "oN", 1),
    (ON_OFF, "OF", 0),  # partial, only in Off
    (ON_OFF, 1, 1),
    ({1: "Operate", 2: "Op"}, "op", 2),
    ({1: "Op", 2: "Opa", 3: "Opx"}, "OP", 1),  # the exact match comes before any second partial one
    ({"x": "Only"}, "", "x"),  # the empty text is inside every text
    ({0: "Zero", None: "Nothing"}, "noth", None),  # falsy keys are found like any other
    ({0: "Zero", "": "Empty"}, "emp", ""),
])
def test_set_value_found(values, value, expected):
    assert B._getSetValue(values, value) == expected and type(B._getSetValue(values, value)) is type(expected)


@pytest.mark.parametrize("values, value, error, message", [
    (ON_OFF, "o", Tessaly.DriverException, "Value not unique: 'o'"),
    ({1: "Opa", 2: "Opx"}, "OP", Tessaly.DriverException, "Value not unique: 'OP'"),
    # the second partial match refuses at once, before a later exact match is reached
    ({1: "Opa", 2: "Opx", 3: "Op"}, "op", Tessaly.DriverException, "Value not unique: 'op'"),
    ({1: "a", 2: "b"}, "", Tessaly.DriverException, "Value not unique: ''"),
    (ON_OFF, "high", ValueError, "Value not found: 'high'"),
    (ON_OFF, 5, ValueError, "Value not found: '5'"),
    (ON_OFF, (0, 1), ValueError, "Value not found: '(0, 1)'"),
    ({}, "on", ValueError, "Value not found: 'on'"),
])
def test_set_value_refused(values, value, error, message):
    with pytest.raises(error) as info:
        B._getSetValue(values, value)
    assert str(info.value) == message
    assert error is not ValueError or not isinstance(info.value, Tessaly.VarnixException)


def test_set_value_with_wrong_values_fails_with_the_interpreters_error():
    with pytest.raises(AttributeError):
        B._getSetValue(None, "on")
    with pytest.raises(AttributeError):
        B._getSetValue({1: 2}, "on")  # items must be texts for a text look-up


def test_set_value_listing(capsys):
    assert B._getSetValue(ON_OFF, "?", getStr=True) == "0: Off\n1: On"
    assert B._getSetValue({}, getStr=True) == ""
    assert B._getSetValue(ON_OFF) is None
    assert capsys.readouterr().out == "0: Off\n1: On\n"
    assert B._getSetValue({fw.PlotBackendEnum.TK: "toolkit"}, "?", True) == "Tk: toolkit"
