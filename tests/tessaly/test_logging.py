"""Logger: levels, heads, the debug switch, the line format; ErrorHandler: texts, modes, the stack."""
import datetime as real_datetime
import types

import pytest

from quorvel.base import Tessaly as T

LEVELS = [
    ("deprecated", 0, "DEPRECATED: "),
    ("error", 1, "ERROR: "),
    ("warning", 2, "WARNING: "),
    ("info", 3, "INFO: "),
    ("rw", 4, "R/W: "),
    ("rwr", 5, "R/W Result: "),
    ("rwv", 5, "R/W Value: "),
    ("rwd", 6, "R/W Data: "),
    ("debug", 9, "DEBUG: "),
    ("debugExecute", 9, "DEBUG: calling "),
    ("debugPeriodic", 10, "DEBUG: "),
    ("debugSendRecv", 11, "DEBUG: "),
]


@pytest.fixture
def debug_switch():
    """Sets Logger._dev for the test and restores it afterwards."""
    saved = T.Logger._dev
    yield T.Logger.enableDbg
    T.Logger.enableDbg(saved)


@pytest.fixture
def clock(monkeypatch):
    """Fixes the logger's clock; returns a setter for the current time."""
    state = {"now": real_datetime.datetime(2024, 5, 6, 14, 7, 9, 532871)}
    fake_datetime = types.SimpleNamespace(datetime=types.SimpleNamespace(now=lambda: state["now"]))
    fake_time = types.SimpleNamespace(strftime=lambda fmt: state["now"].strftime(fmt))
    monkeypatch.setattr(T, "datetime", fake_datetime)
    monkeypatch.setattr(T, "time", fake_time)
    return lambda **kw: state.update(now=state["now"].replace(**kw))


def printed(capsys):
    return capsys.readouterr().out.splitlines()


# ---- Logger


@pytest.mark.parametrize("threshold", [-1, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11])
@pytest.mark.parametrize("debug_open", [False, True])
def test_level_matrix(threshold, debug_open, capsys, clock, debug_switch):
    debug_switch(T.Logger._debugAccessCode if debug_open else None)
    logger = T.Logger(threshold)
    for method, _, _ in LEVELS:
        getattr(logger, method)("m %s", method)
    expected = [
        f"[14:07:09.5] {head}m {method}"
        for method, level, head in LEVELS
        if level <= threshold and (level < 9 or debug_open)
    ]
    assert printed(capsys) == expected


def test_line_layout_prefix_and_decimals(capsys, clock):
    logger = T.Logger(4)
    logger.rw("reading index %s", 16)
    logger.setPrefix("A")
    logger.rw("reading index %s", 16)
    T.Logger(4, prefix="A").rw("reading index %s", 16)
    assert printed(capsys) == [
        "[14:07:09.5] R/W: reading index 16",
        "[14:07:09.5 A] R/W: reading index 16",
        "[14:07:09.5A] R/W: reading index 16",
    ]
    assert T.Logger(3).rw("reading index %s", 16) is None
    assert printed(capsys) == []


@pytest.mark.parametrize(
    "decimals,micro,shown",
    [
        (1, 532871, "14:07:09.5"),
        (3, 532871, "14:07:09.532"),
        (6, 532871, "14:07:09.532871"),
        (7, 532871, "14:07:09.5328710"),
        (1, 999999, "14:07:09.9"),
        (6, 999999, "14:07:09.999999"),
        (2, 5000, "14:07:09.00"),
        (3, 5000, "14:07:09.005"),
        (0, 999999, "14:07:09"),
    ],
)
def test_seconds_decimals_truncate(decimals, micro, shown, capsys, clock):
    clock(microsecond=micro)
    logger = T.Logger(3)
    logger.setSecondsDecimals(decimals)
    logger.info("x")
    assert printed(capsys) == [f"[{shown}] INFO: x"]


def test_decimals_settings_and_switching(capsys, clock):
    logger = T.Logger(3)
    assert (logger._printSecDecimals, logger._dateformat, logger._decimalsscale) == (1, "%.2d:%.2d:%.2d.%.1d", 100000)
    logger.setSecondsDecimals(0)
    assert (logger._dateformat, logger._decimalsscale) == ("%H:%M:%S", 100000)
    logger.info("a")
    logger.setSecondsDecimals(2)
    assert logger._decimalsscale == 10000
    logger.info("b")
    assert printed(capsys) == ["[14:07:09] INFO: a", "[14:07:09.53] INFO: b"]


