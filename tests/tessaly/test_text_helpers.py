"""Module functions on text and files: traceback text (from Python and from a C++ body), line search,
file hash and XML root namespace and schema."""
import hashlib
import sys
import threading
import xml.etree.ElementTree as ET

import _tessaly_probe as probe
import pytest

from quorvel.base import Tessaly as T

HEADER = "Traceback (most recent call last):\n"


def frames_named(text):
    """The function names of the 'File ..., line ..., in <name>' lines, in order."""
    return [line.rsplit(" in ", 1)[1] for line in text.splitlines() if line.startswith('  File "')]


def inner():
    raise ValueError("deep trouble")


def outer():
    inner()


# ---- Traceback text from Python


def test_inside_a_handler_the_text_is_the_full_traceback():
    try:
        outer()
    except ValueError as e:
        text = T.format_exception(e)
    assert text.startswith(HEADER)
    assert text.endswith("ValueError: deep trouble")
    names = frames_named(text)
    # the callers of this test, this test once, then the frames the exception passed
    assert names[-3:] == ["test_inside_a_handler_the_text_is_the_full_traceback", "outer", "inner"]
    assert names.count("test_inside_a_handler_the_text_is_the_full_traceback") == 1
    assert len(names) > 3


def test_the_argument_makes_no_difference_while_handling():
    try:
        outer()
    except ValueError as e:
        texts = {T.format_exception(e), T.format_exception(None), T.format_exception(KeyError("other"))}
    assert len(texts) == 1


def test_a_helper_called_from_the_handler_is_not_part_of_the_text():
    def report():
        return T.format_exception(None)

    try:
        outer()
    except ValueError:
        text = report()
    names = frames_named(text)
    assert "report" not in names
    assert names[-3:] == ["test_a_helper_called_from_the_handler_is_not_part_of_the_text", "outer", "inner"]


def test_same_text_as_the_interpreter_prints_for_the_frames_of_the_exception():
    import traceback

    try:
        outer()
    except ValueError:
        text = T.format_exception(None)
        own = "".join(traceback.format_exception(*sys.exc_info()))[:-1]
    # the interpreter's text starts at the handling frame; ours adds the frames above it
    assert text.endswith(own[len(HEADER):])


def caller_of_this_test():
    return sys._getframe(1).f_back.f_code.co_name


@pytest.mark.parametrize("argument", [None, KeyError("not handled")])
def test_without_exception_the_stack_above_the_caller_and_none(argument):
    text = T.format_exception(argument)
    assert text.startswith(HEADER)
    assert text.endswith("\nNoneType: None")
    assert "KeyError" not in text
    # the calling frame is left out, as the frame of a helper written in Python would be with it
    names = frames_named(text)
    assert "test_without_exception_the_stack_above_the_caller_and_none" not in names
    assert names[-1] == caller_of_this_test()


def test_each_thread_gets_its_own_exception():
    results = {}
    ready = threading.Barrier(2, timeout=5)

    def worker(name, exc):
        try:
            raise exc
        except Exception:
            ready.wait()
            results[name] = T.format_exception(None)

    threads = [threading.Thread(target=worker, args=(n, e)) for n, e in [("a", KeyError("ka")), ("b", OSError("ob"))]]
    for t in threads:
        t.start()
    for t in threads:
        t.join(5)
    assert results["a"].endswith("KeyError: 'ka'")
    assert results["b"].endswith("OSError: ob")


# ---- Traceback text from a C++ body


def test_from_a_cpp_body_the_text_covers_the_path_of_the_exception():
    text = probe.formatFailure(outer)
    assert text.startswith(HEADER)
    assert text.endswith("ValueError: deep trouble")
    names = frames_named(text)
    # the Python frame that called the C++ body, then the frames of the exception
    assert names[-3:] == ["test_from_a_cpp_body_the_text_covers_the_path_of_the_exception", "outer", "inner"]
    assert names.count("outer") == 1 and names.count("inner") == 1


