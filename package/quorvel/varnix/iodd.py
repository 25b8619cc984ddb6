"""Device description read from an IODD file (IODD 1.0.1 and 1.1): identity, variables with their data
types, process data, events, error types, features and the communication profile."""
import copy
import os
import xml.etree.ElementTree as ET

from quorvel.base import Tessaly
from quorvel.varnix import codec, errors, stddefs

NAMESPACES = ("http://www.io-link.com/IODD/2010/10", "http://www.io-link.com/IODD/2009/11")
_XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
_XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
_RW = ("ro", "wo", "rw")

# What IO-Link allows: a description beyond these is refused at load, not at the first access.
MAX_INDEX = 0xFFFF
MAX_SUBINDEX = 0xFF
MAX_ISDU_BITS = 8 * 232  # ISDU data of one index
MAX_PD_BITS = 8 * 32
MAX_INTEGER_BITS = 64
MAX_DS_OCTETS = 2048  # data-storage content: index (2), sub-index, length, then the data of each entry
MAX_MIN_CYCLE_US = 132800.0  # the longest cycle time that page 1 can code
_COMPLEX = ("RecordT", "ArrayT")


def _local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def _children(elem, name):
    return [c for c in elem if _local(c.tag) == name]


def _child(elem, name):
    for c in elem:
        if _local(c.tag) == name:
            return c
    return None


def _path(elem, *names):
    for name in names:
        if elem is None:
            return None
        elem = _child(elem, name)
    return elem


def _shown(text):
    """An attribute text as a message shows it: a few characters, not a whole malformed file."""
    return repr(text if len(text) <= 24 else text[:21] + "...")


def _bool(text, default=False):
    return default if text is None else text.strip().lower() in ("true", "1")


def uniqueNames(items):
    """Record items keyed by name; names that occur more than once get "_<sub-index>" appended."""
    counts = {}
    for item in items:
        counts[item["name"]] = counts.get(item["name"], 0) + 1
    out = {}
    for item in items:
        if counts[item["name"]] > 1:
            item["name"] = "%s_%d" % (item["name"], item["subIdx"])
        out[item["name"]] = item
    return out


def finishType(dt):
    """Completes a data type built by the parser or the standard table: bit lengths, record dict, array."""
    t = dt["type"]
    if t == "RecordT":
        items = sorted(dt.pop("items"), key=lambda i: i["subIdx"])
        for item in items:
            finishType(item)
        dt["record"] = uniqueNames(items)
        dt.setdefault("subIdxSupport", True)
    elif t == "ArrayT":
        elem = finishType(dt.pop("element"))
        elem["count"] = dt.pop("count")
        dt["array"] = elem
        dt["bitLen"] = elem["count"] * elem["bitLen"]
        dt.setdefault("subIdxSupport", True)
    else:
        dt.setdefault("subIdxSupport", False)
        if t in ("StringT", "OctetStringT"):
            dt["bitLen"] = 8 * dt["fixedLength"]
        elif t == "BooleanT":
            dt["bitLen"] = 1
        elif t == "Float32T":
            dt["bitLen"] = 32
        elif t in ("TimeT", "TimeSpanT"):
            dt["bitLen"] = 64
    return dt