def test_settings_after_construction():
    logger = T.Logger(5)
    assert (logger._logLevel, logger._printDate, logger._prefix) == (5, True, "")
    logger.setPrefix("dev")
    assert logger._prefix == " dev"


def test_without_time(capsys, clock):
    logger = T.Logger(3)
    logger._printDate = False
    logger.info("x")
    logger.setPrefix("P")
    logger.info("y")
    assert printed(capsys) == ["[] INFO: x", "[ P] INFO: y"]


def test_log_with_any_level_and_head(capsys, clock):
    logger = T.Logger(2)
    logger.log(2, "", "plain")
    logger.log(3, "", "hidden")
    assert printed(capsys) == ["[14:07:09.5] plain"]


@pytest.mark.parametrize(
    "msg,args,out",
    [
        ("100%%", (), "100%"),
        ("%s and %d", ("a", 5), "a and 5"),
        ("%r", (b"\x01",), "b'\\x01'"),
        ("tuple %s", ((1, 2),), "tuple (1, 2)"),
    ],
)
def test_message_is_formatted_with_the_percent_operator(msg, args, out, capsys, clock):
    T.Logger(3).info(msg, *args)
    assert printed(capsys) == [f"[14:07:09.5] INFO: {out}"]


@pytest.mark.parametrize(
    "msg,args,error",
    [
        ("100%", (), ValueError),
        ("50% done", (), TypeError),
        ("%s %s", (1,), TypeError),
        ("no conversion", (1,), TypeError),
        (5, (), TypeError),
    ],
)
def test_bad_formats_raise_only_when_printed(msg, args, error, capsys, clock):
    with pytest.raises(error):
        T.Logger(3).info(msg, *args)
    T.Logger(2).info(msg, *args)
    assert printed(capsys) == []


def test_bad_settings_fail_every_printed_line(clock):
    logger = T.Logger(3, prefix=7)
    with pytest.raises(TypeError):
        logger.info("x")
    logger = T.Logger(3)
    logger.setSecondsDecimals(-1)
    with pytest.raises(ValueError):
        logger.info("x")
    logger.debug("suppressed, so no failure")


@pytest.mark.parametrize("value", ["3", "DEBUG", None, 3j])
def test_a_threshold_that_is_no_number_is_kept_and_fails_every_level_test(value, capsys):
    logger = T.Logger(value)
    assert logger.logLevel is value
    for method in ("error", "debug"):
        with pytest.raises(TypeError):
            getattr(logger, method)("x")
    assert printed(capsys) == []


@pytest.mark.parametrize("threshold, shown", [(3.0, ["warning", "info"]), (2.5, ["warning"])])
def test_a_numeric_threshold_is_kept_as_given(threshold, shown, capsys, clock):
    logger = T.Logger(threshold)
    assert logger.logLevel is threshold
    for method in ("warning", "info", "rw"):
        getattr(logger, method)(method)
    assert printed(capsys) == [f"[14:07:09.5] {head}{m}" for m, _, head in LEVELS if m in shown]


@pytest.mark.parametrize("value", [3.0, "3", None])
def test_log_level_must_be_an_int(value):
    logger = T.Logger(2)
    with pytest.raises(TypeError, match="^logLevel must be integer$"):
        logger.logLevel = value
    assert logger.logLevel == 2


def test_log_level_accepts_bool():
    logger = T.Logger(2)
    logger.logLevel = True
    assert logger._logLevel is True and logger.logLevel is True


def test_debug_switch_is_process_wide_and_exact(capsys, clock, debug_switch):
    first, second = T.Logger(11), T.Logger(11)
    code = T.Logger._debugAccessCode
    assert code == bytes.fromhex("7e2d")
    for key, opens in [
        (None, False),
        (code.hex(), False),
        (code.decode("latin-1"), False),
        (b"\x7e", False),
        (code, True),
        (bytearray(code), True),
    ]:
        first.enableDbg(key)  # callable on an instance, acts on the class
        assert T.Logger._dev == key
        first.debug("a")
        second.debugSendRecv("b")
        assert len(printed(capsys)) == (2 if opens else 0), key
    T.Logger.enableDbg(None)
    first.debug("closed again")
    assert printed(capsys) == []