def test_from_a_cpp_body_in_a_timer_thread():
    results = []

    def job():
        results.append(probe.formatFailure(outer))

    t = threading.Timer(0.0, job)
    t.start()
    t.join(5)
    assert frames_named(results[0])[-3:] == ["job", "outer", "inner"]
    assert results[0].endswith("ValueError: deep trouble")


def test_from_a_cpp_body_inside_a_python_handler_the_caught_exception_counts():
    try:
        raise KeyError("handled by Python")
    except KeyError:
        text = probe.formatFailure(outer)
        assert sys.exc_info()[0] is KeyError
    assert text.endswith("ValueError: deep trouble")
    assert frames_named(text)[-2:] == ["outer", "inner"]


def test_from_a_cpp_body_the_module_function_alone_sees_no_handled_exception():
    # a C++ catch does not make the exception the handled one; the argument is not read
    text = probe.formatFailureDirect(outer)
    assert text.startswith(HEADER)
    assert text.endswith("\nNoneType: None") and "deep trouble" not in text


def test_an_exception_passed_outside_a_handler_is_not_read():
    try:
        outer()
    except ValueError as e:
        caught = e
    text = T.format_exception(caught)
    assert text.endswith("\nNoneType: None")
    assert "outer" not in frames_named(text) and "deep trouble" not in text


# ---- Line search

PAGE = ["<tr>", "<td>Firmware Revision</td>", ">  1.2.3 </td>", "<td>Serial</td>"]


@pytest.mark.parametrize(
    "lines,args,value",
    [
        (PAGE, ("Firmware Revision", 1, ">", "</td>"), "1.2.3"),
        (["x", "Firmware Revision", "> 1.2", ".3 </td>", ""], ("Firmware Revision", 1, ">", "</td>"), "1.2.3"),
        # prefix only on the second line of the block: the lines after it are appended
        (["Name", "none here", "> a", "b <", "c <"], ("Name", 1, ">", "<"), "ab"),
        (["Name", "none", "[ a", "b", "c ]"], ("Name", 1, "[", "]"), "abc"),
        (["Name", "none", "none", "none", "[ a ]"], ("Name", 1, "[", "]"), None),
        (["no", "no", "no"], ("Name", 1, ">", "<"), None),
        (["Name", "no prefix", "none", "x"], ("Name", 1, "#", "<"), None),
        # the first block without a value, a later name line with one
        (["Name", "-", "-", "-", "Name", "= 7 ;", "-", "-"], ("Name", 1, "=", ";"), "7"),
        (PAGE, ("Firmware Revision", 1, ">", ""), ""),
        (["Name", "abc<"], ("Name", 1, "", "<"), "abc"),
        (["Name: 42 ;"], ("Name", 0, ":", ";"), "42"),
        # the suffix is searched for after the prefix only
        (["Name", "; a = b ;"], ("Name", 1, "=", ";"), "b"),
    ],
)
def test_find_line_data(lines, args, value):
    assert T.find_line_data(lines, *args) == value


def test_find_line_data_keywords_and_max_lines():
    lines = ["Name", "[ a", "b", "c ]", "-", "-", "-"]
    assert T.find_line_data(lines=lines, name="Name", addLines=1, prefix="[", suffix="]") == "abc"
    assert T.find_line_data(lines, "Name", 1, "[", "]", maxLines=2) is None
    assert T.find_line_data(lines, "Name", 1, "[", "]", 0) is None


def test_find_line_data_past_the_end_raises_index_error():
    with pytest.raises(IndexError):
        T.find_line_data(["a", "Name", "x"], "Name", 1, ">", "<")
    with pytest.raises(IndexError):
        T.find_line_data(["Name", "> 1"], "Name", 1, ">", "<")


def test_find_line_data_needs_text_lines():
    with pytest.raises(TypeError):
        T.find_line_data([b"Name", b"> 1 <"], "Name", 1, ">", "<")


# ---- File hash


