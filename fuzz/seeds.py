#!/usr/bin/env python3
"""Writes the seed corpus of every harness into a folder (default build-fuzz/corpus): the octets of the
codec's GoogleTest vector table, so the seeds follow the vectors, plus a few hand-made inputs where a
table has none. Kept out of the repository; run again any time."""
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
CPP_TESTS = ROOT / "tests" / "cpp"

# harness -> the vector tables its seeds come from
TABLES = {
    "rir_telegram": ["rir_telegram_test.cpp"],
    "rir_ip_telegram": ["rir_ip_telegram_test.cpp"],
    "rir_usb_frame": ["rir_usb_frame_test.cpp", "rir_telegram_test.cpp"],
    "ds_image": ["ds_image_test.cpp", "ds_content_test.cpp"],
    "rir_event": ["rir_event_test.cpp"],
    "turck_frame": ["turck_frame_test.cpp"],
    "iq2_telegram": ["iq2_telegram_test.cpp"],
    "vivod_frame": ["vivod_frame_test.cpp"],
    "ifm_frame": ["ifm_frame_test.cpp"],
    "iolink_page1": ["iolink_codings_test.cpp"],
    "ifm_push": ["ifm_push_test.cpp"],
}

_HEX_TEXT = re.compile(r'"([0-9A-Fa-f][0-9A-Fa-f ]*)"')
_BYTE_LIST = re.compile(r"\{\s*(0x[0-9A-Fa-f]{1,2}(?:\s*,\s*0x[0-9A-Fa-f]{1,2})+)\s*\}")