def test_debug_switch_only_on_the_logger_class(capsys, clock, debug_switch):
    class Sub(T.Logger):
        _dev = T.Logger._debugAccessCode

    debug_switch(None)
    sub = Sub(11)
    sub._dev = T.Logger._debugAccessCode
    sub.debug("x")
    assert printed(capsys) == []


def test_debug_access_code_is_a_class_setting(capsys, clock, debug_switch, monkeypatch):
    monkeypatch.setattr(T.Logger, "_debugAccessCode", b"\x01\x02")
    logger = T.Logger(9)
    debug_switch(bytes.fromhex("7e2d"))
    logger.debug("old code")
    debug_switch(b"\x01\x02")
    logger.debug("new code")
    assert printed(capsys) == ["[14:07:09.5] DEBUG: new code"]


def test_level_methods_dispatch_through_log(clock):
    seen = []

    class Collecting(T.Logger):
        def log(self, level, head, msg, *args):
            seen.append((level, head, msg, args))

    logger = Collecting(0)
    for method, _, _ in LEVELS:
        getattr(logger, method)("m", 1)
    assert seen == [(level, head, "m", (1,)) for _, level, head in LEVELS]
    logger.log = lambda *a: seen.append(a)
    logger.info("x")
    assert seen[-1] == (3, "INFO: ", "x")


def test_level_methods_take_keyword_messages(capsys, clock):
    logger = T.Logger(3)
    logger.info(msg="k")
    logger.debugExecute(methodCall="f()")
    assert printed(capsys) == ["[14:07:09.5] INFO: k"]


def test_recording_logger_fixture_collects_every_level(recording_logger):
    for method, _, _ in LEVELS:
        getattr(recording_logger, method)("via %s", method)
    assert [line.split("] ", 1)[1] for line in recording_logger.lines] == [
        f"{head}via {method}" for method, _, head in LEVELS
    ]


# ---- ErrorHandler


class CodedError(T.VarnixException):
    pass


def test_fresh_handler():
    h = T.ErrorHandler()
    assert (h.mode, h.getLastError(), h.getLastErrorCode(), h.getErrorList()) == ("raise", "", 0, [])
    assert h.logLevel == 0 and h.maxStackLength == 100 and h._mode == 1


def test_handlers_without_logger_share_one_logger_of_threshold_zero():
    a, b = T.ErrorHandler(), T.ErrorHandler(mode="lastError")
    assert a._logger is b._logger
    assert type(a._logger) is T.Logger and a._logger._logLevel == 0


def test_log_level_reaches_the_shared_default_logger():
    a, b = T.ErrorHandler(), T.ErrorHandler()
    try:
        a.logLevel = 4
        assert b.logLevel == 4
    finally:
        a.logLevel = 0


@pytest.mark.parametrize("mode", ["lasterror", "RAISE", "x", 1])
def test_constructor_refuses_unknown_modes(mode):
    with pytest.raises(Exception) as info:
        T.ErrorHandler(mode, T.Logger(0))
    assert type(info.value) is Exception
    assert str(info.value) == f"invalid mode: {mode}"


def test_mode_switch_and_invalid_mode_in_last_error_mode():
    h = T.ErrorHandler("lastError", T.Logger(0))
    assert h.mode == "lastError"
    h.mode = "bogus"
    assert h.mode == "lastError"
    assert (h.getLastError(), h.getLastErrorCode()) == ("invalid mode: bogus", -1)
    h.mode = ["unhashable"]
    assert h.getLastError().startswith("unhashable type")
    h.mode = "raise"
    assert h.mode == "raise"
    with pytest.raises(Exception, match="^invalid mode: bogus$"):
        h.mode = "bogus"
    assert h.mode == "raise"
    h._mode = 7
    assert h.mode is None


def test_invalid_log_level_by_mode(recording_logger):
    h = T.ErrorHandler("raise", recording_logger)
    with pytest.raises(TypeError, match="logLevel must be integer"):
        h.logLevel = "3"
    h.mode = "lastError"
    h.logLevel = 2.5
    assert h.logLevel == 11
    assert h.getLastError() == "logLevel must be integer"
    assert h.getErrorList() == ["logLevel must be integer", "logLevel must be integer"]


def coded(message, code):
    e = CodedError(message)
    e.code = code
    return e


