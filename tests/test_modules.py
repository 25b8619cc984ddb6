"""The four modules load from one package, in dependency order, sharing one utility module."""
import importlib
import textwrap

import pytest


def test_importing_the_vendor_module_loads_all_four_in_order(pyrun):
    code = textwrap.dedent(
        """
        import sys
        import quorvel.base._Corvane as c
        names = [n for n in sys.modules if n.startswith("quorvel.base.")]
        print(",".join(names))
        from quorvel.base import Tessaly, _CorvaneBase, _Mirelo
        assert _CorvaneBase.Tessaly is Tessaly and _Mirelo.Tessaly is Tessaly and c.Tessaly is Tessaly
        """
    )
    out = pyrun(code)
    loaded = out.stdout.strip().split(",")
    order = ["quorvel.base.Tessaly", "quorvel.base._CorvaneBase", "quorvel.base._Mirelo", "quorvel.base._Corvane"]
    assert sorted(loaded, key=order.index) == loaded
    assert set(order) <= set(loaded)


def test_module_names_are_dotted():
    from quorvel.base import Tessaly, _CorvaneBase

    assert Tessaly.__name__ == "quorvel.base.Tessaly"
    assert _CorvaneBase.__name__ == "quorvel.base._CorvaneBase"


def _members(module):
    """Every function, method, static/class method and property accessor the module makes."""
    seen = set()

    def walk(owner, namespace):
        for name, value in namespace.items():
            if isinstance(value, type) and value.__module__ == module.__name__ and value not in seen:
                seen.add(value)
                yield from walk(value.__qualname__, vars(value))
                continue
            if isinstance(value, (staticmethod, classmethod)):
                value = value.__func__
            accessors = [value.fget, value.fset] if isinstance(value, property) else [value]
            for fn in accessors:
                if callable(fn) and not isinstance(fn, type) and getattr(fn, "__module__", None) == module.__name__:
                    yield f"{owner}.{name}", fn

    yield from walk(module.__name__, vars(module))


@pytest.mark.parametrize("name", ["Tessaly", "_CorvaneBase", "_Mirelo", "_Corvane"])
def test_every_function_the_modules_make_shows_its_signature(name):
    import inspect

    module = importlib.import_module(f"quorvel.base.{name}")
    members = list(_members(module))
    assert members
    missing = []
    for qualname, fn in members:
        try:
            inspect.signature(fn)
        except (ValueError, TypeError):
            missing.append(qualname)
    assert not missing


def test_a_script_that_leaves_a_master_running_still_exits(pyrun):
    # Event timer, stream timer and device left running: the process must end on its own, cleanly.
    code = textwrap.dedent(
        """
        from quorvel.varnix import DEMO_IODD, Varnix
        from quorvel.base import _Corvane, _Mirelo
        caller = Varnix(DEMO_IODD).register()
        base = _Mirelo.SimBaseDriver()
        master = base.getMaster(base.discover()[0], connect=True)
        caller.createSimDevice(master, 0, base)
        caller.connect()
        master.setEventCallback(None, lambda *args: None)
        master.streamProcessDataStart(0, sampleTimeMs=10)
        print("left running")
        """
    )
    done = pyrun(code, check=False, timeout=30)
    assert (done.returncode, done.stdout.strip(), done.stderr) == (0, "left running", "")


@pytest.mark.parametrize("make", [
    "c = m.BleMasterDriver._initAfterConnect(object.__new__(m.BleMasterDriver), None)\nc.close()\nT = type(c)",
], ids=["C++ coroutine"])
def test_native_helper_types_refuse_instances_made_without_their_constructor(pyrun, make):
    # Run apart: such an instance used to crash the interpreter on first use.
    code = "import quorvel.base._CorvaneBase as m\n" + make + textwrap.dedent(
        """
        try:
            T.__new__(T)
        except TypeError as e:
            print(e)
        """
    )
    done = pyrun(code, check=False)
    assert done.returncode == 0 and done.stdout.startswith("cannot create '") and "' instances" in done.stdout



def _public_operations(module):
    """(qualified name, help text) of every public function, method and property the module makes."""
    seen = set()

    def walk(owner, namespace):
        for name, value in namespace.items():
            if name.startswith("_"):
                continue
            if isinstance(value, type):
                if value.__module__ == module.__name__ and value not in seen:
                    seen.add(value)
                    yield from walk(value.__qualname__, vars(value))
                continue
            if isinstance(value, (staticmethod, classmethod)):
                value = value.__func__
            if isinstance(value, property) or (callable(value) and getattr(value, "__module__", None) == module.__name__):
                yield f"{owner}.{name}", value.__doc__

    yield from walk(module.__name__, vars(module))


@pytest.mark.parametrize("name", ["Tessaly", "_CorvaneBase", "_Mirelo", "_Corvane"])
def test_the_modules_and_their_public_operations_have_help_texts(name):
    module = importlib.import_module(f"quorvel.base.{name}")
    assert (module.__doc__ or "").strip()
    public = list(_public_operations(module))
    assert len(public) > 50
    assert [q for q, doc in public if not (doc or "").strip()] == []
