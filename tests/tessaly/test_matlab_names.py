"""MATLAB support: float arguments made ints, the record field naming option, field names and keys."""
import array

import pytest

from quorvel.base import Tessaly as T

# ---- Float arguments


def test_matlab_convert_mixed_tuple():
    inner = [2.0, 7]
    doubles = array.array("d", [3.9])
    out = T.matlabConvert((1.0, inner, doubles, None, True))
    assert out == (1, [2, 7], [3], None, True)
    assert type(out) is tuple and out[1] is inner and type(inner[0]) is int
    assert type(out[2]) is list and doubles[0] == 3.9


def test_tuple_without_floats_comes_back_itself():
    args = (1, "a", [2], None)
    assert T.matlabConvert(args) is args


def test_list_is_converted_in_place_and_returned_as_tuple():
    args = [1.9, [4.5]]
    out = T.matlabConvert(args)
    assert out == (1, [4]) and type(out) is tuple
    assert args == [1, [4]]


@pytest.mark.parametrize(
    "args,out",
    [
        ((-2.7,), (-2,)),
        ((True, 1), (True, 1)),
        (([[1.5]],), ([[1.5]],)),  # one level deep only
        ((array.array("i", [3]),), ([3],)),
        ((range(2),), (range(2),)),
    ],
)
def test_matlab_convert_cases(args, out):
    assert T.matlabConvert(args) == out


def test_tuple_becomes_a_new_tuple_when_an_inner_float_changes():
    args = ([1.5],)
    out = T.matlabConvert(args)
    assert out == ([1],) and out is not args and out[0] is args[0]


@pytest.mark.parametrize(
    "args,error",
    [((float("nan"),), ValueError), ((float("inf"),), OverflowError), (((1.5,),), TypeError), (({2.5},), TypeError)],
)
def test_matlab_convert_errors(args, error):
    with pytest.raises(error):
        T.matlabConvert(args)


# ---- Record field naming


@pytest.mark.parametrize("naming,result", [("matlab", True), ("MATLAB", True), ("Matlab", True), ("Original", False),
                                           ("original", False)])
def test_is_matlab_naming(naming, result):
    assert T.isMatlabNaming(naming) is result


def test_invalid_naming_raises_with_the_value_as_passed():
    with pytest.raises(T.VarnixException) as info:
        T.isMatlabNaming(recordFieldNaming="Camel")
    assert type(info.value) is T.VarnixException
    assert (info.value.message, info.value.code) == ("Invalid record field naming: Camel", -1)
    with pytest.raises(AttributeError):
        T.isMatlabNaming(5)


def test_invalid_naming_raises_the_class_found_in_the_module(monkeypatch):
    class Replaced(Exception):
        pass

    monkeypatch.setattr(T, "VarnixException", Replaced)
    with pytest.raises(Replaced):
        T.isMatlabNaming("x")


# ---- Field names


def test_convert_to_ascii():
    assert T._convertToAscii("Gr\u00f6\u00dfe \u00c4\u00d6\u00dc \u00e9\u00e8\u00e1\u00e0 \u00ea") == "Groesse AeOeUe eeaa \u00ea"
    assert T._convertToAscii("a\u0308") == "a\u0308"
    assert T._convertToAscii.__doc__ == "Convert UTF8 to ASCII, i.e. replace \u00f6 with oe ..."
    with pytest.raises(TypeError):
        T._convertToAscii(5)


@pytest.mark.parametrize(
    "name,kwargs,out",
    [
        ("Vendor Name", {}, "Vendor_Name"),
        ("Temperatur (\u00b0C)", {}, "Temperatur_C"),
        ("Gr\u00f6\u00dfe", {}, "Groesse"),
        ("\u00c4u\u00dfere L\u00e4nge", {}, "Aeussere_Laenge"),
        ("Caf\u00e9 Cr\u00e8me", {}, "Cafe_Creme"),
        ("A/B-C", {}, "A_B_C"),
        ("__x__", {}, "x"),
        ("path\\to", {}, "path_to"),
        ("3.5", {}, "3_5"),
        ("3.5", {"dot": True}, "3.5"),
        ("12", {}, "subIdx_12"),
        ("12", {"index": True}, "index_12"),
        ("12", {"index": 1, "subIdx": 4}, "index_12"),
        (5, {}, "subIdx_5"),
        (3.5, {}, "3_5"),
        ((16, 0), {}, "index_16_0"),
        ((1.5, 2), {}, "index_1_5_2"),
        ((16, 0), {"index": True}, "index_16_0"),
        (("a", "b"), {}, "a_b"),
        ((1, 2, 3), {}, "1_2_3"),
        ("\u0414\u0430\u043d\u043d\u044b\u0435", {}, ""),
        ("", {}, ""),
        ("a\u0308b", {}, "a_b"),
        ("x\ud800y", {}, "x_y"),
        ("\U0001f600 smile", {}, "smile"),
    ],
)
def test_convert_matlab_field_name(name, kwargs, out):
    assert T._convertMatlabFieldName(name, **kwargs) == out


@pytest.mark.parametrize("name", ["_a", "a__b", "a_", "\u00e4 \u00f6", " - ", "\\\\x"])
def test_field_names_have_no_stray_underscores(name):
    out = T._convertMatlabFieldName(name)
    assert not out.startswith("_") and not out.endswith("_") and "__" not in out


def test_field_name_uses_the_ascii_conversion_of_the_module(monkeypatch):
    monkeypatch.setattr(T, "_convertToAscii", lambda text: text.upper())
    assert T._convertMatlabFieldName("ab\\c") == "AB_C"


def test_dict_matlab_replace():
    nested = {"\u00fc": 3}
    values = [1, [{"x y": 2}]]
    src = {1: values[0], "x y": nested, "list": values[1]}
    out = T._dictMatlabReplace(src)
    assert out == {"subIdx_1": 1, "x_y": {"ue": 3}, "list": [{"x y": 2}]}
    assert out["list"] is values[1]
    assert src == {1: 1, "x y": {"\u00fc": 3}, "list": [{"x y": 2}]}
    out = T._dictMatlabReplace({1: {2: 0, "3.5": 1}}, index=True, dot=True)
    assert out == {"index_1": {"index_2": 0, "3.5": 1}}


def test_dict_matlab_replace_collision_keeps_the_later_value():
    out = T._dictMatlabReplace({"a b": 1, "c": 0, "a_b": 2})
    assert list(out.items()) == [("a_b", 2), ("c", 0)]


def test_dict_matlab_replace_reaches_the_module_functions(monkeypatch):
    calls = []
    monkeypatch.setattr(T, "_convertMatlabFieldName", lambda k, **kw: calls.append((k, kw)) or str(k))
    T._dictMatlabReplace({"a": {"b": 1}}, index=1, dot=0)
    assert calls == [("b", {"index": 1, "dot": 0}), ("a", {"index": 1, "dot": 0})]


def test_dict_matlab_replace_needs_items():
    with pytest.raises(AttributeError):
        T._dictMatlabReplace(None)