@pytest.mark.parametrize("size", [0, 1, 2_621_440])
def test_filesha256_any_block_size_gives_the_same_digest(size, tmp_path):
    data = (bytes(i * 7 % 256 for i in range(256)) * (size // 256 + 1))[:size]
    path = tmp_path / "f.bin"
    path.write_bytes(data)
    digest = hashlib.sha256(data).digest()
    assert T.filesha256(path) == digest
    for block in (1 if size < 10 else 4096, 10_000_000, -1, None):
        assert T.filesha256(str(path), block) == digest


def test_filesha256_reads_in_blocks_of_the_given_size(tmp_path, monkeypatch):
    path = tmp_path / "f.bin"
    path.write_bytes(b"x" * 2_621_440)
    sizes = []

    class CountingHash:
        def __init__(self):
            self._h = hashlib.sha256()

        def update(self, data):
            sizes.append(len(data))
            self._h.update(data)

        def digest(self):
            return self._h.digest()

    monkeypatch.setattr(T, "hashlib", type("H", (), {"sha256": CountingHash}))
    T.filesha256(filename=path)
    assert sizes == [1_048_576, 1_048_576, 524_288]


def test_filesha256_block_size_zero_reads_nothing(tmp_path):
    path = tmp_path / "f.bin"
    path.write_bytes(b"content")
    assert T.filesha256(path, blockSize=0) == hashlib.sha256(b"").digest()


def test_filesha256_errors_and_closing(tmp_path, monkeypatch):
    with pytest.raises(FileNotFoundError):
        T.filesha256(tmp_path / "missing")
    with pytest.raises(IsADirectoryError):
        T.filesha256(tmp_path)
    path = tmp_path / "f.bin"
    path.write_bytes(b"abc")
    opened = []
    real_open = open

    def tracking_open(*args, **kwargs):
        opened.append(real_open(*args, **kwargs))
        return opened[-1]

    monkeypatch.setattr("builtins.open", tracking_open)
    T.filesha256(path)
    with pytest.raises(TypeError):
        T.filesha256(path, "bad size")
    assert len(opened) == 2 and all(f.closed for f in opened)


# ---- XML root

XSI = "http://www.w3.org/2001/XMLSchema-instance"


@pytest.mark.parametrize(
    "tag,ns",
    [
        ("{http://www.io-link.com/IODD/2010/10}IODevice", "{http://www.io-link.com/IODD/2010/10}"),
        ("IODevice", ""),
        ("{a}b}c", "{a}b}"),
        ("x{a}b", ""),
    ],
)
def test_get_root_namespace(tag, ns):
    assert T.getRootNamespace(ET.Element(tag)) == ns


def test_get_root_namespace_of_a_parsed_document():
    root = ET.fromstring(f'<r xmlns="urn:x" xmlns:xsi="{XSI}" xsi:schemaLocation="urn:x r.xsd"/>')
    assert T.getRootNamespace(element=root) == "{urn:x}"
    assert T.getRootSchema(element=root) == "{" + XSI + "}"


@pytest.mark.parametrize(
    "attrib,ns",
    [
        ({}, ""),
        ({"a": "1", "{urn:o}other": "2"}, ""),
        ({"schemaLocation": "x"}, ""),
        ({"{urn:a}schemaLocation": "x", "{urn:b}schemaLocation": "y"}, "{urn:a}"),
        ({"{urn:b}schemaLocation": "y", "{urn:a}schemaLocation": "x"}, "{urn:b}"),
        ({"{urn:a}schemaLocationX": "y"}, ""),
    ],
)
def test_get_root_schema(attrib, ns):
    assert T.getRootSchema(ET.Element("r", attrib)) == ns


def test_xml_errors_are_the_interpreters():
    with pytest.raises(AttributeError):
        T.getRootNamespace(object())
    with pytest.raises(TypeError):
        T.getRootNamespace(ET.Element(5))
    with pytest.raises(AttributeError):
        T.getRootSchema(object())
