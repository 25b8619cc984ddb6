"""Lifetimes through the function type: every C++ value made by a call is destroyed, and no call,
accepted or refused, keeps or drops a reference to what it was given."""
import gc
import sys
import weakref

import _bindkit_demo as demo
import pytest

ROUNDS = 50


def _refused(fn, *args, **kwargs):
    with pytest.raises((TypeError, ValueError, RuntimeError)):
        fn(*args, **kwargs)


def _paths(c, marker):
    """Every call path once: by position, by name, *args/**kwargs, defaults, and refusals after some
    arguments were already loaded."""
    assert demo.byValue(c) == c.value
    assert demo.byValue(c, 2) == c.value + 2
    assert demo.byValue(add=1, c=c) == c.value + 1
    assert demo.byRef(c) == (c.value, None)
    assert demo.byRef(c, tag=marker) == (c.value, marker)
    assert demo.viaArgs(marker, marker, c, k=marker) == (marker, 2, 1)
    assert demo.viaArgs(first=marker) == (marker, 0, 0)
    assert demo.makeCounted(3).value == 3
    _refused(demo.byValue, c, "two")               # c loaded, then the second argument refused
    _refused(demo.byValue, c, 1, 2)                # too many
    _refused(demo.byValue, c, add=1, other=marker)  # unknown keyword
    _refused(demo.byValue, c, c=c)                 # twice
    _refused(demo.byRef, marker)                   # not a Counted
    _refused(demo.byValue, c, 2**70)               # out of range after c was loaded
    _refused(demo.fails, c)                        # the body throws


def test_every_cpp_value_made_by_a_call_is_destroyed():
    gc.collect()
    before = demo.countedStats()
    c = demo.Counted(5)
    for _ in range(ROUNDS):
        _paths(c, object())
    del c
    gc.collect()
    after = demo.countedStats()
    assert after["alive"] == before["alive"]
    made = sum(after[k] - before[k] for k in ("made", "copied", "moved"))
    assert made == after["destroyed"] - before["destroyed"] > ROUNDS


def test_reference_counts_of_arguments_and_defaults_stay_flat():
    c = demo.Counted(1)
    marker = object()
    default = object()
    held = demo.withDefault(default)
    _paths(c, marker)  # caches, interned names and the like are made once, before counting
    counts = [sys.getrefcount(o) for o in (c, marker, default)]
    for _ in range(ROUNDS):
        _paths(c, marker)
        assert held() is default
        assert held(marker) is marker
        assert held(x=marker) is marker
        _refused(held, marker, marker)
    assert [sys.getrefcount(o) for o in (c, marker, default)] == counts


def _cycle_through_default():
    box = []
    fn = demo.withDefault(box)
    box.append(fn)
    return fn


def _cycle_through_module():
    fn = demo.withDefault(None)
    fn.__module__ = [fn]
    return fn


def _cycle_through_doc():
    fn = demo.withDefault(None)
    fn.__doc__ = {"self": fn}
    return fn


def _cycle_through_signature():
    box = []
    fn = demo.withDefault(box)
    str(fn.__signature__)  # the signature made from the defaults is kept by the function
    box.append(fn)
    return fn


@pytest.mark.parametrize("make", [_cycle_through_default, _cycle_through_module, _cycle_through_doc,
                                  _cycle_through_signature])
def test_a_function_in_a_reference_cycle_is_collected(make):
    fn = make()
    gone = weakref.ref(fn)
    del fn
    gc.collect()
    assert gone() is None
