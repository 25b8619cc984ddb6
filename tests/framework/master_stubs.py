"""Stub masters and fixtures for the tests of the master driver core (IoddMasterDriver)."""

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

M = fw.IoddMasterDriver
Mode = M.Mode


class StubBase:
    """A base driver as the master sees it: a family name, driver information and discovery blinking."""

    def __init__(self, name="Stub"):
        self.name = name
        self.blinks = []

    def driverName(self):
        return self.name

    def getDriverInfo(self):
        return {"name": self.name, "version": "1.2.3", "build": "7", "date": "2024-06-01"}

    def isValid(self):
        return True

    def discoveryBlink(self, address):
        self.blinks.append(address)
        return "ignored"


class StubMaster(M):
    """A master family with the event tuning of the abstract master and scripted single-port operations."""

    minPeriod = 0.1
    defaultPeriod = 0.5

    def __init__(self, address="127.0.0.1", options=None, baseDrv=None, numPorts=0):
        super().__init__(baseDrv if baseDrv is not None else StubBase(), address, options)
        self.numPorts = numPorts
        self.calls = []

    @staticmethod
    def driverName():
        return "Stub"

    @staticmethod
    def getBaseDriverType():
        return StubBase

    @classmethod
    def getMinEventCheckPeriod(cls):
        return cls.minPeriod

    @classmethod
    def getDefaultEventCheckPeriod(cls):
        return cls.defaultPeriod

    # single-port operations the core builds on; each call is recorded
    def getPortMode(self, port, noLock=False):
        self.calls.append(("getPortMode", port))
        return Mode.OPERATE if port % 2 == 0 else Mode.SIO_INPUT

    def setPortConfig(self, port, *args, **kwargs):
        self.calls.append(("setPortConfig", port, args, kwargs))


@pytest.fixture
def registry(monkeypatch):
    """A fresh driver registry in place of the process-wide one."""
    reg = Tessaly.CommonDriverManager()
    monkeypatch.setattr(fw.IoddBaseDriver, "commonDrivers", reg)
    return reg


def register(reg, master, active=False):
    """Registers a master (and its family's base driver, once) as the concrete families do."""
    family = master.getBaseDriverType()
    if not reg.checkBaseDriverActive(family):
        reg.addBaseDriver(family())
    reg.addMasterDriver(master.address, master)
    if active:
        reg.addActiveMasterDriver(master.address, master)


@pytest.fixture
def stub(registry):
    """A four-port stub master at 127.0.0.1."""
    return StubMaster(numPorts=4)
