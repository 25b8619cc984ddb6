"""Argument lists of the modules' functions as inspect shows them, for the tests of class surfaces."""
import inspect


def signature(fn):
    """'self, x=1, *, y=None' for a method, static method, class method or decorated wrapper."""
    while True:
        if isinstance(fn, (staticmethod, classmethod)):
            fn = fn.__func__
        elif hasattr(fn, "__wrapped__"):
            fn = fn.__wrapped__
        else:
            break
    return str(inspect.signature(fn))[1:-1]