# Tables of a text protocol write their wires as C++ string expressions rather than octets.
TEXT_TABLES = {"ifm_push_test.cpp"}
_C_LITERAL = r'"(?:[^"\\]|\\.)*"'
_C_CONST = re.compile(r"const char (\w+)\[\] = ((?:\s*%s)+);" % _C_LITERAL)
_C_TERM = re.compile(r"\s*(?:(%s)|std::string\((\w+)\)|std::string\((\d+), '(.)'\))\s*" % _C_LITERAL)
_C_ESCAPE = re.compile(r"\\(x[0-9A-Fa-f]{2}|.)")
_C_SIMPLE = {"r": "\r", "n": "\n", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'"}


def _c_literal(quoted):
    return _C_ESCAPE.sub(lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x" else _C_SIMPLE[m.group(1)],
                         quoted[1:-1]).encode("latin-1")


def text_wires(text):
    """The value of every string expression ("a" "b" + std::string(kHead) + std::string(20, '1')) that
    holds a request line, named constants resolved."""
    names = {m.group(1): b"".join(_c_literal(q) for q in re.findall(_C_LITERAL, m.group(2)))
             for m in _C_CONST.finditer(text)}
    pos = 0
    while pos < len(text):
        parts, at = [], pos
        while True:
            m = _C_TERM.match(text, at)
            if m is None:
                break
            quoted, name, count, char = m.groups()
            parts.append(_c_literal(quoted) if quoted else names.get(name, b"") if name else char.encode() * int(count))
            at = m.end()
            if not text.startswith("+", at):
                if not (quoted and text.startswith('"', at)):
                    break
            else:
                at += 1
        value = b"".join(parts)
        if b"POST " in value or b"GET " in value:
            yield value
        pos = max(at, pos + 1)


def vectors(path):
    """Every octet string written in a table: hex text ("0B 00 02") and brace lists ({0x01, 0x02}); in
    a table of TEXT_TABLES, its wires."""
    text = path.read_text()
    if path.name in TEXT_TABLES:
        yield from text_wires(text)
        return
    for m in _HEX_TEXT.finditer(text):
        digits = m.group(1).replace(" ", "")
        if len(digits) >= 2 and len(digits) % 2 == 0:
            yield bytes.fromhex(digits)
    for m in _BYTE_LIST.finditer(text):
        yield bytes(int(v, 16) for v in m.group(1).split(","))


def ifm_frame(body):
    return b"\x01\x01" + b"1%09X" % len(body) + body


# Inputs the tables do not hold as octets. The harnesses take their settings (flags, codes) from the
# input's last bytes, so a vector is also written with a few such tails.
EXTRA = {
    "ifm_frame": [ifm_frame(b'{"code":"request","cid":7317,"adr":"/deviceinfo/serialnumber/getdata"}') + b"\x01",
                  ifm_frame(b"{}") + ifm_frame(b'{"cid":1,"code":200,"data":{"value":"ok"}}') + b"\x01",
                  b"\x01\x0110000000" + b"\x01"],
    "rir_usb_frame": [bytes.fromhex("05 00 02 0A 01 14 00 02 67 00") + bytes(15) + b"\x00\x40" * 4],
    "iolink_page1": [bytes.fromhex("00 17 0A 01 11 81 80 01 36 00 04 D2 00 00 00 00"),
                     bytes.fromhex("00 00 00 11 11 00 00 FF FF FF FF FF")],
}
TAILS = {
    "rir_telegram": [b"\x00\x00\x0a\x01", b"\x00\x01\x0a\x00", b"\x01\x02\x01"],
    "rir_usb_frame": [b"\x00\x40" * 8, b"\x00\x01" * 64],
    "turck_frame": [bytes(6), b"\x00\x00\x00\x00\x01\x01"],
    "iq2_telegram": [b"\x22\x01", b"\x27\x01", b"\x7f\x00"],
    "ifm_push": [b"", b"\x00\x03\x40\x00\xc0\x01"],  # default limits; small ones
}


def write(folder, inputs):
    folder.mkdir(parents=True, exist_ok=True)
    for i, data in enumerate(dict.fromkeys(inputs)):
        (folder / ("seed-%03d" % i)).write_bytes(data)


def cpp_corpus(out):
    for harness, tables in TABLES.items():
        found = [v for t in tables for v in vectors(CPP_TESTS / t)]
        tails = TAILS.get(harness, [b""])
        write(out / harness, [v + tail for v in found for tail in tails] + EXTRA.get(harness, []))


def iodd_corpus(out):
    """The demo description, and changes to it."""
    files = [ROOT / "package" / "quorvel" / "varnix" / "data" / "demo_sensor.xml"]
    # Odd first byte: the rest picks changes to the demo description (see py/iodd_fuzz.py).
    changes = [bytes([1]) + bytes(range(k, k + 40)) for k in range(0, 200, 20)]
    write(out / "iodd", [f.read_bytes() for f in files] + changes)


def rest_event_corpus(out):
    """Gateway event lists as the JSON REST integration sends them."""
    def record(time, severity, origin, mode, code, text="Port event"):
        return {"time": time, "severity": severity, "origin": origin,
                "message": {"code": code, "mode": mode, "text": text}}

    lists = [
        [record("2024-05-01T10:00:00", "NOTICE", {"portNumber": 2}, "APPEARS", 6144)],
        [record("P1DT2H", "WARNING", {"deviceAlias": "s1", "portNumber": 1}, "DISAPPEARS", 0x1801),
         record("10:00:00.5", "ERROR", {"masterNumber": 1}, "SINGLE_SHOT", 0x1000)],
        [record("3:10:00:00.25", "NOTICE", {"gateway": "gw"}, "APPEARS", 1),
         {"time": "2026-12-17T10:00:00.000Z", "severity": "WARNING", "origin": {"masterNumber": 1},
          "message": {"text": "IO-Link Master has restarted"}}],
        {"code": 302, "message": "not found"},
    ]
    # The first byte says how the rest is taken (see py/rest_event_fuzz.py): 0 JSON text, 1 records
    # built from the bytes, 3 an error answer built from them.
    built = [bytes([way]) + bytes(range(k, k + 24)) for way in (1, 3) for k in range(0, 120, 24)]
    write(out / "rest_event", [b"\0" + json.dumps(x).encode() for x in lists] + built)


def vivod_dispatch_corpus(out):
    """Waits (byte 0: what for, byte 1: the way in) meeting datagrams [sender][length][frame]."""
    reply = bytes.fromhex("21 00 00 00 00 00 00 0C") + b"Wi-Fi Master"
    isdu = bytes.fromhex("04 00 00 40 00 00 00 02 12 34")
    pd = bytes.fromhex("03 00 00 00 02 AA BB")
    event = bytes.fromhex("07 00 00 00 06 00 C0 18 00 01 00")
    short = bytes.fromhex("05 00 00 00 02 00 18")

    def script(stop, stream, *datagrams):
        return bytes([stop, stream]) + b"".join(bytes([sender, len(d)]) + d for sender, d in datagrams)

    write(out / "vivod_dispatch", [
        script(3, 0, (0, reply)),
        script(1, 0, (1, isdu), (0, event), (0, isdu)),
        script(0, 1, (2, pd), (0, short), (0, pd)),
        script(0, 0, (0, pd)),
        script(3, 0, (1, b"0"), (2, reply), (0, b"0"), (0, reply)),
        script(3, 2, (0, reply), (0, pd), (1, isdu), (0, reply)),
        script(0, 4, (0, event), (1, pd), (2, short), (0, b"0")),
    ])


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build-fuzz" / "corpus"
    cpp_corpus(out)
    iodd_corpus(out)
    rest_event_corpus(out)
    vivod_dispatch_corpus(out)


if __name__ == "__main__":
    main()
