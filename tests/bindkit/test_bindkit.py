"""The class-building layer: classes made from C++ behave like classes written in Python."""
import enum
import inspect
import pydoc
import threading
import time

import _bindkit_demo as demo
import pytest
from waiting import wait_until


def test_two_bases_from_two_modules_follow_the_interpreters_mro():
    class Right:
        def side(self):
            return "right"

        def only_right(self):
            return "R"

    Both = demo.combine(Right)
    assert Both.__mro__ == (Both, demo.Left, Right, object)
    obj = Both()
    assert obj.side() == "left"  # the earlier base wins
    assert obj.only_right() == "R"
    assert Both.__module__ == demo.__name__


def test_int_enum_with_cpp_str_format_and_classmethod():
    Colour = demo.Colour
    assert issubclass(Colour, enum.IntEnum)
    assert list(Colour.__members__) == ["RED", "GREEN"]  # methods did not become members
    assert Colour.RED == 1 and isinstance(Colour.GREEN, int)
    assert str(Colour.GREEN) == "green"
    assert f"{Colour.RED}" == "red" and "{}".format(Colour.RED) == "red"
    assert Colour.fromStr("Green") is Colour.GREEN
    assert Colour.__doc__ == "Colours by number"


@pytest.mark.parametrize("args, code", [(("boom",), -1), (("boom", 7), 7)])
def test_exception_with_message_and_code(args, code):
    with pytest.raises(demo.DemoError) as info:
        raise demo.DemoError(*args)
    assert info.value.message == "boom" and info.value.code == code
    assert str(info.value) == "boom"
    assert isinstance(info.value, Exception)


def test_exception_raised_by_name_from_cpp_is_chained_to_the_one_being_handled():
    with pytest.raises(demo.DemoError) as info:
        try:
            raise KeyError("inner")
        except KeyError:
            demo.raiseDemo("outer", 3)
    assert info.value.code == 3
    assert isinstance(info.value.__context__, KeyError)


def test_dict_subclass():
    opts = demo.Options()
    assert isinstance(opts, dict) and opts == {"general": {}}
    opts.section("sim")["timeout"] = 2
    assert opts["sim"] == {"timeout": 2}
    assert type(opts).__mro__[1] is dict


def test_timer_subclass_with_cpp_run():
    calls = []
    t = demo.CountTimer(0.01, lambda: calls.append(1))
    assert isinstance(t, threading.Timer)
    t.start()
    try:
        wait_until(lambda: len(calls) >= 3, what="three timer calls")
    finally:
        t.cancel()
    t.join(5)
    assert not t.is_alive()
    assert len(calls) >= 3


def test_nested_class_and_class_members():
    assert demo.Outer.Inner.__qualname__ == "Outer.Inner"
    assert demo.Outer.Inner.__module__ == demo.__name__
    assert not hasattr(demo, "Inner")
    assert demo.Outer.__doc__ == "Holds a nested class."
    assert demo.Outer.twice(21) == 42 and demo.Outer().twice(2) == 4
    o = demo.Outer()
    assert o.level == 0
    o.level = 5
    assert o.level == 5 and o._level == 5


def test_cpp_method_overridden_in_python_is_reached_through_attribute_lookup():
    class Sub(demo.Outer):
        def greet(self):
            return "hello from Python"

    assert demo.Outer().callGreet() == "hello from C++"
    assert Sub().callGreet() == "hello from Python"


CPP_CYCLE = """
import sys
sys.path.insert(0, %r)
import _bindkit_demo as demo

class Loop(demo.Outer):
    greet = demo.Outer.callGreet  # callGreet reaches greet, which is callGreet again: C++ calls only


def depth(n=0):
    try:
        return depth(n + 1)
    except RecursionError:
        return n


room = depth()
for _ in range(3):
    try:
        Loop().callGreet()
    except RecursionError as e:
        print(type(e).__name__, e)
print(depth() == room, demo.Outer().callGreet())
"""


def test_a_cycle_of_cpp_members_ends_in_recursion_error(pyrun):
    """Members that reach each other through attribute look-up can form a cycle of C++ calls without a
    Python frame between them: it must end in the interpreter's RecursionError, like a cycle of Python
    calls, not overflow the stack (a segmentation fault). Each call gives its depth back, so the room
    for Python recursion afterwards is what it was."""
    import os

    result = pyrun(CPP_CYCLE % os.path.dirname(demo.__file__), check=False)
    assert (result.returncode, result.stderr) == (0, "")
    line = "RecursionError maximum recursion depth exceeded while calling a C++ member\n"
    assert result.stdout == line * 3 + "True hello from C++\n"


