"""Straightforward pure-Python versions of the library's plain-C++ codecs, the yardstick the codec
benchmark measures them against (and checks them with: both must give equal results)."""
import struct

# --------------------------------------------------------------------------- M-sequence capability

_PREOPERATE = (("TYPE_0", 1, 100), ("TYPE_1_2", 2, 100), ("TYPE_1_V", 8, 210), ("TYPE_1_V", 32, 550))
# On-request octets of the OPERATE codes a device without process data may announce.
_OPERATE_WITHOUT_PD = {0: 1, 1: 2, 6: 8, 7: 32}


def parseMseqCapability(mSeqCap, pdIn, pdOut):
    if pdIn == 0 and pdOut == 0:
        isduLen = _OPERATE_WITHOUT_PD.get((mSeqCap >> 1) & 7, 0)
        operate = {"type": {1: "TYPE_0", 2: "TYPE_1_2"}.get(isduLen), "IsduByteLength": isduLen}
    elif pdIn > 2 or pdOut > 2:
        operate = {"type": "TYPE_1_1/1_2", "IsduByteLength": 2}
    else:
        a = 1 if pdIn > 0 else 0
        b = 1 if pdOut > 0 else 0
        operate = {"type": "TYPE_2_%d" % (pdIn + (pdOut + 2 + a) * b), "IsduByteLength": 1}
    preType, preLen, recovery = _PREOPERATE[(mSeqCap >> 4) & 3]
    return {
        "IsduSupport": (mSeqCap & 1) > 0,
        "Operate": operate,
        "Preoperate": {"type": preType, "IsduByteLength": preLen, "MinRecoveryBitTime": recovery},
    }


# --------------------------------------------------------------------------- direct-parameter codings


def parsePdLength(pdLen, isPdIn=False):
    length = pdLen & 0x1F
    if (pdLen & 0x80) > 0:
        byteLen = length + 1
        bitLen = byteLen * 8
        text = "%d octets" % byteLen
    elif length > 0:
        byteLen = (length + 7) // 8
        bitLen = length
        text = "%d bits" % length
    else:
        byteLen = bitLen = 0
        text = "none"
    d = {"Type": text, "Byte Length": byteLen}
    if isPdIn:
        d["SIO Supported"] = (pdLen & 0x40) > 0
    return d, bitLen


def encodePdLength(pdLen, sio=False):
    if not pdLen:
        return 0
    octet = pdLen if pdLen <= 16 else 0x80 + (pdLen + 7) // 8 - 1
    return octet + 0x40 if sio else octet


def parseCycleTimeMs(cycleTime):
    if cycleTime == 0:
        return None, "none"
    m = cycleTime & 0x3F
    base = (cycleTime >> 6) & 3
    if base > 2:
        return -1, "invalid (%d)" % cycleTime
    ms = (0.1 * m, 6.4 + 0.4 * m, 32 + 1.6 * m)[base]
    return ms, "%.1fms" % ms


def parseCycleTime(cycleTime):
    return parseCycleTimeMs(cycleTime)[1]


def parseIolRev(val):
    return "%d.%d" % (val >> 4, val & 0x0F)


def parseDirectParameterPage(page, subIdx=0):
    if isinstance(page, str):
        page = [ord(c) for c in page]
    if subIdx != 0:
        x = page[0]
        if subIdx in (2, 3):
            return parseCycleTime(x)
        if subIdx == 4:
            return parseMseqCapability(x, 0, 0)
        if subIdx == 5:
            return parseIolRev(x)
        if subIdx in (6, 7):
            return parsePdLength(x, subIdx == 6)[0]
        return x
    pdIn, _ = parsePdLength(page[5], True)
    pdOut, _ = parsePdLength(page[6], False)
    ms, text = parseCycleTimeMs(page[1])
    d = {
        "Device ID": int.from_bytes(bytes(page[9:12]), "big"),
        "Vendor ID": int.from_bytes(bytes(page[7:9]), "big"),
        "IO-Link Version ID": parseIolRev(page[4]),
        "Master Cycle Time": text,
        "Min Cycle Time": parseCycleTime(page[2]),
        "Process Data Input Length": pdIn,
        "Process Data Output Length": pdOut,
        "Frame Capability": parseMseqCapability(page[3], pdIn["Byte Length"], pdOut["Byte Length"]),
    }
    return d, pdIn["Byte Length"], pdOut["Byte Length"], ms


# --------------------------------------------------------------------------- data-storage content block


class TooShort(Exception):
    pass


def decodeDS(dsbytes, endian):
    dsdata, indexList = {}, []
    i, datalen = 0, len(dsbytes)
    while i < datalen:
        index = int.from_bytes(dsbytes[i:i + 2], endian)
        if index == 0:
            break
        subidx, dlen = dsbytes[i + 2], dsbytes[i + 3]
        inext = i + 4 + dlen
        if inext > datalen:
            raise TooShort("Data storage too short: %d/%d Bytes" % (datalen - 3, inext))
        dsdata.setdefault(index, {})[subidx] = dsbytes[i + 4:inext]
        indexList.append((index, subidx))
        i = inext
    return indexList, dsdata


def encodeDS(indexList, dsdata, endian):
    out = b""
    for index, subidx in indexList:
        vardata = dsdata[index][subidx]
        out += struct.pack(endian, index) + struct.pack("B", subidx) + struct.pack("B", len(vardata)) + vardata
    return out
