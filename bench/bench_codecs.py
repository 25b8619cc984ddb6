"""The plain-C++ codecs against their pure-Python references (bench/reference.py), side by side.

Before timing, every codec must give the reference's result, compared by repr (types, key order and
float digits included), on every benchmark input; a difference fails the run.
"""
import random

from harness import Unavailable, row, sideBySide

import reference

GROUP = "codecs"


def _pages():
    """Pages 1 that take each branch of the decoder: cycle-time bases, none and invalid cycle times,
    bit and octet process-data lengths with and without SIO, both capability branches."""
    base = [0x00, 0x1E, 0x0A, 0x2B, 0x11, 0xC3, 0x82, 0x00, 0x2A, 0x00, 0x01, 0x02, 0, 0, 0, 0]
    variants = [
        {},
        {1: 0x00},
        {1: 0xC0, 2: 0xFF},
        {1: 0x7F, 2: 0xBF},
        {5: 0x00, 6: 0x00, 3: 0x0D},
        {5: 0x50, 6: 0x08, 3: 0x31},
        {5: 0x01, 6: 0x10, 3: 0x20},
        {5: 0x9F, 6: 0x80, 7: 0xFF, 8: 0xFF, 9: 0xFF, 10: 0xFF, 11: 0xFF},
    ]
    pages = []
    for v in variants:
        page = list(base)
        for pos, octet in v.items():
            page[pos] = octet
        pages.append(bytes(page))
    return pages


def _dsBlock(entries=24, seed=7):
    """A content block of `entries` parameters of 0 to 32 octets, fixed by `seed`."""
    rnd = random.Random(seed)
    indexList, dsdata = [], {}
    for n in range(entries):
        index, subIdx = 0x40 + n // 3, n % 3
        data = bytes(rnd.randrange(256) for _ in range(rnd.randrange(33)))
        indexList.append((index, subIdx))
        dsdata.setdefault(index, {})[subIdx] = data
    return indexList, dsdata


def _framework():
    try:
        from quorvel.base import _CorvaneBase
    except ImportError as e:
        raise Unavailable("framework module not built: %s" % e)
    return _CorvaneBase.Corvane, _CorvaneBase.IoddMasterDriver


def _check(label, inputs, lib, ref):
    for args in inputs:
        got, want = repr(lib(*args)), repr(ref(*args))
        if got != want:
            raise AssertionError("%s%r: library %s, reference %s" % (label, args, got, want))


def _pairs():
    """(label, inputs as argument tuples, library function, reference function) per codec."""
    Corvane, Master = _framework()
    pages = [(p,) for p in _pages()]
    indexList, dsdata = _dsBlock()
    big = reference.encodeDS(indexList, dsdata, ">H")
    little = reference.encodeDS(indexList, dsdata, "<H")
    return [
        ("page-1 decode", pages, Corvane.parseDirectParameterPage, reference.parseDirectParameterPage),
        ("DS decode", [(big, "big"), (little, "little")], Master._decodeDS, reference.decodeDS),
        ("DS encode", [(indexList, dsdata, ">H"), (indexList, dsdata, "<H")], Master._encodeDS, reference.encodeDS),
        ("PD-length encode", [(b, s) for b in (0, 1, 8, 16, 17, 24, 32, 100, 256) for s in (False, True)],
         Corvane.encodePdLength, reference.encodePdLength),
        ("PD-length decode", [(o, p) for o in (0x00, 0x01, 0x10, 0x30, 0x40, 0x80, 0x9F, 0xC3) for p in (False, True)],
         Corvane.parsePdLength, reference.parsePdLength),
        ("cycle-time decode", [(o,) for o in range(256)], Corvane.parseCycleTimeMs, reference.parseCycleTimeMs),
    ]


def run(cfg):
    rows = []
    for label, inputs, lib, ref in _pairs():
        _check(label, inputs, lib, ref)
        stmt = "for a in inputs: f(*a)"
        times, ratios = sideBySide(
            {"reference": (stmt, {"f": ref, "inputs": inputs}), "library": (stmt, {"f": lib, "inputs": inputs})},
            cfg,
            baseline="reference",
        )
        perCall = {k: [t / len(inputs) for t in v] for k, v in times.items()}
        rows.append(row(GROUP, label + ", Python reference", "s/call", perCall["reference"]))
        rows.append(row(GROUP, label + ", library", "s/call", perCall["library"], "Python reference",
                        ratios["library"], inputs=len(inputs), agree=True))
    return rows
