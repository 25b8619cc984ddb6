"""What the IP transport tests share: the caller's logger with its lines kept, and the protocol the
fake masters of tests/peers speak with the test families."""
import types

import pytest

from quorvel.base import Tessaly


class Lines(list):
    """The logged lines without their time stamps."""

    def __init__(self, raw):
        super().__init__()
        self._raw = raw

    def now(self):
        return [line.split("] ", 1)[-1] for line in self._raw]

    def __eq__(self, other):
        return self.now() == other

    def __iter__(self):
        return iter(self.now())

    def __len__(self):
        return len(self._raw)

    def __getitem__(self, item):
        return self.now()[item]

    def __repr__(self):
        return repr(self.now())

    def having(self, text):
        return [line for line in self.now() if text in line]


@pytest.fixture
def log(monkeypatch, recording_logger):
    """The drivers' logger (CommonDriverManager.iodd._logger) at every level; returns its lines."""
    monkeypatch.setattr(Tessaly.CommonDriverManager, "iodd", types.SimpleNamespace(_logger=recording_logger))
    return Lines(recording_logger.lines)
