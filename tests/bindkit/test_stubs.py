"""The type stubs the build writes beside the four modules: every public callable is in them with the
parameters inspect.signature gives it, and they are those of the modules built."""
import ast
import importlib
import inspect
import pathlib
import runpy
import types

import _bindkit_demo as demo
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGE_DIR = ROOT / "package" / "quorvel" / "base"
MODULES = ["Tessaly", "_CorvaneBase", "_Mirelo", "_Corvane"]
ABSENT = object()


def _make_stubs():
    """The stub writer of scripts/, as a namespace of its functions."""
    return types.SimpleNamespace(**runpy.run_path(str(ROOT / "scripts" / "make_stubs.py"), run_name="make_stubs"))


def _stub_defs(tree):
    """{qualified name: ast.FunctionDef} of the stub's functions and methods, properties left out."""
    found = {}

    def visit(body, prefix):
        for node in body:
            if isinstance(node, ast.ClassDef):
                visit(node.body, prefix + node.name + ".")
            elif isinstance(node, ast.FunctionDef):
                decorators = [ast.unparse(d) for d in node.decorator_list]
                if "property" in decorators or any(d.endswith(".setter") for d in decorators):
                    continue
                found[prefix + node.name] = node

    visit(tree.body, "")
    return found


def _public(name):
    return not name.startswith("_") or (name.startswith("__") and name.endswith("__"))


def _callables(module):
    """{qualified name: function} of the public functions and methods the module defines."""
    found = {}

    def members(cls, prefix):
        for key, value in vars(cls).items():
            if not _public(key):
                continue
            raw = value.__func__ if isinstance(value, (staticmethod, classmethod)) else value
            inherited = any(
                getattr(vars(b).get(key), "__func__", vars(b).get(key)) is raw for b in cls.__mro__[1:])
            if isinstance(value, type) and value.__qualname__ == f"{cls.__qualname__}.{key}":
                members(value, prefix + key + ".")
            elif inspect.isroutine(raw) and not inherited:
                found[prefix + key] = raw

    for name, value in vars(module).items():
        if name.startswith("_"):
            continue
        if isinstance(value, type):
            if value.__module__ == module.__name__ and value.__qualname__ == name:
                members(value, name + ".")
        elif callable(value) and getattr(value, "__module__", None) == module.__name__:
            found[name] = value
    return found


def _from_stub(node):
    a = node.args
    out = []
    positional = a.posonlyargs + a.args
    defaults = [ABSENT] * (len(positional) - len(a.defaults)) + list(a.defaults)
    for arg, d in zip(positional, defaults):
        kind = "POSITIONAL_ONLY" if arg in a.posonlyargs else "POSITIONAL_OR_KEYWORD"
        out.append((arg.arg, kind, d))
    if a.vararg:
        out.append((a.vararg.arg, "VAR_POSITIONAL", ABSENT))
    for arg, d in zip(a.kwonlyargs, a.kw_defaults):
        out.append((arg.arg, "KEYWORD_ONLY", ABSENT if d is None else d))
    if a.kwarg:
        out.append((a.kwarg.arg, "VAR_KEYWORD", ABSENT))
    return out


def _check(qualname, fn, node):
    try:
        params = list(inspect.signature(fn).parameters.values())
    except (TypeError, ValueError):
        assert [(n, k) for n, k, _ in _from_stub(node)] == [("args", "VAR_POSITIONAL"),
                                                              ("kwargs", "VAR_KEYWORD")], qualname
        return
    stub = _from_stub(node)
    assert [(n, k) for n, k, _ in stub] == [(p.name, p.kind.name) for p in params], qualname
    for (name, _, written), p in zip(stub, params):
        if p.default is p.empty:
            assert written is ABSENT, (qualname, name)
        elif ast.unparse(written) != "...":
            value = ast.literal_eval(written)
            assert type(value) is type(p.default) and value == p.default, (qualname, name)
        else:
            # only a default a stub cannot write as a literal is left as "..."
            assert ast.unparse(written) == "...", (qualname, name)
            assert not (p.default is None or type(p.default) in (bool, int, str)), (qualname, name)


@pytest.mark.parametrize("name", MODULES)
def test_stubs_list_every_public_callable_with_its_signature(name):
    module = importlib.import_module(f"quorvel.base.{name}")
    path = PACKAGE_DIR / f"{name}.pyi"
    stub = _stub_defs(ast.parse(path.read_text(encoding="utf-8")))
    made = _callables(module)
    assert made, name
    missing = sorted(set(made) - set(stub))
    assert not missing, missing
    for qualname, fn in made.items():
        _check(qualname, fn, stub[qualname])
    # and nothing in the stub that the module does not have
    for qualname in stub:
        obj = module
        for part in qualname.split("."):
            obj = getattr(obj, part)
        assert callable(obj), qualname


@pytest.mark.parametrize("name", MODULES)
def test_stubs_are_those_of_the_modules_built(name):
    module = importlib.import_module(f"quorvel.base.{name}")
    written = (PACKAGE_DIR / f"{name}.pyi").read_text(encoding="utf-8")
    assert written == _make_stubs().stub_text(module)


def test_package_is_marked_typed():
    assert (PACKAGE_DIR / "py.typed").is_file()


# The shapes a class made in C++ can take, as the stub writes them.
@pytest.mark.parametrize("line", [
    "class Ordered:",
    "    alpha: int",
    "    @staticmethod",
    "    def mid(a, *args, flag=False, **kwargs): ...",
    "    def typed(self, n, text='!'): ...",
    "    def keywords(self, a, *, b, c=None): ...",
    "class Outer:",
    "    class Inner:",
    "        kind: str",
    "    @level.setter",
    "    def level(self, value): ...",
    "class Colour(enum.IntEnum):",
    "    RED = 1",
    "    @classmethod",
    "    def fromStr(cls, name): ...",
    "class DemoError(Exception):",
    "    def __init__(self, message, code=-1): ...",
    "def declareBroken(how): ...",
    "def withDefault(*args, **kwargs): ...",  # a pybind11 function: no signature to read
])
def test_stub_of_a_module_made_with_the_class_layer(line):
    assert line in _make_stubs().stub_text(demo).splitlines()
