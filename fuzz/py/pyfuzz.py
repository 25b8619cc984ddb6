"""Runs one Python-level harness: coverage-guided through atheris when it is installed, else a seeded
random-mutation loop over the seed corpus. Both stop at the first input whose outcome is not allowed
(an exception outside the harness's allowed classes, or a hang) and keep it as crash-<sha1> in the
output folder; the exit status is then non-zero.

    python3 fuzz/py/<harness>.py --seconds 10 --corpus build-fuzz/corpus/<name> --out build-fuzz/crashes
    python3 fuzz/py/<harness>.py --replay build-fuzz/crashes/<name>/crash-...
"""
import argparse
import hashlib
import os
import pathlib
import random
import signal
import sys
import time
import traceback

HANG_SECONDS = 10


class Hang(BaseException):
    """Raised by the alarm; not an Exception, so that no allowed class can take it for a refusal."""


class Choices:
    """Decisions taken from an input's bytes, for harnesses that build structured input; zeros once
    the bytes run out."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def byte(self):
        self.at += 1
        return self.data[self.at - 1] if self.at <= len(self.data) else 0

    def word(self):
        return self.byte() << 8 | self.byte()

    def pick(self, items):
        return items[self.byte() % len(items)]


def guarded(one_input, allowed):
    """The harness's oracle: the input may be taken or refused with an allowed class, nothing else."""

    def test(data):
        try:
            one_input(data)
        except allowed:
            pass

    return test


def _arguments(argv):
    p = argparse.ArgumentParser()
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--corpus", help="seed folder; new inputs are added to it (atheris)")
    p.add_argument("--out", default=".")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--no-atheris", action="store_true", help="use the random-mutation loop")
    p.add_argument("--replay", metavar="FILE", help="run one input and show what it raises")
    args = p.parse_args(argv)
    if not args.replay and not args.corpus:
        p.error("--corpus is needed to fuzz")
    return args


def _mutate(rng, data, pool):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        op = rng.randrange(6)
        at = rng.randint(0, len(data))
        if op == 0 and data:  # flip bits
            data[at % len(data)] ^= 1 << rng.randrange(8)
        elif op == 1:  # insert random bytes
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif op == 2 and data:  # delete a run
            del data[at:at + rng.randint(1, 16)]
        elif op == 3 and data:  # an interesting byte
            data[at % len(data)] = rng.choice((0, 1, 0x7F, 0x80, 0xFF, ord("-"), ord("9"), ord("<"), ord('"')))
        elif op == 4 and pool:  # splice a piece of another input
            other = rng.choice(pool)
            if other:
                start = rng.randrange(len(other))
                data[at:at] = other[start:start + rng.randint(1, 64)]
        elif op == 5 and data:  # repeat a run
            run = data[at:at + rng.randint(1, 32)]
            data[at:at] = run * rng.randint(1, 4)
    return bytes(data)


def _keep(out, data):
    out.mkdir(parents=True, exist_ok=True)
    path = out / ("crash-" + hashlib.sha1(data).hexdigest())
    path.write_bytes(data)
    return path


def _loop(test, args):
    """The fallback: mutations of the seeds (and of what they became) until the time is up."""
    rng = random.Random(args.seed)
    corpus = pathlib.Path(args.corpus)
    pool = [f.read_bytes() for f in sorted(corpus.iterdir()) if f.is_file()] if corpus.is_dir() else []
    pool = pool or [b""]
    out = pathlib.Path(args.out)

    def alarm(signum, frame):
        raise Hang("no answer within %d s" % HANG_SECONDS)

    signal.signal(signal.SIGALRM, alarm)
    runs, end = 0, time.monotonic() + args.seconds
    while time.monotonic() < end:
        data = _mutate(rng, rng.choice(pool), pool)
        signal.alarm(HANG_SECONDS)
        try:
            test(data)
        except BaseException as e:  # noqa: B902 - every escape is a finding
            signal.alarm(0)
            traceback.print_exc()
            print("finding: %s: %s -> %s" % (type(e).__name__, e, _keep(out, data)), file=sys.stderr)
            return 1
        signal.alarm(0)
        runs += 1
        if rng.random() < 0.01 and len(pool) < 4096:
            pool.append(data)
    print("Done %d runs in %d second(s), pool %d" % (runs, args.seconds, len(pool)), file=sys.stderr)
    return 0


def main(one_input, allowed, setup=None, instrument=()):
    """`setup` runs once before fuzzing (under atheris's import instrumentation: it imports what the
    harness reaches, `instrument` names extra modules to import instrumented)."""
    args = _arguments(sys.argv[1:])
    if args.replay:
        if setup:
            setup()
        guarded(one_input, allowed)(pathlib.Path(args.replay).read_bytes())
        print("no finding", file=sys.stderr)
        return 0
    try:
        if args.no_atheris:
            raise ImportError
        import atheris
    except ImportError:
        atheris = None
    if atheris is not None:
        with atheris.instrument_imports():
            for name in instrument:
                __import__(name)
        if setup:
            setup()
        pathlib.Path(args.out).mkdir(parents=True, exist_ok=True)
        libfuzzer = [sys.argv[0], "-max_total_time=%d" % max(1, int(args.seconds)), "-timeout=%d" % HANG_SECONDS,
                     "-rss_limit_mb=2048", "-print_final_stats=1", "-seed=%d" % args.seed,
                     "-artifact_prefix=%s%s" % (args.out, os.sep), args.corpus]
        atheris.Setup(libfuzzer, guarded(one_input, allowed))
        atheris.Fuzz()
        return 0
    if setup:
        setup()
    return _loop(guarded(one_input, allowed), args)