TEXTS = [
    # error, errInfo, stacked text, last error, last code
    ("code and info", coded("Index not available", 32785), "idx 16", "Index not available (error code 32785) [idx 16]",
     "Index not available", 32785),
    ("code -1", CodedError("plain"), None, "plain", "plain", -1),
    ("no code attribute", T.VarnixException("no code", "7"), None, "no code", "no code", -1),
    ("request code", T.RequestException("404 Not Found", 404), None, "404 Not Found (error code 404)",
     "404 Not Found", 404),
    ("three args", ValueError("a", "b", "c"), "ignored", "a b c", "a b c", -1),
    ("no args", ValueError(), None, "", "", -1),
    ("trailing newline", RuntimeError("line\n"), None, "line", "line", -1),
    ("os error", OSError(2, "No such file"), None, "No such file (2)", "No such file", -1),
    ("pair", KeyError("k", "v"), None, "v (k)", "v", -1),
    ("syntax position", SyntaxError("bad", ("f.py", 3, 7, "x = (")), None,
     'bad: File "f.py", line 3, col 7: x = (', ("f.py", 3, 7, "x = ("), -1),
    ("no exception", 42, None, "DANGEROUS", "DANGEROUS", -1),
]


@pytest.mark.parametrize("error,info,text,last,code", [t[1:] for t in TEXTS], ids=[t[0] for t in TEXTS])
def test_error_texts(error, info, text, last, code, recording_logger):
    h = T.ErrorHandler("lastError", recording_logger)
    assert h.handleError(error, errInfo=info) is None
    assert h.getErrorList() == [text]
    assert h.getLastError() == last
    assert h.getLastErrorCode() == code
    assert recording_logger.lines[-1].endswith("] ERROR: " + text)


@pytest.mark.parametrize("mode,raises", [(None, True), (1, True), (True, True), (1.0, True), (0, False), (2, False),
                                         ("raise", False)])
def test_handle_error_modes(mode, raises):
    h = T.ErrorHandler("raise", T.Logger(0))
    err = T.DriverException("d")
    if raises:
        with pytest.raises(T.DriverException) as info:
            h.handleError(err, mode)
        assert info.value is err
    else:
        assert h.handleError(err, mode) is None
    assert h.getErrorList() == ["d"]


def test_last_error_mode_never_raises_by_default():
    h = T.ErrorHandler("lastError", T.Logger(0))
    h.handleError(T.DriverException("d"))
    assert h.getLastError() == "d"


def test_raise_mode_keeps_the_traceback():
    h = T.ErrorHandler(logger=T.Logger(0))

    def fail():
        raise ValueError("deep")

    try:
        fail()
    except ValueError as e:
        with pytest.raises(ValueError) as info:
            h.handleError(e)
    names = []
    tb = info.value.__traceback__
    while tb is not None:
        names.append(tb.tb_frame.f_code.co_name)
        tb = tb.tb_next
    assert names[-1] == "fail"


def test_non_exception_in_raise_mode_is_stacked_then_refused():
    h = T.ErrorHandler(logger=T.Logger(0))
    with pytest.raises(TypeError):
        h.handleError("not an exception")
    assert h.getErrorList() == ["DANGEROUS"]


@pytest.mark.parametrize("mode", [None, 0])
def test_percent_in_error_text_is_stacked_and_handled(mode, recording_logger):
    h = T.ErrorHandler("raise", recording_logger)
    err = T.DriverException("50% done %d %s")
    if mode is None:
        with pytest.raises(T.DriverException) as info:
            h.handleError(err, mode, "at 10%")
        assert info.value is err
    else:
        h.handleError(err, mode, "at 10%")
    assert h.getErrorList() == ["50% done %d %s [at 10%]"]
    assert recording_logger.lines[-1].endswith("] ERROR: 50% done %d %s [at 10%]")


class SpyLogger(T.Logger):
    """A real Logger that keeps the arguments of each error call."""

    def __init__(self, level):
        super().__init__(level)
        self.calls = []

    def error(self, *args):
        self.calls.append(args)
        return super().error(*args)


class PlainLogger:
    """A logger that does not use %: it keeps its messages as given."""

    logLevel = 1

    def __init__(self, level):
        self.calls = []

    def error(self, *args):
        self.calls.append(args)


