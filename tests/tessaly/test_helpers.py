"""Module functions on values: hex text, comparison, list tests, dictionary depth and key renaming,
M-sequence capability parsing and module version reports."""
import array
import collections
import textwrap
import types

import numpy
import pytest

from quorvel.base import Tessaly as T

# ---- Hex text


@pytest.mark.parametrize(
    "arr,pre,text",
    [
        (b"\x01\xab", "0x", "0x01AB"),
        (b"", "0x", "0x"),
        ([255, 256], "0x", "0xFF100"),
        (b"\x0f", "", "0F"),
        ([True, False], "0x", "0x0100"),
        ([-1, -255, 2**70], "", "-1-FF400000000000000000"),
        (bytearray(b"\x00\x10"), "#", "#0010"),
        (memoryview(b"\xfe"), "0x", "0xFE"),
        (range(9, 12), "0x", "0x090A0B"),
        ((x for x in (1, 2)), "0x", "0x0102"),
        (array.array("H", [0x1234]), "0x", "0x1234"),
        ([numpy.uint8(7), numpy.int64(300)], "0x", "0x0712C"),
    ],
)
def test_to_hex(arr, pre, text):
    assert T.toHex(arr, pre) == text


def test_to_hex_default_prefix_and_keywords():
    assert T.toHex(b"\xab") == "0xAB"
    assert T.toHex(arr=b"\xab", pre="$") == "$AB"


@pytest.mark.parametrize(
    "arr,delim,text",
    [
        (b"\xab\xcd\xef", ".", "AB.CD.EF"),
        (b"\xab\xcd\xef", "", "ABCDEF"),
        (b"\x05", " ", "05"),
        (b"", ".", ""),
        ([1, 300, -2], ":", "01:12C:-2"),
        (bytearray(b"\x01\x02"), " - ", "01 - 02"),
        (b"\x01\x02", "\u00b7", "01\u00b702"),
        ([1, 2], "", "0102"),
    ],
)
def test_to_hex_delim(arr, delim, text):
    assert T.toHexDelim(arr, delim) == text


def test_to_hex_delim_default():
    assert T.toHexDelim(b"\x01\x02") == "0102"


@pytest.mark.parametrize(
    "call,error",
    [
        (lambda: T.toHex([1.5]), ValueError),
        (lambda: T.toHexDelim("ab"), ValueError),
        (lambda: T.toHex(5), TypeError),
        (lambda: T.toHex(b"\x01", None), TypeError),
        (lambda: T.toHex(b"\x01", b"0x"), TypeError),
        (lambda: T.toHexDelim(b"\x01\x02", b"."), TypeError),
        (lambda: T.toHexDelim(b"\x01", None), AttributeError),
    ],
)
def test_hex_errors_are_the_interpreters(call, error):
    with pytest.raises(error):
        call()


def test_to_hex_uses_the_elements_own_format():
    class Custom(int):
        def __format__(self, spec):
            return "<" + spec + ">"

    assert T.toHexDelim([Custom(1), 2], ",") == "<02X>,02"


# ---- Comparison, undefined


def test_equals_and_notequals_return_the_comparison_as_it_comes():
    assert T.equals(1, 1.0) is True
    assert T.notequals("a", "a") is False
    assert T.equals(obj1=[1], obj2=[2]) is False
    result = T.equals(numpy.array([1, 2]), numpy.array([1, 3]))
    assert result.tolist() == [True, False]


@pytest.mark.parametrize("obj,out", [(None, "undefined"), (0, 0), ("", ""), (False, False), ([], [])])
def test_undef_if_none(obj, out):
    result = T.undefIfNone(obj)
    assert result == out and type(result) is type(out)


def test_undef_if_none_returns_the_same_object():
    obj = {"a": 1}
    assert T.undefIfNone(obj) is obj


# ---- Dictionary depth


class SubDict(dict):
    pass


@pytest.mark.parametrize(
    "d,depth",
    [
        (5, 0),
        (None, 0),
        ([{"a": 1}], 0),
        ({}, 1),
        ({"a": 1}, 1),
        ({"a": {}}, 2),
        ({"a": {"b": {"c": 1}}, "d": 2}, 3),
        ({"a": [{"b": 1}]}, 1),
        (SubDict(a=SubDict(b=1)), 2),
        ({1: {}, 2: {3: {4: {}}}}, 4),
    ],
)
def test_dict_depth(d, depth):
    assert T.dict_depth(d) == depth


def test_dict_depth_recurses_through_the_module(monkeypatch):
    calls = []
    original = T.dict_depth

    def counting(d):
        calls.append(d)
        return original(d)

    monkeypatch.setattr(T, "dict_depth", counting)
    assert original({"a": {"b": 1}}) == 2
    assert calls == [{"b": 1}, 1]