class DeviceDescription:
    """The parsed IODD of one device; `fileName` None gives the description of a device without IODD."""

    def __init__(self, fileName=None):
        self.fileName = fileName
        self.texts = {}
        self.identity = {}
        self.variants = {}
        self.revision = 1.1
        self.features = {"blockParameter": False, "dataStorage": False, "profiles": [], "accessLocks": {}}
        self.variables = {}
        self.processData = []
        self.events = {}
        self.errorTypes = dict(stddefs.ERROR_TYPES)
        self.comm = {}
        self.msequencecap = 0
        self.dsIndexes = []
        self.dsListIndexes = []
        if fileName is not None:
            self._load(fileName)

    # ------------------------------------------------------------ loading

    def _fail(self, what):
        return errors.invalidIodd(os.path.basename(str(self.fileName)), what)

    def _load(self, fileName):
        try:
            with open(fileName, "rb") as f:
                raw = f.read()
        except OSError as e:
            raise self._fail("cannot read: %s" % e.strerror) from None
        try:
            # expat refuses an entity expansion out of proportion to the file, and nothing is fetched
            root = ET.fromstring(raw)
        except ET.ParseError as e:
            raise self._fail("malformed XML: %s" % e) from None
        except (LookupError, ValueError) as e:
            # The declaration names an encoding the parser does not know or cannot read.
            raise self._fail("unreadable XML encoding: %s" % e) from None
        ns = root.tag[1:].split("}")[0] if root.tag.startswith("{") else ""
        if _local(root.tag) != "IODevice" or ns not in NAMESPACES:
            raise self._fail("not an IODevice of a known IODD namespace")
        try:
            self._parse(root)
        except Tessaly.InvalidIoddException:
            raise
        except Tessaly.VarnixException as e:
            raise self._fail("invalid value: %s" % e) from None
        except (KeyError, ValueError, TypeError, OverflowError) as e:
            raise self._fail("incomplete or inconsistent description (%s: %s)" % (type(e).__name__, e)) from None

    def _whole(self, elem, attr, lo, hi, default=None):
        """The whole-number attribute `attr` of `elem`, refused outside lo..hi."""
        text = elem.get(attr)
        where = " ".join(filter(None, (_local(elem.tag), elem.get("id"))))
        if text is None:
            if default is not None:
                return default
            raise self._fail("%s has no %s" % (where, attr))
        try:
            value = int(text.strip())
        except ValueError:
            raise self._fail("%s %s of %s is not a whole number" % (attr, _shown(text), where)) from None
        if not lo <= value <= hi:
            raise self._fail("%s %s of %s is outside %d..%d" % (attr, _shown(text), where, lo, hi))
        return value

    def _need(self, elem, path):
        found = _path(elem, *path.split("/"))
        if found is None:
            raise self._fail("missing %s" % path)
        return found

    def _parse(self, root):
        self._readTexts(root)
        body = self._need(root, "ProfileBody")
        self._readIdentity(self._need(body, "DeviceIdentity"))
        func = self._need(body, "DeviceFunction")
        self._readFeatures(_child(func, "Features"))
        self._datatypes = {dt.get("id"): dt for dt in _children(_child(func, "DatatypeCollection") or [], "Datatype")}
        self._readVariables(self._need(func, "VariableCollection"))
        self._addImpliedCommands()
        self._readProcessData(_child(func, "ProcessDataCollection"))
        self._readErrorTypes(_child(func, "ErrorTypeCollection"))
        self._readEvents(_child(func, "EventCollection"))
        self._readComm(root, _path(root, "ProfileHeader", "ProfileRevision"))
        self._buildDataStorage()

    def _readTexts(self, root):
        lang = self._need(root, "ExternalTextCollection/PrimaryLanguage")
        self.texts = {t.get("id"): t.get("value", "") for t in _children(lang, "Text")}

    def _text(self, elem, name=None):
        """The text that a Name/Description child (or `elem` itself) refers to, "" when none."""
        ref = elem if name is None else _child(elem, name)
        if ref is None:
            return ""
        textId = ref.get("textId")
        if textId not in self.texts:
            raise self._fail("text %r not in the text collection" % textId)
        return self.texts[textId]

    def _readIdentity(self, ident):
        self.identity = {
            "vendorId": self._whole(ident, "vendorId", 0, 0xFFFF),
            "deviceId": self._whole(ident, "deviceId", 0, 0xFFFFFF),
            "vendorName": ident.get("vendorName", ""),
            "vendorText": self._text(ident, "VendorText"),
            "deviceName": self._text(ident, "DeviceName"),
            "deviceFamily": self._text(ident, "DeviceFamily"),
        }
        for v in _children(_child(ident, "DeviceVariantCollection") or [], "DeviceVariant"):
            pid = v.get("productId")
            self.variants[pid] = {
                "productId": pid,
                "name": self._text(v, "Name"),
                "description": self._text(v, "Description"),
                "deviceSymbol": v.get("deviceSymbol"),
            }

    def _readFeatures(self, feat):
        if feat is None:
            return
        locks = _child(feat, "SupportedAccessLocks")
        self.features = {
            "blockParameter": _bool(feat.get("blockParameter")),
            "dataStorage": _bool(feat.get("dataStorage")),
            "profiles": self._profiles(feat.get("profileCharacteristic") or ""),
            "accessLocks": {k: _bool(v) for k, v in (locks.attrib.items() if locks is not None else [])},
        }

    def _profiles(self, text):
        profiles = []
        for p in text.split():
            if not p.isdigit() or int(p) > 0xFFFF:
                raise self._fail("profile characteristic %s is not a profile identifier" % _shown(p))
            profiles.append(int(p))
        return profiles

    # ------------------------------------------------------------ data types

    def _type(self, elem, inner=False):
        """The data type that `elem` holds (Datatype, SimpleDatatype or DatatypeRef child); `inner`: an
        element of a record or array."""
        for c in elem:
            tag = _local(c.tag)
            if tag == "DatatypeRef":
                ref = c.get("datatypeId")
                if ref not in self._datatypes:
                    raise self._fail("unknown datatype %r" % ref)
                return self._datatype(self._datatypes[ref], inner)
            if tag in ("Datatype", "SimpleDatatype"):
                return self._datatype(c, inner)
        raise self._fail("no datatype in %s %s" % (_local(elem.tag), elem.get("id") or elem.get("subindex") or ""))

    def _datatype(self, dt, inner=False):
        t = dt.get(_XSI_TYPE)
        t = t.split(":")[-1] if t else None
        if inner and t in _COMPLEX:
            # IO-Link records and arrays hold simple types only; refusing here also ends any chain of
            # types that refer to themselves or nest without end
            label = " ".join(filter(None, (t, dt.get("id"))))
            raise self._fail("%s inside a record or array: only simple types may be elements" % label)
        if t in ("UIntegerT", "IntegerT"):
            out = {"type": t, "bitLen": self._whole(dt, "bitLength", 1, MAX_INTEGER_BITS)}
        elif t in ("StringT", "OctetStringT"):
            out = {"type": t, "fixedLength": self._whole(dt, "fixedLength", 1, MAX_ISDU_BITS // 8)}
            if t == "StringT":
                out["encoding"] = dt.get("encoding", "UTF-8")
        elif t in ("BooleanT", "Float32T", "TimeT", "TimeSpanT"):
            out = {"type": t}
        elif t == "RecordT":
            bitLen = self._whole(dt, "bitLength", 1, MAX_ISDU_BITS)
            out = {
                "type": t,
                "bitLen": bitLen,
                "subIdxSupport": _bool(dt.get("subindexAccessSupported"), True),
                "items": self._recordItems(dt, bitLen),
            }
        elif t == "ArrayT":
            out = {
                "type": t,
                "count": self._whole(dt, "count", 1, MAX_SUBINDEX),
                "subIdxSupport": _bool(dt.get("subindexAccessSupported"), True),
                "element": self._type(dt, inner=True),
            }
        else:
            raise self._fail("unsupported datatype %r" % t)
        finishType(out)
        if out["bitLen"] > MAX_ISDU_BITS:
            octets = MAX_ISDU_BITS // 8
            raise self._fail("%s of %d bits is longer than the %d octets of an index" % (t, out["bitLen"], octets))
        self._readValues(out, dt)
        return out

    def _readValues(self, out, dt):
        singles, ranges = {}, []
        for c in dt:
            tag = _local(c.tag)
            if tag == "SingleValue":
                singles[codec.parseText(out, c.get("value"))] = self._text(c, "Name")
            elif tag == "ValueRange":
                lo, hi = codec.parseText(out, c.get("lowerValue")), codec.parseText(out, c.get("upperValue"))
                ranges.append((lo, hi, self._text(c, "Name") or None))
        if singles:
            out["singleValues"] = singles
        if ranges:
            out["valueRanges"] = ranges

    def _recordItems(self, dt, bitLen):
        items = [self._recordItem(i, bitLen) for i in _children(dt, "RecordItem")]
        seen = set()
        for item in items:
            if item["subIdx"] in seen:
                raise self._fail("record %s has sub-index %d twice" % (dt.get("id") or "", item["subIdx"]))
            seen.add(item["subIdx"])
        return items

    def _recordItem(self, elem, recordBits):
        item = self._type(elem, inner=True)
        subIdx = self._whole(elem, "subindex", 1, MAX_SUBINDEX)
        if item["bitLen"] > recordBits:
            raise self._fail("record item %d has %d bits, its record %d" % (subIdx, item["bitLen"], recordBits))
        bitOffs = self._whole(elem, "bitOffset", 0, recordBits - item["bitLen"])
        item.update(name=self._text(elem, "Name"), subIdx=subIdx, bitOffs=bitOffs)
        item["description"] = self._text(elem, "Description")
        item["default"] = None
        if elem.get("accessRightRestriction"):
            item["rw"] = elem.get("accessRightRestriction")
        return item

    # ------------------------------------------------------------ variables

    def _readVariables(self, coll):
        for elem in coll:
            tag = _local(elem.tag)
            if tag == "StdVariableRef":
                var = self._stdVariable(elem)
            elif tag == "Variable":
                var = self._variable(elem)
            else:
                continue
            if var["index"] in self.variables:
                raise self._fail("index %d defined twice" % var["index"])
            self.variables[var["index"]] = var

    def _addImpliedCommands(self):
        """Block parameterization and data storage bring their system commands with them."""
        cmd = self.variables.get(2)
        if cmd is None:
            return
        implied = dict(stddefs.BLOCK_PARAMETER_COMMANDS) if self.features["blockParameter"] else {}
        if self.features["dataStorage"]:
            implied[5] = stddefs.BLOCK_PARAMETER_COMMANDS[5]
        singles = cmd.setdefault("singleValues", {})
        for value, name in implied.items():
            singles.setdefault(value, name)
        cmd["valueRanges"] = [r for r in cmd.get("valueRanges", []) if r[2] != "Reserved"]

    def _variable(self, elem):
        rw = elem.get("accessRights")
        if rw not in _RW:
            raise self._fail("variable %s has invalid access rights %r" % (elem.get("id"), rw))
        var = self._type(elem)
        var.update(
            id=elem.get("id"),
            index=self._whole(elem, "index", 0, MAX_INDEX),
            rw=rw,
            name=self._text(elem, "Name"),
            description=self._text(elem, "Description"),
        )
        self._varAttributes(var, elem)
        return var

    def _varAttributes(self, var, elem):
        var["dynamic"] = _bool(elem.get("dynamic"), var.get("dynamic", False))
        var["excludedFromDataStorage"] = _bool(elem.get("excludedFromDataStorage"), var.get("excludedFromDataStorage", False))
        if elem.get("defaultValue") is not None:
            var["default"] = self._default(var, elem.get("defaultValue"))
        var.setdefault("default", None)
        for info in _children(elem, "RecordItemInfo") + _children(elem, "StdRecordItemRef"):
            item = codec.itemBySubIdx(var, self._whole(info, "subindex", 0, MAX_SUBINDEX))
            if item is None:
                raise self._fail("record item %s of %s not defined" % (info.get("subindex"), var["id"]))
            if info.get("defaultValue") is not None:
                item["default"] = codec.parseText(item, info.get("defaultValue"))

    def _default(self, var, text):
        if var["type"] == "ArrayT":
            elem = var["array"]
            parts = [p for p in text.split(",")] if elem["type"] not in ("OctetStringT", "StringT") else [text]
            values = [codec.parseText(elem, p) for p in parts]
            return values if len(values) == elem["count"] else values[:1] * elem["count"]
        if var["type"] == "RecordT":
            raise self._fail("record %s has a default value of its own" % var["id"])
        return codec.parseText(var, text)

    def _stdVariable(self, elem):
        std = stddefs.VARIABLES.get(elem.get("id"))
        if std is None:
            raise self._fail("unknown standard variable %r" % elem.get("id"))
        var = stdVariable(elem.get("id"))
        if elem.get("fixedLengthRestriction") is not None:
            longest = var["array"]["count"] if var["type"] == "ArrayT" else var.get("fixedLength", 0)
            self._restrictLength(var, self._whole(elem, "fixedLengthRestriction", 1, longest))
        self._stdValues(var, elem)
        self._varAttributes(var, elem)
        return var

    @staticmethod
    def _restrictLength(var, n):
        if var["type"] == "ArrayT":
            var["array"]["count"] = n
            var["bitLen"] = n * var["array"]["bitLen"]
        else:
            var["fixedLength"], var["bitLen"] = n, 8 * n

    def _stdValues(self, var, elem):
        refs = [c for c in elem if _local(c.tag) in ("StdSingleValueRef", "SingleValue", "StdValueRangeRef", "ValueRange")]
        if not refs:
            return
        stdSingles = var.get("singleValues", {})
        stdRanges = var.get("valueRanges", [])
        singles, ranges = {}, []
        for c in refs:
            tag = _local(c.tag)
            if tag == "StdSingleValueRef":
                v = codec.parseText(var, c.get("value"))
                if v not in stdSingles:
                    raise self._fail("standard single value %s of %s not defined" % (v, var["id"]))
                singles[v] = stdSingles[v]
            elif tag == "SingleValue":
                singles[codec.parseText(var, c.get("value"))] = self._text(c, "Name")
            elif tag == "StdValueRangeRef":
                lo, hi = codec.parseText(var, c.get("lowerValue")), codec.parseText(var, c.get("upperValue"))
                ranges.extend(r for r in stdRanges if r[0] == lo and r[1] == hi)
            else:
                ranges.append((codec.parseText(var, c.get("lowerValue")), codec.parseText(var, c.get("upperValue")), self._text(c, "Name") or None))
        var["singleValues"], var["valueRanges"] = singles, ranges

    # ------------------------------------------------------------ process data, events, errors, comm

    def _readProcessData(self, coll):
        for pd in _children(coll if coll is not None else [], "ProcessData"):
            entry = {"id": pd.get("id"), "conditions": [], "in": None, "out": None}
            for cond in _children(pd, "Condition"):
                entry["conditions"].append(
                    (cond.get("variableId"), self._whole(cond, "subindex", 0, MAX_SUBINDEX, 0), cond.get("value"))
                )
            for direction, tag in (("in", "ProcessDataIn"), ("out", "ProcessDataOut")):
                elem = _child(pd, tag)
                if elem is not None:
                    entry[direction] = self._processDataType(elem, direction)
            self.processData.append(entry)
        self._resolveConditions()

    def _processDataType(self, elem, direction):
        bitLen = self._whole(elem, "bitLength", 1, MAX_PD_BITS)
        dt = self._type(elem)
        if dt["bitLen"] != bitLen:
            raise self._fail("process data %s has %d bits, its datatype %d" % (elem.get("id"), bitLen, dt["bitLen"]))
        dt.update(id=elem.get("id"), name=self._text(elem, "Name"), direction=direction)
        return dt

    def _resolveConditions(self):
        """Turns condition texts into values of the selector variable, checked against the description."""
        for entry in self.processData:
            resolved = []
            for varId, subIdx, text in entry["conditions"]:
                var = self.variableById(varId)
                if var is None:
                    raise self._fail("process data condition names unknown variable %r" % varId)
                t = codec.itemBySubIdx(var, subIdx) if subIdx else var
                if t is None:
                    raise self._fail("process data condition names unknown sub-index %d of %r" % (subIdx, varId))
                resolved.append((var["index"], subIdx, codec.parseText(t, text)))
            entry["conditions"] = resolved

    def _readErrorTypes(self, coll):
        for e in list(coll if coll is not None else []):
            tag = _local(e.tag)
            if tag == "ErrorType":
                code = self._whole(e, "code", 0, 0xFF) * 256 + self._whole(e, "additionalCode", 0, 0xFF)
                self.errorTypes[code] = (self._text(e, "Name"), self._text(e, "Description"))

    def _readEvents(self, coll):
        for e in list(coll if coll is not None else []):
            tag = _local(e.tag)
            code = self._whole(e, "code", 0, 0xFFFF) if tag in ("Event", "StdEventRef") else None
            if tag == "StdEventRef":
                if code not in stddefs.EVENTS:
                    raise self._fail("unknown standard event %d" % code)
                self.events[code] = stddefs.EVENTS[code]
            elif tag == "Event":
                self.events[code] = (e.get("type"), self._text(e, "Name"), self._text(e, "Description"))

    def _readComm(self, root, profileRevision):
        profile = _child(root, "CommNetworkProfile")
        rev = profile.get("iolinkRevision") if profile is not None else None
        if rev is None and profileRevision is not None:
            rev = profileRevision.text
        if rev:
            self.revision = self._finite(rev.strip().lstrip("Vv"), "IO-Link revision", 0.0, 99.0)
        phy = _path(profile, "TransportLayers", "PhysicalLayer") if profile is not None else None
        if phy is None:
            return
        layer = {
            "minCycleTime": self._finite(phy.get("minCycleTime", "0"), "minCycleTime", 0.0, MAX_MIN_CYCLE_US),
            "sioSupported": _bool(phy.get("sioSupported")),
            "bitrate": phy.get("bitrate"),
            "mSequenceCapability": self._whole(phy, "mSequenceCapability", 0, 0xFF, 0),
        }
        self.comm = {"iolinkRevision": rev, "TransportLayers": {"PhysicalLayer": layer}}
        self.msequencecap = layer["mSequenceCapability"]

    def _finite(self, text, what, lo, hi):
        try:
            value = float(text)
        except ValueError:
            raise self._fail("%s %s is not a number" % (what, _shown(text))) from None
        if not lo <= value <= hi:  # also refuses nan
            raise self._fail("%s %s is outside %g..%g" % (what, _shown(text), lo, hi))
        return value

    # ------------------------------------------------------------ data storage

    def _buildDataStorage(self):
        """Index 3 and its index lists, built from the parameters that data storage keeps."""
        if not self.features["dataStorage"]:
            return
        self.dsIndexes = [
            (i, 0)
            for i, v in sorted(self.variables.items())
            if v["rw"] == "rw" and not v["excludedFromDataStorage"] and i not in (0, 1, 2, 3, 12) and v["type"] != "ProcessDataInUnionT"
        ]
        size = sum(4 + (self.variables[i]["bitLen"] + 7) // 8 for i, _ in self.dsIndexes)
        if size > MAX_DS_OCTETS:
            what = "data storage of %d parameters holds %d octets" % (len(self.dsIndexes), size)
            raise self._fail("%s, at most %d allowed" % (what, MAX_DS_OCTETS))
        n = stddefs.DS_LIST_ENTRIES
        chunks = [self.dsIndexes[k : k + n] for k in range(0, len(self.dsIndexes), n)] or [[]]
        free = [i for i in range(0x3F00, 0x4000) if i not in self.variables]
        if len(free) < len(chunks) - 1:
            raise self._fail("no free indexes left for %d data-storage index lists" % (len(chunks) - 1))
        self.dsListIndexes = free[: len(chunks) - 1]
        self.variables[stddefs.DATA_STORAGE_INDEX] = dataStorageVariable(3 * len(chunks[0]) + 2)
        for idx, chunk in zip(self.dsListIndexes, chunks[1:]):
            self.variables[idx] = indexListVariable(idx, 3 * len(chunk) + 2)

    # ------------------------------------------------------------ look-ups

    def variableById(self, varId):
        for v in self.variables.values():
            if v.get("id") == varId:
                return v
        return None


def stdVariable(varId):
    """A fresh, complete copy of a standard variable of the table."""
    std = copy.deepcopy(stddefs.VARIABLES[varId])
    dt = std.pop("datatype")
    if dt["type"] in ("ProcessDataInUnionT", "ProcessDataOutUnionT"):
        var = dict(dt, bitLen=0, subIdxSupport=False)
    else:
        var = finishType(dt)
    var.update(std, id=varId, description=var.get("description", ""), default=None)
    var.setdefault("dynamic", False)
    var.setdefault("excludedFromDataStorage", False)
    return var


def dataStorageVariable(listBytes):
    """Index 3: command, state, size, checksum (bytes 6 to 9) and the first index list."""
    total = 8 * (10 + listBytes)
    items = [
        dict(type="UIntegerT", bitLen=8, singleValues=dict(stddefs.DATA_STORAGE_COMMANDS), commands=True,
             name="DS Command", subIdx=1, bitOffs=total - 8, rw="wo"),
        dict(type="UIntegerT", bitLen=8, name="State Property", subIdx=2, bitOffs=total - 16, rw="ro"),
        dict(type="UIntegerT", bitLen=32, name="Data Storage Size", subIdx=3, bitOffs=total - 48, rw="ro"),
        dict(type="UIntegerT", bitLen=32, name="Parameter Checksum", subIdx=4, bitOffs=total - 80, rw="ro"),
        dict(type="OctetStringT", fixedLength=listBytes, name="Index List", subIdx=5, bitOffs=0, rw="ro"),
    ]
    for item in items:
        item.update(default=None, description="")
    var = finishType(dict(type="RecordT", bitLen=total, items=items))
    var.update(id="V_DataStorageIndex", index=3, rw="rw", name="Data Storage Index", description="",
               default=None, dynamic=True, excludedFromDataStorage=True)
    return var


def indexListVariable(index, listBytes):
    """A further index list of data storage."""
    var = finishType(dict(type="OctetStringT", fixedLength=listBytes))
    var.update(id="V_DataStorageIndexList_%d" % index, index=index, rw="ro", name="Data Storage Index List %d" % index,
               description="", default=None, dynamic=True, excludedFromDataStorage=True)
    return var
