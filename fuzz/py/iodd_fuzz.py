"""Harness: the caller stand-in's device-description (IODD) reader on any file content. A description
loads, or is refused with InvalidIoddException naming the file and the reason; nothing else."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))  # pyfuzz; quorvel comes from PYTHONPATH

import pyfuzz  # noqa: E402
from quorvel.base import Tessaly  # noqa: E402

_state = {}


def setup():
    from quorvel.varnix import Varnix

    _state["Varnix"] = Varnix
    handle, _state["path"] = tempfile.mkstemp(suffix=".xml")
    os.close(handle)


def one_input(data):
    with open(_state["path"], "wb") as f:
        f.write(data)
    _state["Varnix"](_state["path"])


if __name__ == "__main__":
    try:
        sys.exit(pyfuzz.main(one_input, (Tessaly.InvalidIoddException,), setup,
                             instrument=("quorvel.varnix.iodd", "quorvel.varnix.codec", "quorvel.varnix.varnix")))
    finally:
        if "path" in _state:
            os.unlink(_state["path"])