def test_module_globals_are_read_at_call_time(monkeypatch):
    o = demo.Outer()
    assert o.moduleSetting() == "initial"
    monkeypatch.setattr(demo, "SETTING", "replaced")
    assert o.moduleSetting() == "replaced"


def test_blocking_cpp_call_lets_other_threads_run():
    ticks = []
    stop, ticking = threading.Event(), threading.Event()

    def worker():
        while not stop.is_set():
            ticks.append(1)
            ticking.set()
            time.sleep(0.001)

    t = threading.Thread(target=worker)
    t.start()
    try:
        assert ticking.wait(5)
        before = len(ticks)
        demo.blockFor(0.1)
        during = len(ticks) - before
    finally:
        stop.set()
        t.join(5)
    assert during > 5


def test_sleep_goes_through_time_sleep_looked_up_at_call_time(monkeypatch):
    slept = []
    monkeypatch.setattr(time, "sleep", slept.append)
    demo.pause(1.5)
    assert slept == [1.5]


def test_keyword_calls_pass_the_last_values_by_name():
    def seen(*args, **kwargs):
        return args, kwargs

    assert demo.callKw(seen, 1, 2, 3) == ((1,), {"b": 2, "c": 3})

    class Target:
        def target(self, a, b=None):
            return ("class", a, b)

    t = Target()
    assert demo.callMethodKw(t, 1, 2) == ("class", 1, 2)
    t.target = seen  # an instance's own attribute wins, as with a method call from Python
    assert demo.callMethodKw(t, 1, 2) == ((1,), {"b": 2})
    with pytest.raises(TypeError, match="unexpected keyword argument 'c'"):
        demo.callKw(lambda a, b: None, 1, 2, 3)
    with pytest.raises(RuntimeError, match="more keywords than arguments"):
        demo.tooManyKeywords(seen)


def test_python_formatting_and_json_helpers():
    assert demo.fmt("%s: %d", "port", 3) == "port: 3"
    assert demo.dumps({"ä": 1}) == '{\n    "ä": 1\n}'


# ---------------------------------------------------------------------------------------------
# Functions made in C++: signatures, argument binding, declared member order

SIGNATURES = [
    (demo.Ordered.mid, "(a, *args, flag=False, **kwargs)"),
    (demo.Ordered.typed, "(self, n, text='!')"),
    (demo.Ordered.keywords, "(self, a, *, b, c=None)"),
    (demo.Outer.twice, "(x)"),
    (demo.declareBroken, "(how)"),
]


@pytest.mark.parametrize("fn, expected", SIGNATURES, ids=[s for _, s in SIGNATURES])
def test_signature_is_visible_to_inspect(fn, expected):
    assert str(inspect.signature(fn)) == expected


def test_help_shows_arguments_and_docstring():
    text = pydoc.plain(pydoc.render_doc(demo.Ordered))
    assert "typed(self, n, text='!')" in text
    assert "Number and text." in text


def test_member_binds_like_a_python_function():
    obj = demo.Ordered()
    raw = vars(demo.Ordered)["typed"]
    assert demo.Ordered.typed is raw
    assert obj.typed.__self__ is obj and obj.typed.__func__ is raw
    assert raw(obj, 2) == obj.typed(2) == "2!"
    assert (raw.__name__, raw.__qualname__, raw.__module__) == ("typed", "Ordered.typed", "_bindkit_demo")
    assert demo.Outer.Inner.__qualname__ == "Outer.Inner"


@pytest.mark.parametrize("call, args, kwargs, expected", [
    ("mid", (1,), {}, (1, (), False, {})),
    ("mid", (1, 2, 3), {"flag": True, "z": 4}, (1, (2, 3), True, {"z": 4})),
    ("mid", (), {"a": 5}, (5, (), False, {})),
    ("keywords", (1,), {"b": 2}, (1, 2, None)),
    ("keywords", (), {"a": 1, "c": 3, "b": 2}, (1, 2, 3)),
    ("typed", (7,), {"text": "?"}, "7?"),
])
def test_arguments_bind_by_position_name_and_default(call, args, kwargs, expected):
    target = demo.Ordered if call == "mid" else demo.Ordered()
    assert getattr(target, call)(*args, **kwargs) == expected


