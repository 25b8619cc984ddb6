"""Writes type stubs (<Module>.pyi) for the four extension modules, from the built modules themselves.

Run by the build once the modules are linked:

    python scripts/make_stubs.py --modules <dir of the built modules> --out <dir for the stubs>

Each stub lists the module's public classes (bases, nested classes, methods, static and class methods,
properties, class attributes) and functions with the parameters inspect.signature reports: names,
kinds and defaults (simple literals as they are, any other default as `...`). Names that begin with a
single underscore are left out; dunder methods are kept.
"""
import argparse
import ast
import enum
import importlib
import inspect
import os
import sys

MODULES = ("Tessaly", "_CorvaneBase", "_Mirelo", "_Corvane")
PACKAGE = "quorvel.base"
SIMPLE = (bool, int, float, str, bytes, type(None))
BUILTIN_NAMES = {int: "int", float: "float", str: "str", bytes: "bytes", bool: "bool", list: "list",
                 tuple: "tuple", dict: "dict", set: "set", frozenset: "frozenset",
                 bytearray: "bytearray"}  # None is no type here: an attribute that is None now is set later


def literal(value):
    """The source text of a default that is a simple literal, else None."""
    if type(value) not in SIMPLE:
        return None
    text = repr(value)
    if len(text) > 80:
        return None
    try:
        if ast.literal_eval(text) != value or type(ast.literal_eval(text)) is not type(value):
            return None
    except (ValueError, SyntaxError):
        return None
    return text


def unwrap(member):
    return getattr(member, "__func__", member) if isinstance(member, (staticmethod, classmethod)) else member


def public(name):
    return not name.startswith("_") or (name.startswith("__") and name.endswith("__"))


class Writer:
    def __init__(self, module):
        self.module = module
        self.name = module.__name__
        self.imports = set()
        self.lines = []

    def emit(self, depth, text):
        self.lines.append("    " * depth + text)

    def ref(self, cls):
        """How the stub names a class: its qualified name here, module.qualname elsewhere; None for a
        class no import reaches (made inside a function)."""
        if not all(part.isidentifier() for part in f"{cls.__module__}.{cls.__qualname__}".split(".")):
            return None
        if cls.__module__ == self.name:
            return cls.__qualname__
        if cls.__module__ == "builtins":
            return cls.__qualname__
        self.imports.add(cls.__module__)
        return f"{cls.__module__}.{cls.__qualname__}"

    def type_of(self, value):
        name = BUILTIN_NAMES.get(type(value))
        if name:
            return name
        self.imports.add("typing")
        return "typing.Any"

    def params(self, fn):
        try:
            sig = inspect.signature(fn)
        except (TypeError, ValueError):
            return "*args, **kwargs"
        out = []
        star = False
        for p in sig.parameters.values():
            if p.kind is p.POSITIONAL_ONLY:
                text = p.name
            elif p.kind is p.VAR_POSITIONAL:
                text, star = "*" + p.name, True
            elif p.kind is p.VAR_KEYWORD:
                text = "**" + p.name
            else:
                if p.kind is p.KEYWORD_ONLY and not star:
                    out.append("*")
                    star = True
                text = p.name
            if p.default is not p.empty:
                text += "=" + (literal(p.default) or "...")
            out.append(text)
        if any(p.kind is p.POSITIONAL_ONLY for p in sig.parameters.values()):
            last = max(i for i, p in enumerate(sig.parameters.values()) if p.kind is p.POSITIONAL_ONLY)
            out.insert(last + 1, "/")
        return ", ".join(out)

    def function(self, depth, name, fn, decorator=None):
        if decorator:
            self.emit(depth, "@" + decorator)
        self.emit(depth, f"def {name}({self.params(fn)}): ...")

    def klass(self, depth, name, cls):
        bases = [r for r in (self.ref(b) for b in cls.__bases__ if b is not object) if r]
        self.emit(depth, f"class {name}({', '.join(bases)}):" if bases else f"class {name}:")
        start = len(self.lines)
        is_enum = isinstance(cls, enum.EnumMeta)
        for key, value in vars(cls).items():
            if not public(key):
                continue
            if key.startswith("__") and any(unwrap(vars(b).get(key)) is unwrap(value) for b in cls.__mro__[1:]):
                continue  # a base's own member that class creation copied in (an enum's __new__)
            if is_enum and isinstance(value, cls):
                self.emit(depth + 1, f"{key} = {literal(value.value) or '...'}")
            elif isinstance(value, staticmethod):
                self.function(depth + 1, key, value.__func__, "staticmethod")
            elif isinstance(value, classmethod):
                self.function(depth + 1, key, value.__func__, "classmethod")
            elif isinstance(value, property):
                self.emit(depth + 1, "@property")
                self.emit(depth + 1, f"def {key}(self): ...")
                if value.fset is not None:
                    self.emit(depth + 1, f"@{key}.setter")
                    self.emit(depth + 1, f"def {key}(self, value): ...")
            elif isinstance(value, type) and value.__qualname__ == f"{cls.__qualname__}.{key}":
                self.klass(depth + 1, key, value)
            elif callable(value) and not isinstance(value, type):
                self.function(depth + 1, key, value)
            elif key.startswith("__"):
                continue  # __module__, __dict__, __weakref__, __slots__ and the like
            elif isinstance(value, type):
                self.emit(depth + 1, f"{key} = {self.ref(value)}" if self.ref(value) else f"{key}: type")
            else:
                self.emit(depth + 1, f"{key}: {self.type_of(value)}")
        if len(self.lines) == start:
            self.emit(depth + 1, "...")

    def write(self):
        for key, value in vars(self.module).items():
            if key.startswith("_") or inspect.ismodule(value):
                continue
            if isinstance(value, type):
                if value.__module__ == self.name and value.__qualname__ == key:
                    self.klass(0, key, value)
                else:
                    self.emit(0, f"{key} = {self.ref(value)}" if self.ref(value) else f"{key}: type")
            elif callable(value):
                home = getattr(value, "__module__", None)
                qualname = getattr(value, "__qualname__", "")
                if home and home != self.name and qualname.isidentifier():
                    self.imports.add(home)  # a function imported from elsewhere
                    self.emit(0, f"{key} = {home}.{qualname}")
                else:
                    self.function(0, key, value)
            else:
                self.emit(0, f"{key}: {self.type_of(value)}")
        head = [f'"""Type stubs of {self.name}, made from the built module (scripts/make_stubs.py)."""']
        head += [f"import {m}" for m in sorted(self.imports)]
        text = "\n".join(head + [""] + self.lines) + "\n"
        ast.parse(text)  # a stub that is not valid Python fails the build here
        return text


def import_modules(module_dir):
    """The four modules, loaded from module_dir as members of the package quorvel.base."""
    package_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "package")
    sys.path.insert(0, os.path.abspath(package_root))
    base = importlib.import_module(PACKAGE)
    base.__path__.insert(0, os.path.abspath(module_dir))
    return [importlib.import_module(f"{PACKAGE}.{m}") for m in MODULES]


def stub_text(module):
    return Writer(module).write()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--modules", required=True, help="directory of the built modules")
    parser.add_argument("--out", required=True, help="directory the stubs are written to")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    for module in import_modules(args.modules):
        path = os.path.join(args.out, module.__name__.rsplit(".", 1)[1] + ".pyi")
        with open(path, "w", encoding="utf-8") as f:
            f.write(stub_text(module))


if __name__ == "__main__":
    main()
