"""Preparing the recording of a stream: column titles, plot names, the stream table and the
tab-separated recording file with its header row."""
import pytest

from quorvel.base import Tessaly
from stream_stubs import master, stream_counters  # noqa: F401


class Device:
    """A device object with a fixed process-data description; records what it is asked."""

    def __init__(self, info):
        self.info = info
        self.asked = []

    def getProcessDataSelection(self):
        self.asked.append("getProcessDataSelection")
        return "PD_X"

    def _getProcessDataInfoEx(self, selection, direction):
        self.asked.append(("_getProcessDataInfoEx", selection, direction))
        return self.info


RECORD2 = {"type": "RecordT", "name": "PD", "record": {"Temp": {"type": "IntegerT"}, "On": {"type": "BooleanT"}}}
RECORD1 = {"type": "RecordT", "name": "PD", "record": {"Temp": {"type": "IntegerT"}}}
PLAIN = {"type": "UIntegerT", "name": "Level"}


@pytest.mark.parametrize("info, header", [
    (None, ["time", "PD (bytes)"]),
    (RECORD2, ["time", "Temp (IntegerT)", "On (BooleanT)"]),
    (RECORD1, ["time", "Temp (IntegerT)"]),
    (PLAIN, ["time", "Level (UIntegerT)"]),
])
def test_columns_follow_the_process_data_description(master, info, header):
    device = Device(info) if info else None
    master._preparePdStream(None, device, "%H")
    table = master._pdTable
    assert type(table) is Tessaly.ProcessDataStreamTable and table.field_names == header
    assert master._pdTimeFormat == "%H" and master._pdFile is None and master._pdWriter is None
    if device:
        assert device.asked == ["getProcessDataSelection", ("_getProcessDataInfoEx", "PD_X", "in")]


def test_the_caller_object_describes_a_record(master, caller):
    caller.selectProcessData("PD_Full")
    master._preparePdStream(None, caller, "")
    assert master._pdTable.field_names == ["time", "Temperature (IntegerT)", "Status (UIntegerT)",
                                           "Switch (BooleanT)"]
    assert master._pdTable.isDict


def test_a_new_file_starts_with_the_header_row(master, tmp_path):
    path = tmp_path / "rec.tsv"
    master._preparePdStream(str(path), Device(RECORD2), "")
    assert master._pdFile.encoding == "utf-8" and not master._pdFile.closed
    master._pdFile.close()
    assert path.read_bytes() == b"time\tTemp (IntegerT)\tOn (BooleanT)\r\n"


@pytest.mark.parametrize("existed", [True, False])
def test_appending_keeps_the_content_and_writes_no_header(master, tmp_path, existed):
    path = tmp_path / "rec.tsv"
    if existed:
        path.write_bytes(b"earlier\r\n")
    master._preparePdStream(str(path), None, "", True)
    master._pdWriter.writerow(["t", "01 02"])
    master._pdFile.close()
    assert path.read_bytes() == (b"earlier\r\n" if existed else b"") + b"t\t01 02\r\n"


def test_writing_truncates_an_existing_file(master, tmp_path):
    path = tmp_path / "rec.tsv"
    path.write_text("old content\n")
    master._preparePdStream(str(path), None, "", False)
    master._pdFile.close()
    assert path.read_bytes() == b"time\tPD (bytes)\r\n"


def test_fields_with_separators_are_quoted(master, tmp_path):
    path = tmp_path / "rec.tsv"
    master._preparePdStream(path, None, "")
    master._pdWriter.writerow(["a\tb", 'say "hi"', "äö", None, 1.5])
    master._pdFile.close()
    assert path.read_bytes().split(b"\r\n")[1] == '"a\tb"\t"say ""hi"""\täö\t\t1.5'.encode()


def test_a_running_stream_is_refused_before_the_device_is_asked(master):
    device = Device(PLAIN)
    master._pdTimer = object()
    try:
        with pytest.raises(Tessaly.VarnixException) as info:
            master._preparePdStream("never.tsv", device, "")
    finally:
        master._pdTimer = None
    assert str(info.value) == "Process data streaming already running"
    assert device.asked == [] and master._pdTable is None


def test_a_device_without_process_data_in_is_refused(master):
    with pytest.raises(Tessaly.VarnixException) as info:
        master._preparePdStream(None, Device({}), "")
    assert str(info.value) == "No process data in definition available" and master._pdTable is None


def test_an_unopenable_file_leaves_the_new_table_and_the_old_file_fields(master, tmp_path):
    before = master._pdFile, master._pdWriter
    with pytest.raises(OSError):
        master._preparePdStream(str(tmp_path / "missing" / "rec.tsv"), None, "%S")
    assert master._pdTable.field_names == ["time", "PD (bytes)"]
    assert (master._pdFile, master._pdWriter) == before and master._pdTimeFormat == ""


def test_a_header_row_that_fails_closes_the_file(master, tmp_path, monkeypatch):
    import csv

    class FailingWriter:
        def writerow(self, row):
            raise OSError("disk full")

    opened = []
    real_open = open
    monkeypatch.setattr("builtins.open", lambda *a, **k: opened.append(real_open(*a, **k)) or opened[-1])
    monkeypatch.setattr(csv, "writer", lambda f, dialect: FailingWriter())
    with pytest.raises(OSError, match="disk full"):
        master._preparePdStream(str(tmp_path / "rec.tsv"), None, "")
    assert opened[0].closed and master._pdFile is None and master._pdWriter is None


@pytest.mark.parametrize("info, x, y", [
    (RECORD2, "time", "value"), (RECORD2, "seconds", "index"), (RECORD2, "minutes", "Temp"),
    (RECORD2, "On", "Temp"), (RECORD2, "index", "On"), (RECORD2, None, "value"), (RECORD2, [1, 2, 3], "On"),
    (None, "value", "value"), (PLAIN, (0.5, 1.5), "index"),
])
def test_accepted_plot_names(master, info, x, y):
    master._preparePdStream(None, Device(info) if info else None, "", False, [["line", x, y]])
    assert master._pdTable is not None


@pytest.mark.parametrize("info, x, y, message", [
    (RECORD2, "time", "seconds", "Invalid y-data name: 'seconds'"),
    (RECORD2, "Level", "value", "Invalid x-data name: 'Level'"),
    (RECORD1, "index", "Temp", "Invalid y-data name: 'Temp'"),   # a one-item record plots its value only
    (PLAIN, "index", "Level", "Invalid y-data name: 'Level'"),
    (None, 5, "value", "Invalid x-data name: '5'"),
])
def test_refused_plot_names(master, info, x, y, message):
    with pytest.raises(ValueError) as info_:
        master._preparePdStream(None, Device(info) if info else None, "", False, [["l", "index", "value"], ["l", x, y]])
    assert str(info_.value) == message and master._pdTable is None


def test_a_plot_entry_without_a_y_name_is_refused(master):
    with pytest.raises(ValueError, match="not enough values to unpack"):
        master._preparePdStream(None, None, "", False, [["line", "index"]])
    assert master._pdTable is None
