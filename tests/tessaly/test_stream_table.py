"""ProcessDataStreamTable: header names and types, time views, values, and the inherited table."""
import datetime

import prettytable
import pytest

from quorvel.base import Tessaly

RAW = ["time", "PD (bytes)"]
SIMPLE = ["time", "Temperature (IntegerT)"]
RECORD = ["time", "Flow (UIntegerT)", "Alarm (BooleanT)"]


@pytest.mark.parametrize(
    "header, names, types, is_dict, is_raw",
    [
        (RAW, ["PD"], ["bytes"], False, True),
        (SIMPLE, ["Temperature"], ["IntegerT"], False, False),
        (RECORD, ["Flow", "Alarm"], ["UIntegerT", "BooleanT"], True, False),
        (["time", "Count (bytes)", "Raw (bytes)"], ["Count", "Raw"], ["bytes", "bytes"], True, False),
        (["time", "Level (m) (Float32T)"], ["Level (m)"], ["Float32T"], False, False),
        (["time", "odd (a) b (c) tail"], ["odd (a) b"], ["c"], False, False),
        (["time", "empty ()"], ["empty"], [""], False, False),
    ],
)
def test_header_splitting(header, names, types, is_dict, is_raw):
    table = Tessaly.ProcessDataStreamTable(header)
    assert isinstance(table, prettytable.PrettyTable)
    assert (table.names, table.types, table.isDict, table.isRaw) == (names, types, is_dict, is_raw)
    assert table.headerNames == header


@pytest.mark.parametrize("bad", ["Temperature", "Temperature(IntegerT)", "Temp )(", "no type )"])
def test_header_that_cannot_be_split_is_refused(bad):
    with pytest.raises(Tessaly.VarnixException) as info:
        Tessaly.ProcessDataStreamTable(["time", bad])
    assert repr(bad) in str(info.value)


def test_views_are_the_stored_lists():
    table = Tessaly.ProcessDataStreamTable(RECORD)
    assert table.types is table.types is table._types
    assert table.names is table._names


def test_time_column_only_is_not_raw():
    table = Tessaly.ProcessDataStreamTable(["time"])
    assert (table.names, table.types, table.isDict, table.isRaw) == ([], [], False, False)


def test_empty_table():
    table = Tessaly.ProcessDataStreamTable(RAW)
    assert table.datetimes == table.times == table.timesStr == table.values == []
    assert len(table) == table.count == 0


STAMP = datetime.datetime(2025, 2, 3, 9, 5, 7, 120000)
STAMP_WHOLE = datetime.datetime(2025, 2, 3, 23, 59, 59)
TIME_OF_DAY = datetime.time(8, 0, 1, 5)


def test_time_views():
    table = Tessaly.ProcessDataStreamTable(RAW)
    for cell, pd in [(STAMP, b"\x01"), (STAMP_WHOLE, b"\x02"), ("12:00:00.5", b"\x03"), (TIME_OF_DAY, b"\x04")]:
        table.add_row([cell, pd])
    assert table.datetimes == [STAMP, STAMP_WHOLE, "12:00:00.5", TIME_OF_DAY]
    assert table.times == [datetime.time(9, 5, 7, 120000), datetime.time(23, 59, 59), "12:00:00.5", TIME_OF_DAY]
    assert table.timesStr == [
        "2025-02-03 09:05:07.120000", "2025-02-03 23:59:59", "12:00:00.5", "08:00:01.000005",
    ]
    assert table.values == [b"\x01", b"\x02", b"\x03", b"\x04"]
    assert len(table) == table.count == 4


def test_record_values_are_dicts_in_header_order():
    table = Tessaly.ProcessDataStreamTable(RECORD)
    table.add_row([STAMP, 12, False])
    table.add_row([STAMP_WHOLE, 13, True])
    assert table.values == [{"Flow": 12, "Alarm": False}, {"Flow": 13, "Alarm": True}]
    assert list(table.values[0]) == ["Flow", "Alarm"]


def test_record_values_with_a_shared_name_keep_the_later_cell():
    table = Tessaly.ProcessDataStreamTable(["time", "x (IntegerT)", "x (Float32T)"])
    table.add_row([STAMP, 1, 2.5])
    assert table.values == [{"x": 2.5}]


def test_single_item_record_gives_plain_values():
    table = Tessaly.ProcessDataStreamTable(SIMPLE)
    table.add_row([STAMP, -4])
    assert table.values == [-4]


def test_inherited_table_prints_its_rows():
    table = Tessaly.ProcessDataStreamTable(RECORD)
    table.add_row(["t0", 12, False])
    text = str(table)
    assert "Flow (UIntegerT)" in text and "|  t0  |" in text
    assert table.rows == [["t0", 12, False]]


def test_names_do_not_follow_later_field_name_changes():
    table = Tessaly.ProcessDataStreamTable(SIMPLE)
    table.field_names = ["when", "Other (bytes)"]
    assert table.headerNames == ["when", "Other (bytes)"]
    assert (table.names, table.types, table.isRaw) == (["Temperature"], ["IntegerT"], False)
