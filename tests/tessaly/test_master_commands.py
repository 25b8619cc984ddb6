"""MasterCommands: command names collected once from the command set's class, has, getNames, text form."""
import pytest

from quorvel.base import Tessaly


class FakeMaster:
    def __init__(self, name):
        self.name = name

    def driverName(self):
        return self.name


class VendorCommands(Tessaly.MasterCommands):
    label = "class data counts too"

    def reboot(self):
        return "rebooted"

    def Clock(self):
        pass

    def _private(self):
        pass

    @property
    def status(self):
        return "ok"


class IpCommands(VendorCommands):
    def discoveryBlink(self):
        pass


class FieldAfterSuper(Tessaly.MasterCommands):
    def __init__(self, master=None):
        super().__init__(master)
        self.late = 1

    def go(self):
        pass


def test_base_set_without_master_is_empty():
    cmds = Tessaly.MasterCommands()
    assert cmds.getNames() == () and cmds._master is None
    assert not cmds.has("has") and not cmds.has("getNames")
    assert repr(cmds) == str(cmds) == "<master commands>"


def test_names_are_public_members_in_code_point_order():
    cmds = VendorCommands()
    assert cmds.getNames() == ("Clock", "label", "reboot", "status")
    assert IpCommands().getNames() == ("Clock", "discoveryBlink", "label", "reboot", "status")


@pytest.mark.parametrize(
    "cmd, expected",
    [("reboot", True), ("Clock", True), ("status", True), ("Reboot", False), ("clock", False),
     ("_private", False), ("_master", False), ("has", False), ("getNames", False), (None, False), (1, False)],
)
def test_has(cmd, expected):
    assert VendorCommands().has(cmd) is expected


def test_fields_set_after_construction_are_not_commands():
    cmds = FieldAfterSuper()
    assert cmds.getNames() == ("go",) and not cmds.has("late")
    cmds.added = 2
    assert cmds.getNames() == ("go",) and not cmds.has("added")


def test_names_are_built_once_and_handed_out_as_the_same_tuple():
    cmds = VendorCommands()
    assert cmds.getNames() is cmds.getNames() is cmds._commands
    VendorCommands.later = lambda self: None
    try:
        assert "later" not in cmds.getNames()
        assert "later" in VendorCommands().getNames()
    finally:
        del VendorCommands.later


@pytest.mark.parametrize(
    "master, text",
    [(FakeMaster("Sim"), "<Sim master commands>"), (FakeMaster("RIR-IP"), "<RIR-IP master commands>"),
     (None, "<master commands>"), (0, "<master commands>")],
)
def test_text_form_names_the_masters_driver(master, text):
    cmds = VendorCommands(master)
    assert cmds._master is master
    assert repr(cmds) == str(cmds) == text


def test_class_has_only_its_four_methods():
    own = {k for k in vars(Tessaly.MasterCommands) if not k.startswith("__") or k in ("__init__", "__repr__")}
    assert own == {"__init__", "has", "getNames", "__repr__"}
    assert Tessaly.MasterCommands.__bases__ == (object,)
