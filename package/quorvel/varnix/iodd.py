"""Device description read from an IODD file (IODD 1.0.1 and 1.1): identity, variables with their data
types, process data, events, error types, features and the communication profile."""
import copy
import os

import defusedxml.ElementTree as SafeET
from defusedxml import DefusedXmlException

from quorvel.varnix import codec, errors, stddefs

NAMESPACES = ("http://www.io-link.com/IODD/2010/10", "http://www.io-link.com/IODD/2009/11")
_XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"
_XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
_RW = ("ro", "wo", "rw")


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
            root = SafeET.fromstring(raw)
        except DefusedXmlException as e:
            raise self._fail("forbidden XML construct (%s)" % type(e).__name__) from None
        except SafeET.ParseError as e:
            raise self._fail("malformed XML: %s" % e) from None
        ns = root.tag[1:].split("}")[0] if root.tag.startswith("{") else ""
        if _local(root.tag) != "IODevice" or ns not in NAMESPACES:
            raise self._fail("not an IODevice of a known IODD namespace")
        try:
            self._parse(root)
        except (KeyError, ValueError, TypeError) as e:
            raise self._fail("incomplete or inconsistent description (%s: %s)" % (type(e).__name__, e)) from None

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
            "vendorId": int(ident.get("vendorId")),
            "deviceId": int(ident.get("deviceId")),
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
            "profiles": [int(p) for p in (feat.get("profileCharacteristic") or "").split()],
            "accessLocks": {k: _bool(v) for k, v in (locks.attrib.items() if locks is not None else [])},
        }

    # ------------------------------------------------------------ data types

    def _type(self, elem):
        """The data type that `elem` holds (Datatype, SimpleDatatype or DatatypeRef child)."""
        for c in elem:
            tag = _local(c.tag)
            if tag == "DatatypeRef":
                ref = c.get("datatypeId")
                if ref not in self._datatypes:
                    raise self._fail("unknown datatype %r" % ref)
                return self._datatype(self._datatypes[ref])
            if tag in ("Datatype", "SimpleDatatype"):
                return self._datatype(c)
        raise self._fail("no datatype in %s %s" % (_local(elem.tag), elem.get("id") or elem.get("subindex") or ""))

    def _datatype(self, dt):
        t = dt.get(_XSI_TYPE)
        t = t.split(":")[-1] if t else None
        if t in ("UIntegerT", "IntegerT"):
            out = {"type": t, "bitLen": int(dt.get("bitLength"))}
        elif t in ("StringT", "OctetStringT"):
            out = {"type": t, "fixedLength": int(dt.get("fixedLength"))}
            if t == "StringT":
                out["encoding"] = dt.get("encoding", "UTF-8")
        elif t in ("BooleanT", "Float32T", "TimeT", "TimeSpanT"):
            out = {"type": t}
        elif t == "RecordT":
            out = {
                "type": t,
                "bitLen": int(dt.get("bitLength")),
                "subIdxSupport": _bool(dt.get("subindexAccessSupported"), True),
                "items": [self._recordItem(i) for i in _children(dt, "RecordItem")],
            }
        elif t == "ArrayT":
            out = {
                "type": t,
                "count": int(dt.get("count")),
                "subIdxSupport": _bool(dt.get("subindexAccessSupported"), True),
                "element": self._type(dt),
            }
        else:
            raise self._fail("unsupported datatype %r" % t)
        finishType(out)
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

    def _recordItem(self, elem):
        item = self._type(elem)
        item.update(name=self._text(elem, "Name"), subIdx=int(elem.get("subindex")), bitOffs=int(elem.get("bitOffset")))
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
            index=int(elem.get("index")),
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
            item = codec.itemBySubIdx(var, int(info.get("subindex")))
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
        restrict = elem.get("fixedLengthRestriction")
        if restrict is not None:
            self._restrictLength(var, int(restrict))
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
                    (cond.get("variableId"), int(cond.get("subindex", "0")), cond.get("value"))
                )
            for direction, tag in (("in", "ProcessDataIn"), ("out", "ProcessDataOut")):
                elem = _child(pd, tag)
                if elem is not None:
                    entry[direction] = self._processDataType(elem, direction)
            self.processData.append(entry)
        self._resolveConditions()

    def _processDataType(self, elem, direction):
        dt = self._type(elem)
        bitLen = int(elem.get("bitLength"))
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
                code = int(e.get("code")) * 256 + int(e.get("additionalCode"))
                self.errorTypes[code] = (self._text(e, "Name"), self._text(e, "Description"))

    def _readEvents(self, coll):
        for e in list(coll if coll is not None else []):
            tag = _local(e.tag)
            code = int(e.get("code")) if tag in ("Event", "StdEventRef") else None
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
            self.revision = float(rev.strip().lstrip("Vv"))
        phy = _path(profile, "TransportLayers", "PhysicalLayer") if profile is not None else None
        if phy is None:
            return
        layer = {
            "minCycleTime": float(phy.get("minCycleTime", "0")),
            "sioSupported": _bool(phy.get("sioSupported")),
            "bitrate": phy.get("bitrate"),
            "mSequenceCapability": int(phy.get("mSequenceCapability", "0")),
        }
        self.comm = {"iolinkRevision": rev, "TransportLayers": {"PhysicalLayer": layer}}
        self.msequencecap = layer["mSequenceCapability"]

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
        n = stddefs.DS_LIST_ENTRIES
        chunks = [self.dsIndexes[k : k + n] for k in range(0, len(self.dsIndexes), n)] or [[]]
        free = (i for i in range(0x3F00, 0x4000) if i not in self.variables)
        self.dsListIndexes = [next(free) for _ in chunks[1:]]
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
