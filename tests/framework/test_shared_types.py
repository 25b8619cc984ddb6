"""SubAccMode, MultiDataFunc and the enum bases DrvEnum, DrvStrEnum with PlotBackendEnum."""
import enum

import pytest

import quorvel.base._CorvaneBase as m


class Colour(m.DrvEnum):
    """A DrvEnum as the system's nested enums are: upper-case names, one alias, one lower-case name."""

    RED = 1
    GREEN = 2
    VERT = 2  # alias of GREEN
    Blue = 3


def test_sub_access_mode_members_are_not_numbers():
    assert [(mm.name, mm.value) for mm in m.SubAccMode] == [
        ("NONE", 0), ("DIRECT", 1), ("INDIRECT_RECORD", 2), ("INDIRECT_ARRAY", 3)]
    assert issubclass(m.SubAccMode, enum.Enum) and not issubclass(m.SubAccMode, int)
    assert m.SubAccMode.DIRECT != 1 and m.SubAccMode.NONE != 0
    assert m.SubAccMode.__doc__.startswith("Sub index access mode.")
    assert "Indirect (emulated) array sub index access" in m.SubAccMode.__doc__


def test_multi_data_function_codes():
    f = m.MultiDataFunc
    codes = {k: v for k, v in vars(f).items() if k.isupper()}
    assert codes == {
        "MASTER": 0, "DEVICE": 1, "RAW": 2, "READ": 4, "WRITE": 8, "PROCESS_DATA": 0x10,
        "READ_PROCESS_DATA": 0x14, "WRITE_PROCESS_DATA": 0x18, "DIGITAL_IO": 0x20,
        "READ_DIGITAL_INPUT": 0x24, "WRITE_DIGITAL_OUTPUT": 0x28, "RW_MASK": 0xFC,
    }
    assert list(codes) == ["MASTER", "DEVICE", "RAW", "READ", "WRITE", "PROCESS_DATA", "READ_PROCESS_DATA",
                           "WRITE_PROCESS_DATA", "DIGITAL_IO", "READ_DIGITAL_INPUT", "WRITE_DIGITAL_OUTPUT",
                           "RW_MASK"]
    assert all(type(v) is int for v in codes.values())
    assert f.__bases__ == (object,) and f.__doc__ == "Multi data function"
    # The operation survives the mask, the target bits do not.
    assert f.READ_DIGITAL_INPUT & f.RW_MASK == 36
    assert (f.DEVICE + f.READ) & f.RW_MASK == f.READ
    assert (f.RAW | f.DEVICE | f.WRITE_PROCESS_DATA) & f.RW_MASK == f.WRITE_PROCESS_DATA


def test_bases_and_docstrings():
    assert m.DrvEnum.__bases__ == (enum.IntEnum,) and m.DrvEnum.__doc__ == "Base driver enum class"
    assert m.DrvStrEnum.__bases__ == (enum.Enum,) and m.DrvStrEnum.__doc__ == "Base driver str enum class"
    assert m.PlotBackendEnum.__bases__ == (m.DrvStrEnum,)
    assert m.DbgThreadingLock.__bases__ == (object,) and m.DbgThreadingLock.__doc__ == "Debug threading lock"
    assert m.DrvEnum.__str__.__doc__ == "Returns the enum name"
    assert m.DrvEnum._fromStr.__doc__ == "Helper for inheritance"
    assert m.DrvStrEnum.__str__.__doc__ == "Returns the enum value"
    assert list(m.DrvEnum.__members__) == [] and list(m.DrvStrEnum.__members__) == []


def test_drv_enum_member_prints_its_name_and_counts_as_its_number():
    assert str(Colour.GREEN) == "GREEN"
    assert f"{Colour.GREEN}" == "GREEN" and "{}".format(Colour.RED) == "RED"
    # int's own formatting: an empty spec prints str(), a spec formats the number
    assert f"[{Colour.RED:>5}]" == "[    1]" and f"{Colour.GREEN:02d}" == "02"
    assert "%s" % Colour.RED == "RED"
    assert Colour.GREEN == 2 and int(Colour.GREEN) == 2 and Colour.GREEN + 1 == 3
    assert isinstance(Colour.RED, int) and Colour(2) is Colour.GREEN
    assert repr(Colour.RED) == "<Colour.RED: 1>"