@pytest.mark.parametrize(
    "logger, text, calls, line",
    [
        (SpyLogger, "plain", [("plain",)], "plain"),
        (SpyLogger, "100%%", [("100%%",)], "100%"),
        (SpyLogger, "5% %d of %s", [("5% %d of %s",), ("5%% %%d of %%s",)], "5% %d of %s"),
        (SpyLogger, "10% %z", [("10% %z",), ("10%% %%z",)], "10% %z"),
        (PlainLogger, "5% %d of %s", [("5% %d of %s",)], None),
    ],
    ids=["no percent", "formats", "too few arguments", "bad conversion", "logger without %"],
)
@pytest.mark.parametrize("level", [0, 11])
def test_the_text_reaches_the_logger_alone_and_again_escaped_only_when_that_failed(
    logger, text, calls, line, level, capsys, clock
):
    log = logger(level)
    h = T.ErrorHandler("raise", log)
    err = T.DriverException(text)
    with pytest.raises(T.DriverException) as info:
        h.handleError(err)
    assert info.value is err and h.getErrorList() == [text]
    if level == 0 and logger is SpyLogger:
        calls, line = [(text,)], None  # nothing is formatted below the threshold
    assert log.calls == calls
    out = capsys.readouterr().out
    assert (out.splitlines()[-1].endswith("ERROR: " + line)) if line else out == ""


class FailingLogger:
    logLevel = 1

    def __init__(self, error):
        self.failure = error
        self.calls = []

    def error(self, *args):
        self.calls.append(args)
        raise self.failure


@pytest.mark.parametrize(
    "failure, text, calls",
    [
        (TypeError("again"), "5% %d", 2),
        (ValueError("again"), "5% %z", 2),
        (TypeError("no %"), "plain", 1),
        (RuntimeError("down"), "5% %d", 1),
    ],
    ids=["second failure", "second failure of a bad conversion", "text without %", "other failure"],
)
def test_a_logger_failure_other_than_a_format_of_percent_propagates(failure, text, calls):
    log = FailingLogger(failure)
    h = T.ErrorHandler("lastError", log)
    with pytest.raises(type(failure)) as info:
        h.handleError(T.DriverException(text))
    assert info.value is failure and len(log.calls) == calls
    assert h.getErrorList() == [] and h.getLastErrorCode() == -1


def test_message_that_is_no_text_with_info_fails_before_stacking():
    h = T.ErrorHandler("lastError", T.Logger(0))
    with pytest.raises(TypeError):
        h.handleError(T.CommException(b"\x01"), errInfo="x")
    assert h.getErrorList() == [] and h.getLastErrorCode() == -1


def test_any_logger_with_an_error_method_serves():
    calls = []

    class Minimal:
        logLevel = 0

        def error(self, msg, *args):
            calls.append(msg % args)

    h = T.ErrorHandler("lastError", Minimal())
    h.handleError(T.DriverException("100% %s"))
    assert calls == ["100% %s"]


def test_stack_keeps_the_newest_100_then_follows_the_limit():
    h = T.ErrorHandler("lastError", T.Logger(0))
    for i in range(101):
        h.handleError(ValueError(f"e{i}"))
    stack = h.getErrorList()
    assert len(stack) == 100 and stack[0] == "e1" and stack[-1] == "e100"
    h.maxStackLength = 10
    h.handleError(ValueError("x"))
    assert len(stack) == 100 and stack[0] == "e2" and stack[-1] == "x"
    h.maxStackLength = 102
    for i in range(3):
        h.handleError(ValueError(f"y{i}"))
    assert len(stack) == 102 and stack[-1] == "y2"


def test_error_list_is_the_stack_itself_and_clear_keeps_it():
    h = T.ErrorHandler("lastError", T.Logger(0))
    h.handleError(coded("m", 5))
    stack = h.getErrorList()
    stack.append("added by caller")
    assert h.getErrorList() is stack and h._errorStack is stack
    h.clearLastError()
    assert (h.getLastError(), h.getLastErrorCode()) == ("", 0)
    assert h.getErrorList() == ["m (error code 5)", "added by caller"]


@pytest.mark.parametrize(
    "code,text", [(32785, "IO-Link error code 0x8011"), (17, "IO-Link error code 0x0011"),
                  (74565, "IO-Link error code 0x12345"), (0, "IO-Link error code 0x0000")]
)
def test_error_message_of_a_code(code, text):
    assert T.ErrorHandler.getErrorMsg(code) == text
    assert T.ErrorHandler().getErrorMsg(errCode=code) == text


@pytest.mark.parametrize("code", ["17", 1.5])
def test_error_message_needs_an_int(code):
    with pytest.raises(ValueError):
        T.ErrorHandler.getErrorMsg(code)