def nested_dict(depth):
    d = {}
    for _ in range(depth):
        d = {"a": d}
    return d


@pytest.mark.parametrize("name, within_limit", [("dict_depth", 201), ("_dictMatlabReplace", nested_dict(200))])
def test_nesting_past_the_recursion_limit_raises_recursion_error(name, within_limit):
    # beyond the limit the C stack would run out and take the interpreter down
    with pytest.raises(RecursionError):
        getattr(T, name)(nested_dict(50_000))
    # and the interpreter goes on: nesting within the limit still works
    assert getattr(T, name)(nested_dict(200)) == within_limit

# ---- List tests

Point = collections.namedtuple("Point", "x y")

LIST_LIKE = [[], (), set(), range(0), memoryview(b""), array.array("d"), Point(1, 2), numpy.zeros(2)]
NOT_LIST_LIKE = ["", b"", bytearray(), {}, {}.keys(), frozenset(), collections.deque(), iter([]), 5, None]


@pytest.mark.parametrize("obj", LIST_LIKE, ids=lambda o: type(o).__name__)
def test_is_list_true(obj):
    assert T.is_list(obj) is True


@pytest.mark.parametrize("obj", NOT_LIST_LIKE, ids=lambda o: type(o).__name__)
def test_is_list_false_or_none_without_numpy(obj, monkeypatch):
    assert T.is_list(obj) is False
    monkeypatch.setattr(T, "np", None)
    assert T.is_list(obj) is None
    assert T.is_list([obj]) is True


def test_numpy_arrays_are_list_like_only_while_np_is_set(monkeypatch):
    arr = numpy.zeros(3)
    monkeypatch.setattr(T, "np", None)
    assert T.is_list(arr) is None
    monkeypatch.setattr(T, "np", numpy)
    assert T.is_list(arr) is True


def test_array_module_is_read_at_call_time(monkeypatch):
    class Fake:
        pass

    monkeypatch.setattr(T, "array", types.SimpleNamespace(array=Fake))
    assert T.is_list(Fake()) is True
    assert T.is_list(array.array("b")) is False


@pytest.mark.parametrize(
    "obj,ints,strs",
    [
        ([], True, True),
        ([1, 2.5, True], True, False),
        ([1, "2"], False, False),
        ((1, None), False, False),
        (5, False, False),
        ("12", False, False),
        (b"\x01", False, False),
        (["a", ""], False, True),
        ([b"a"], False, False),
        ({1.0, 2}, True, False),
        (numpy.array([1.5, 2.0]), True, False),  # numpy's float64 derives from float
        (numpy.array([1, 2]), False, False),  # its int64 does not derive from int
    ],
)
def test_typed_list_tests(obj, ints, strs):
    assert T.is_int_list(obj) is ints
    assert T.is_str_list(obj) is strs


def test_typed_list_tests_stop_at_the_first_failing_element():
    seen = []

    def gen_list():
        class Tracking(list):
            def __iter__(self):
                for x in list.__iter__(self):
                    seen.append(x)
                    yield x

        return Tracking([1, "x", 2])

    assert T.is_int_list(gen_list()) is False
    assert seen == [1, "x"]


def test_list_tests_go_through_is_list_by_name(monkeypatch):
    monkeypatch.setattr(T, "is_list", lambda obj: None)
    assert T.is_int_list([1]) is False
    assert T.is_str_list(["a"]) is False
    assert T.is_list_none([1]) is None
    assert T.is_list_none(None) is True


@pytest.mark.parametrize("np_present,expected", [(True, False), (False, None)])
def test_is_list_none(np_present, expected, monkeypatch):
    if not np_present:
        monkeypatch.setattr(T, "np", None)
    assert T.is_list_none(None) is True
    assert T.is_list_none([]) is True
    assert T.is_list_none(5) is expected


def test_without_numpy_the_module_loads_and_np_is_none(pyrun):
    code = textwrap.dedent(
        """
        import sys
        sys.modules["numpy"] = None  # makes "import numpy" raise ImportError
        from quorvel.base import Tessaly as T
        print(T.np, T.is_list("x"), T.is_list([1]), T.is_list_none(5), T.is_int_list("12"))
        """
    )
    assert pyrun(code).stdout.split() == ["None", "None", "True", "None", "False"]


# ---- Dictionary key renaming