@pytest.mark.parametrize("call, args, kwargs, message", [
    ("typed", (1, "a", "b"), {}, r"typed\(\) takes 3 positional arguments but 4 were given"),
    ("typed", (), {}, r"typed\(\) missing required positional argument: 'n'"),
    ("typed", (1,), {"n": 2}, r"typed\(\) got multiple values for argument 'n'"),
    ("typed", (1,), {"other": 2}, r"typed\(\) got an unexpected keyword argument 'other'"),
    ("typed", ("one",), {}, r"^typed\(\) argument 'n' must be int, not str$"),
    ("typed", (1, 2), {}, r"^typed\(\) argument 'text' must be str, not int$"),
    ("keywords", (1, 2), {}, r"keywords\(\) takes 2 positional arguments but 3 were given"),
    ("keywords", (1,), {}, r"keywords\(\) missing required keyword-only argument: 'b'"),
])
def test_wrong_arguments_raise_type_error(call, args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        getattr(demo.Ordered(), call)(*args, **kwargs)


# A value of the wrong type is a TypeError, an int beyond what the C++ side holds a ValueError; either
# names the argument, or the function where the body converts a value of its own.
@pytest.mark.parametrize("call, error, message", [
    (lambda: demo.Ordered().typed(2**70), ValueError, r"^typed\(\) argument 'n' out of range for int: 1180591620717411303424$"),
    (lambda: demo.castInside("x", "int"), TypeError, r"^castInside\(\) got str where int is needed$"),
    (lambda: demo.castInside(None, "float"), TypeError, r"^castInside\(\) got NoneType where float is needed$"),
    (lambda: demo.castInside(5, "str"), TypeError, r"^castInside\(\) got int where str is needed$"),
    (lambda: demo.castInside(2**70, "int"), ValueError, r"^castInside\(\): int value out of range for int$"),
    (lambda: demo.castInside([1, "x"], "ints"), TypeError, r"^castInside\(\) got list where std::vector<int"),
    (lambda: demo.named(None), TypeError, r"^interval must be float, not NoneType$"),
    (lambda: demo.named("n"), TypeError, r"^interval must be float, not str$"),
])
def test_conversion_failures_name_the_argument_and_raise_what_python_raises(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_values_that_convert_still_pass():
    assert demo.castInside(True, "int") == 1 and demo.castInside(3, "float") == 3.0
    assert demo.named(2) == 2.0 and demo.Ordered().typed(-(2**31)) == "-2147483648!"


def test_cpp_exception_becomes_the_matching_python_one():
    with pytest.raises(ValueError, match="bad value from C\\+\\+"):
        demo.Ordered().fails()


@pytest.mark.parametrize("field", ["__name__", "__qualname__"])
def test_name_and_qualified_name_take_text_only(field):
    fn = demo.withDefault(None)
    with pytest.raises(TypeError, match=f"^{field} must be set to a string object$"):
        setattr(fn, field, 5)
    with pytest.raises(TypeError):
        delattr(fn, field)
    setattr(fn, field, "renamed")
    assert getattr(fn, field) == "renamed"
    assert repr(fn).startswith("<function " + ("renamed" if field == "__qualname__" else "held") + " at 0x")


def test_members_follow_the_declared_order_whatever_order_they_were_bound_in():
    own = [n for n in vars(demo.Ordered) if not n.startswith("__")]
    assert own == ["alpha", "mid", "typed", "keywords", "fails", "zeta"]


@pytest.mark.parametrize("how, names", [
    ("missing", ["declared but not bound: b"]),
    ("extra", ["not declared or bound twice: c;"]),
    ("twice", ["not declared or bound twice: a;"]),
    ("empty", ["not declared or bound twice: a;", "declared but not bound:"]),
    ("undeclared", ["class Broken: members bound without a declared order"]),
])
def test_members_that_do_not_match_the_declared_order_stop_class_creation(how, names):
    text = demo.declareBroken(how)
    for name in names:
        assert name in text


def test_qualname_takes_text_only():
    from quorvel.base import Tessaly

    with pytest.raises(TypeError, match="^__qualname__ must be set to a string object$"):
        Tessaly.is_list.__qualname__ = 5
    assert Tessaly.is_list.__qualname__ == "is_list"
