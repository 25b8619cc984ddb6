"""The README's example runs end to end against the simulator."""
import pathlib

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "simulated_master.py"


def test_example_runs(pyrun, tmp_path):
    record = tmp_path / "stream.tsv"
    # The simulated master checks for events at the family's shortest period, so the event the example
    # waits for arrives after 0.1 s instead of the default 0.5 s.
    code = f"import sys, runpy; from quorvel.base import _Mirelo; " \
           f"_Mirelo.SimMasterDriver.getDefaultEventCheckPeriod = staticmethod(lambda: 0.1); " \
           f"sys.argv = ['example', '--stream-seconds', '0.15', '--record', {str(record)!r}]; " \
           f"runpy.run_path({str(EXAMPLE)!r}, run_name='__main__')"
    out = pyrun(code, timeout=120).stdout
    # The example prints a 28-column title, then the value.
    lines = {line[:28].strip(): line[28:].strip() for line in out.splitlines()}
    assert lines["discovered"].startswith("sim: ")
    assert lines["switch point after write"] == "300"
    assert lines["process data in"] == "['00100001', '00200001']"
    assert lines["event received"].startswith("Probe dirty (0x1800, WARNING, APPEARED)")
    assert lines["after download"] == "switch point 300"
    rows = record.read_text().splitlines()
    assert rows[0].split("\t")[0] == "time" and len(rows) > 5
    assert "receiveDuration" in out


def test_readme_usage_records_a_stream(pyrun, tmp_path):
    """The usage snippet of the README runs as written and its stream leaves rows in pd.tsv."""
    readme = (EXAMPLE.parent.parent / "README.md").read_text()
    snippet = readme.split("```python\n", 1)[1].split("```", 1)[0]
    code = f"import os; os.chdir({str(tmp_path)!r})\n" + snippet
    out = pyrun(code, timeout=120).stdout.splitlines()
    assert out[0] == "500"  # the demo sensor's switch point before the write
    rows = (tmp_path / "pd.tsv").read_text().splitlines()
    assert rows[0].split("\t")[0] == "time"
    assert len(rows) > 5 and all(row.split("\t")[0] for row in rows[1:])  # time-stamped samples