@pytest.mark.parametrize(
    "text, member",
    [("RED", Colour.RED), ("red", Colour.RED), ("rEd", Colour.RED), ("vert", Colour.GREEN),
     ("Green", Colour.GREEN)],
)
def test_from_str_ignores_case_and_knows_aliases(text, member):
    assert Colour.fromStr(text) is member
    assert Colour._fromStr(text) is member


@pytest.mark.parametrize(
    "text, shown",
    [("", ""), (" RED", " RED"), ("RED ", "RED "), ("1", "1"), ("Blue", "Blue"), ("purple", "purple"),
     (None, "None"), (2, "2"), (b"red", "b'red'")],
)
def test_from_str_refuses_with_value_error(text, shown):
    with pytest.raises(ValueError) as info:
        Colour.fromStr(text)
    assert str(info.value) == f"Colour '{shown}' not defined"
    # The failed look-up stays visible as the implicit context.
    assert isinstance(info.value.__context__, (KeyError, AttributeError))
    assert info.value.__cause__ is None and not info.value.__suppress_context__


def test_from_str_message_names_the_class_without_its_outer_class():
    class Outer:
        class Mode(m.DrvEnum):
            OPERATE = 2

    assert Outer.Mode.__qualname__.endswith("Outer.Mode")
    with pytest.raises(ValueError, match=r"^Mode 'x' not defined$"):
        Outer.Mode.fromStr("x")


def test_from_str_goes_through_the_subclass_helper():
    class Level(m.DrvEnum):
        LOW = 0
        HIGH = 1

        @classmethod
        def _fromStr(cls, name):
            return cls.HIGH if name == "up" else super()._fromStr(name)

    assert Level.fromStr("up") is Level.HIGH
    assert Level.fromStr("low") is Level.LOW


def test_from_str_override_can_add_exact_aliases():
    class Version(m.DrvEnum):
        IOL_11 = 0x11

        @classmethod
        def fromStr(cls, name):
            return cls.IOL_11 if name == "1.1" else m.DrvEnum.fromStr.__func__(cls, name)

    assert Version.fromStr("1.1") is Version.IOL_11 and Version.fromStr("iol_11") is Version.IOL_11
    with pytest.raises(ValueError, match="Version '1.10' not defined"):
        Version.fromStr("1.10")


def test_drv_str_enum_prints_its_value_but_is_not_text():
    class Unit(m.DrvStrEnum):
        SECOND = "s"

    assert str(Unit.SECOND) == "s" and f"{Unit.SECOND}" == "s"
    assert Unit.SECOND != "s" and not isinstance(Unit.SECOND, str)
    assert not hasattr(Unit, "fromStr")


def test_plot_backend_members():
    p = m.PlotBackendEnum
    assert [(mm.name, mm.value) for mm in p] == [("AUTO", "auto"), ("TK", "Tk"), ("PySide6", "PySide6"),
                                                 ("QT6", "Qt6")]
    assert "PYSIDE6" not in p.__members__
    assert [str(mm) for mm in p] == ["auto", "Tk", "PySide6", "Qt6"]
    assert f"{p.QT6}" == "Qt6"
    assert p.AUTO != "auto" and not isinstance(p.TK, (int, str))

    class Bare(m.DrvStrEnum):
        A = "a"

    assert p.__doc__ == Bare.__doc__  # no docstring of its own


@pytest.mark.parametrize(
    "member, auto, tk, qt6, pyside6, qt",
    [("AUTO", True, False, False, False, False), ("TK", False, True, False, False, False),
     ("PySide6", False, False, False, True, True), ("QT6", False, False, True, False, True)],
)
def test_plot_backend_predicates(member, auto, tk, qt6, pyside6, qt):
    mm = m.PlotBackendEnum[member]
    got = (mm.isAuto(), mm.isTk(), mm.isQt6(), mm.isPySide6(), mm.isQt())
    assert got == (auto, tk, qt6, pyside6, qt)
    assert all(type(v) is bool for v in got)