def test_dict_rename():
    values = [object(), object(), object()]
    src = dict(zip("abc", values))
    out = T.dictRename(src, ["a", "c"], ["x", "y"])
    assert list(out) == ["x", "b", "y"]
    assert [out[k] for k in out] == values and all(out[k] is v for k, v in zip(out, values))
    assert list(src) == ["a", "b", "c"]
    assert T.dictRename({"a": 1}, ["a", "a"], ["x", "y"]) == {"x": 1}
    assert T.dictRename(adict={}, old=[], new=[]) == {}


def test_dict_rename_collision_keeps_the_first_place_and_the_later_value():
    out = T.dictRename({"a": 1, "x": 2}, ["a"], ["x"])
    assert list(out.items()) == [("x", 2)]


def test_dict_rename_errors():
    with pytest.raises(IndexError):
        T.dictRename({"b": 1}, ["a", "b"], ["x"])
    with pytest.raises(AttributeError):
        T.dictRename({"b": 1}, {"a"}, ["x"])
    with pytest.raises(AttributeError):
        T.dictRename(None, [], [])


@pytest.mark.parametrize(
    "key,new",
    [
        ("abcdEfgHij", "Abcd Efg Hij"),
        ("serialNumber", "Serial Number"),
        ("productID", "Product ID"),
        ("firmwareVersionHW", "Firmware Version HW"),
        ("ABCD", "AB CD"),
        ("xCoordinate", "XCoordinate"),
        ("Name", "Name"),
        ("a", "A"),
        ("\u00dfab", "SSab"),
    ],
)
def test_dict_rename_capitals(key, new):
    value = object()
    out = T.dictRenameCapitals({key: value})
    assert list(out) == [new] and out[new] is value


def test_dict_rename_capitals_docstring_and_errors():
    assert T.dictRenameCapitals.__doc__ == 'Rename "abcdEfgHij" to "Abcd Efg Hij"'
    with pytest.raises(IndexError):
        T.dictRenameCapitals({"": 1})
    with pytest.raises(TypeError):
        T.dictRenameCapitals({5: 1})


@pytest.mark.parametrize(
    "key,strip,new",
    [
        ("/a/b/", None, "_a_b_"),
        ("/a/b/", "/", "a_b"),
        ("a//b", "/", "a__b"),
        ("/a/", "", "_a_"),
        ("-/a/-", "-/", "a"),
    ],
)
def test_dict_replace(key, strip, new):
    assert T.dictReplace({key: 1}, "/", "_", strip) == {new: 1}


def test_dict_replace_errors():
    with pytest.raises(AttributeError):
        T.dictReplace({5: 1}, "/", "_")
    with pytest.raises(TypeError):
        T.dictReplace({"a": 1}, "/", "_", True)


# ---- M-sequence capability


def test_parse_mseq_capability_layout():
    out = T.parseMseqCapability(0, 1, 0)
    assert out == {
        "IsduSupport": False,
        "Operate": {"type": "TYPE_2_1", "IsduByteLength": 1},
        "Preoperate": {"type": "TYPE_0", "IsduByteLength": 1, "MinRecoveryBitTime": 100},
    }
    assert list(out) == ["IsduSupport", "Operate", "Preoperate"]
    assert list(out["Preoperate"]) == ["type", "IsduByteLength", "MinRecoveryBitTime"]
    assert T.parseMseqCapability.__doc__.startswith("Parse M-Sequence capability.\n")
    assert "Returns:" in T.parseMseqCapability.__doc__


@pytest.mark.parametrize("pd", [(0, 0), (1, 0), (3, 4)])
def test_isdu_support_is_a_bool_and_preoperate_ignores_lengths(pd):
    out = T.parseMseqCapability(0x31, *pd)
    assert out["IsduSupport"] is True
    assert out["Preoperate"] == {"type": "TYPE_1_V", "IsduByteLength": 32, "MinRecoveryBitTime": 550}


def test_high_bits_and_int_forms_change_nothing():
    assert T.parseMseqCapability(0xC1, 2, 1) == T.parseMseqCapability(0x01, 2, 1)
    assert T.parseMseqCapability(0x101, 2, 1) == T.parseMseqCapability(True, pdIn=2, pdOut=1)
    assert T.parseMseqCapability(numpy.uint8(0x21), numpy.int64(0), 2)["Operate"]["type"] == "TYPE_2_4"


def test_no_process_data_uses_the_operate_code():
    assert T.parseMseqCapability(0x02, 0, 0)["Operate"] == {"type": "TYPE_1_2", "IsduByteLength": 2}
    assert T.parseMseqCapability(0x0E, 0, 0)["Operate"] == {"type": None, "IsduByteLength": 32}


def test_results_are_new_dictionaries():
    a, b = T.parseMseqCapability(1, 1, 1), T.parseMseqCapability(1, 1, 1)
    assert a == b and a is not b and a["Operate"] is not b["Operate"]


