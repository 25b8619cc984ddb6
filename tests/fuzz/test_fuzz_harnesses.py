"""The fuzzing set-up itself: the Python harnesses' fallback loop reports what it must (a wrong exception
class, a hang) and nothing else, and every harness is built, run and seeded."""
import argparse
import importlib.util
import pathlib
import re
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
FUZZ = ROOT / "fuzz"


def _load(path, name):
    where = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(where)
    where.loader.exec_module(module)
    return module


pyfuzz = _load(FUZZ / "py" / "pyfuzz.py", "pyfuzz")
seeds = _load(FUZZ / "seeds.py", "fuzz_seeds")


def loop(tmp_path, target, allowed, seconds=5.0):
    corpus = tmp_path / "corpus"
    corpus.mkdir(exist_ok=True)
    (corpus / "seed").write_bytes(b"abcd")
    args = argparse.Namespace(seconds=seconds, corpus=str(corpus), out=str(tmp_path / "out"), seed=3)
    return pyfuzz._loop(pyfuzz.guarded(target, allowed), args)


def long_input_fails(data):
    if len(data) > 6:
        raise KeyError("planted")


def test_an_exception_outside_the_allowed_classes_is_a_finding_and_its_input_kept(tmp_path):
    assert loop(tmp_path, long_input_fails, (ValueError,)) == 1
    kept = list((tmp_path / "out").iterdir())
    assert len(kept) == 1 and kept[0].name.startswith("crash-")
    with pytest.raises(KeyError, match="planted"):
        long_input_fails(kept[0].read_bytes())


def test_an_allowed_exception_is_no_finding(tmp_path):
    assert loop(tmp_path, long_input_fails, (KeyError,), seconds=0.1) == 0
    assert not (tmp_path / "out").exists()


def test_an_input_that_does_not_return_is_a_hang(tmp_path, monkeypatch):
    monkeypatch.setattr(pyfuzz, "HANG_SECONDS", 1)

    def stuck_on_long_input(data):
        if len(data) > 6:
            time.sleep(30)

    assert loop(tmp_path, stuck_on_long_input, (Exception,)) == 1
    assert len(list((tmp_path / "out").iterdir())) == 1


def _shell_list(name):
    text = (ROOT / "scripts" / "fuzz.sh").read_text()
    return re.search(r"^%s=\(([^)]*)\)" % name, text, re.M).group(1).split()


def test_every_cpp_harness_is_built_run_and_seeded_from_its_vector_tables():
    cmake = (FUZZ / "CMakeLists.txt").read_text()
    built = re.search(r"set\(QV_HARNESSES([^)]*)\)", cmake).group(1).split()
    assert built == _shell_list("CPP")
    for name in built:
        assert (FUZZ / f"{name}_fuzz.cpp").is_file(), name
        found = [v for table in seeds.TABLES[name] for v in seeds.vectors(seeds.CPP_TESTS / table)]
        assert found, f"{name}: its vector tables give no seeds"


def test_every_python_harness_is_run_and_seeded(tmp_path):
    harnesses = sorted(p.name[: -len("_fuzz.py")] for p in (FUZZ / "py").glob("*_fuzz.py"))
    assert harnesses == sorted(_shell_list("PYH"))
    seeds.iodd_corpus(tmp_path)
    seeds.rest_event_corpus(tmp_path)
    seeds.vivod_dispatch_corpus(tmp_path)
    for name in harnesses:
        assert any((tmp_path / name).iterdir()), name