@pytest.mark.parametrize(
    "args, operate",
    [
        ((0, 2**63, 0), {"type": "TYPE_1_1/1_2", "IsduByteLength": 2}),
        ((0, 0, 2**64), {"type": "TYPE_1_1/1_2", "IsduByteLength": 2}),
        ((0, 3.0, 0), {"type": "TYPE_1_1/1_2", "IsduByteLength": 2}),
        ((0, 1.0, 0), {"type": "TYPE_2_1.0", "IsduByteLength": 1}),
        ((0, 1, 2.0), {"type": "TYPE_2_6.0", "IsduByteLength": 1}),
        ((0, 1.5, 0), {"type": "TYPE_2_1.5", "IsduByteLength": 1}),
        ((0, -(2**63) - 1, 1), {"type": f"TYPE_2_{-(2**63) + 2}", "IsduByteLength": 1}),
        ((0x02, 0.0, 0), {"type": "TYPE_1_2", "IsduByteLength": 2}),
        ((2**63 + 0x31, 2, 2), {"type": "TYPE_2_7", "IsduByteLength": 1}),
    ],
)
def test_lengths_are_compared_and_added_as_the_numbers_given(args, operate):
    out = T.parseMseqCapability(*args)
    assert out["Operate"] == operate
    assert out["Operate"]["IsduByteLength"].__class__ is int
    assert out["IsduSupport"] is bool(args[0] & 1)


@pytest.mark.parametrize("args", [(1.0, 1, 0), ("1", 1, 0), (1, 0, None), (1, "1", 0), (1, None, None)])
def test_arguments_without_the_operations_used_are_the_interpreters_type_error(args):
    with pytest.raises(TypeError):
        T.parseMseqCapability(*args)


# ---- Module versions


def module(name, **attrs):
    m = types.ModuleType(name)
    for k, v in attrs.items():
        setattr(m, k, v)
    return m


def test_check_module_version_passes_quietly(capsys):
    assert T.checkModuleVersion(module("alpha", __version__="2.0"), "2.0") is None
    assert T.checkModuleVersion(mod=module("alpha", __version__="1.10"), minVersion="1.9") is None
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("found,minimum", [("2.0", "2.0.1"), ("1.0", "1.2"), ("2.0rc1", "2.0"), ("1.9", "1.10")])
def test_check_module_version_prints_and_raises(found, minimum, capsys):
    text = f"Minimum required alpha version is {minimum}. Found: {found}"
    with pytest.raises(RuntimeError) as info:
        T.checkModuleVersion(module("alpha", __version__=found), minimum)
    assert info.value.args == (text,)
    assert capsys.readouterr().out == text + "\n"


def test_check_module_version_errors_pass_through():
    import packaging.version

    with pytest.raises(AttributeError):
        T.checkModuleVersion(module("alpha"), "1.0")
    with pytest.raises(packaging.version.InvalidVersion):
        T.checkModuleVersion(module("alpha", __version__="not a version"), "1.0")


def test_get_module_versions():
    import importlib.metadata

    urllib3_version = importlib.metadata.version("urllib3")
    mods = (
        module("alpha", __version__="3.1"),
        None,
        "",
        "urllib3",
        "surely-not-an-installed-distribution",
        module("beta", __version__=(1, 2)),
        module("surely_not_installed_either"),
        module("packaging"),
    )
    assert T.getModuleVersions(mods) == (
        "alpha = 3.1\n"
        f"urllib3 = {urllib3_version}\n"
        "beta = (1, 2)\n"
        "surely_not_installed_either = unknown\n"
        f"packaging = {importlib.metadata.version('packaging')}\n"
    )
    assert T.getModuleVersions(modules=()) == ""


def test_get_module_versions_text_is_taken_by_character(monkeypatch):
    seen = []

    def version(name):
        seen.append(name)
        if name == "b":
            raise T.importlib.metadata.PackageNotFoundError(name)
        return "1.0"

    monkeypatch.setattr(T.importlib.metadata, "version", version)
    assert T.getModuleVersions("abc") == "a = 1.0\nc = 1.0\n"
    assert seen == ["a", "b", "c"]


def test_get_module_versions_errors_pass_through():
    with pytest.raises(AttributeError):
        T.getModuleVersions([5])


@pytest.mark.parametrize("args, type_", [((0x1B, 2**70, 0), "TYPE_1_1/1_2"), ((0x1B, 0, -(2**70)), "TYPE_2_0")])
def test_m_sequence_capability_with_a_length_beyond_64_bits_is_decoded_as_that_number(args, type_):
    assert T.parseMseqCapability(*args)["Operate"]["type"] == type_
