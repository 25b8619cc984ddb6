"""The caller object `Varnix`: one device, its parsed IODD, logger, error handler and driver options, and
what the modules of quorvel.base call on it (variable access, coding, events, data storage, BLOB hooks)."""
import sys
import zlib

from quorvel.base import Tessaly
from quorvel.varnix import codec, errors, stddefs
from quorvel.varnix.iodd import DeviceDescription, stdVariable

_NO_VALUE = object()
_PD_UNION = {40: "in", 41: "out"}


_modules = {}

_refCount = sys.getrefcount
_KEPT_ONLY = 3  # references to a kept object held by its cache entry alone: entry, local name, argument


def _framework():
    # imported on first use (the framework module imports this package's users), then kept
    framework = _modules.get("framework")
    if framework is None:
        from quorvel.base import _CorvaneBase as framework

        _modules["framework"] = framework
    return framework


_subModes = {}  # SubAccMode members by name, filled on first use


def _subMode(name):
    if not _subModes:
        _subModes.update((mode.name, mode) for mode in _framework().SubAccMode)
    return _subModes[name]


def ioddLessDescription():
    """The description of a device without IODD: the standard variables a master reads first."""
    desc = DeviceDescription()
    for varId in ("V_DirectParameters_1", "V_SystemCommand", "V_DeviceAccessLocks", "V_ProcessDataInput", "V_ProcessDataOutput"):
        var = stdVariable(varId)
        desc.variables[var["index"]] = var
    for varId, var in stddefs.VARIABLES.items():
        if var["index"] in stddefs.IDENT_INDEXES:
            desc.variables[var["index"]] = stdVariable(varId)
    desc.variables[2]["valueRanges"] = []
    return desc


class Profiles:
    """The device profiles a description declares (profile characteristic)."""

    def __init__(self, ids):
        self._ids = list(ids)

    def has(self, profileId):
        return profileId in self._ids

    def getIDs(self):
        return list(self._ids)

    @staticmethod
    def _crc(data):
        """Check value of BLOB content: CRC-32 (IEEE 802.3)."""
        return zlib.crc32(bytes(data)) & 0xFFFFFFFF


class DataStorage:
    """The device's data-storage content, read from and written to the device through its caller object."""

    def __init__(self, ioc):
        self._ioc = ioc

    @property
    def checksum(self):
        """The parameter checksum the device reports (index 3, sub-index 4)."""
        return int.from_bytes(self._ioc._readDeviceRaw(stddefs.DATA_STORAGE_INDEX, 4), "big")

    def readDevice(self):
        """The device's current set, as a DeviceContent with vendorId, deviceId, checksum, indexList, _ds0."""
        ioc = self._ioc
        if not ioc._dsIndexes:
            raise errors.varnix("Device has no data storage")
        data = {}
        for index, subIdx in ioc._dsIndexes:
            data.setdefault(index, {})[subIdx] = bytes(ioc._readDeviceRaw(index, subIdx))
        checksum = self.checksum
        dev = ioc._target()
        content = Tessaly.DeviceContent(getattr(ioc._master, "_masterInfo", None), ioc.portId, data, ioc)
        content.vendorId = dev.vendorId
        content.deviceId = dev.deviceId
        content.checksum = checksum
        content.indexList = list(ioc._dsIndexes)
        content._ds0 = bytes(ioc._readDeviceRaw(stddefs.DATA_STORAGE_INDEX, 0))
        return content

    def writeDevice(self, ds):
        """Writes a set made by `_genDs` into the device, framed by the download commands.

        Every entry the device takes is written and the download is always ended; entries the device
        refuses are then reported together (DataStorageDownloadError), never passed over."""
        dev = self._ioc._target()
        if (ds["vendorId"], ds["deviceId"]) != (dev.vendorId, dev.deviceId):
            raise errors.varnix(
                "Data storage of vendor ID %s, device ID %s does not fit the device (%s, %s)"
                % (ds["vendorId"], ds["deviceId"], dev.vendorId, dev.deviceId)
            )
        dev.write(stddefs.DATA_STORAGE_INDEX, 1, bytes([stddefs.DS_DOWNLOAD_START]))
        refused = []
        try:
            for index, subIdx in ds["indexList"]:
                try:
                    dev.write(index, subIdx, ds["data"][index][subIdx])
                except Tessaly.IOLinkException as e:
                    refused.append((index, subIdx, e))
        finally:
            # the device never stays inside a download, whatever happened to the entries
            dev.write(stddefs.DATA_STORAGE_INDEX, 1, bytes([stddefs.DS_DOWNLOAD_END]))
        if refused:
            raise errors.DataStorageDownloadError(refused, len(ds["indexList"]))


class MasterDataStorage:
    """Data storage on the master side: turns a stored set into the form `DataStorage.writeDevice` takes."""

    @staticmethod
    def _genDs(data, iodd, indexList, checksum, vendorId, deviceId, port, fileName, ds0):
        return {
            "data": data,
            "indexList": list(indexList),
            "checksum": checksum,
            "vendorId": vendorId,
            "deviceId": deviceId,
            "port": port,
            "ds0": ds0,
        }


class IoddMaster:
    """The top-level master object the caller keeps beside the device (only its data storage is used)."""

    def __init__(self):
        self.dataStorage = MasterDataStorage()


class Varnix:
    """One device as the application sees it, described by an IODD file (or none: an IODD-less device)."""

    readNamedValues = False

    def __init__(self, ioddFile=None, logLevel=2, errorMode="raise", driverOptions=None):
        self._desc = DeviceDescription(ioddFile) if ioddFile is not None else ioddLessDescription()
        self.ioddFile = ioddFile
        self._logger = Tessaly.Logger(logLevel)
        self._errorHandler = Tessaly.ErrorHandler(errorMode, self._logger)
        self.driverOptions = driverOptions if driverOptions is not None else self._defaultDriverOptions()
        self.profiles = Profiles(self._desc.features["profiles"])
        self.dataStorage = DataStorage(self)
        self.master = IoddMaster()
        self.eventCallback = None
        self._dev = None
        self._devName = None  # (master address, port) under which the registry knows this device
        self._disconnects = 0  # disconnects done, so that a connect can tell one overtook it
        self._simdrv = None
        self._masterDrv = None
        self._msequencecap = self._desc.msequencecap
        self._pdSelection = None
        self._pdInLen, self._pdOutLen = self._pdLengths(self._defaultProcessData())
        self._encoded = {}  # (index, sub-index) -> the last value encoded, see _getWriteData

    @staticmethod
    def _defaultDriverOptions():
        from quorvel.base import _Corvane

        return Tessaly.DriverOptions(getattr(_Corvane, "driverlist", []))

    def __bool__(self):
        return True

    def __repr__(self):
        return "Varnix(%r)" % (self.ioddFile,)

    # ------------------------------------------------------------ registration

    def register(self):
        """Makes this object the process's caller object (`CommonDriverManager.iodd`)."""
        Tessaly.CommonDriverManager.iodd = self
        return self

    def unregister(self):
        if Tessaly.CommonDriverManager.iodd is self:
            Tessaly.CommonDriverManager.iodd = None

    # ------------------------------------------------------------ IODD facts

    @property
    def _identity(self):
        return dict(self._desc.identity)

    @property
    def _revision(self):
        return self._desc.revision

    @property
    def _variables(self):
        """The variables by index (process data in and out with the type of the current layout)."""
        found = {i: self._getIndexVar(i) for i in self._desc.variables}
        return {i: v for i, v in found.items() if v is not None}

    @property
    def _commnetprofile(self):
        return self._desc.comm

    @property
    def _dsIndexes(self):
        return list(self._desc.dsIndexes)

    @property
    def _simDsListIndexes(self):
        return list(self._desc.dsListIndexes)

    @property
    def ioddVariants(self):
        return self._desc.variants

    @property
    def _isSimDevice(self):
        return self._simdrv is not None

    # ------------------------------------------------------------ errors

    def _getErrorText(self, code):
        entry = self._desc.errorTypes.get(code)
        return entry[0] if entry else "IO-Link error code 0x%04X" % code

    def _getError(self, text):
        """The IO-Link error code of an error name; raises VarnixException for a name without one."""
        if isinstance(text, str):
            low = text.strip().lower()
            for code, (name, _) in self._desc.errorTypes.items():
                if name.lower() == low:
                    return code
            for name, code in stddefs.ERROR_ALIASES.items():
                if name.lower() == low:
                    return code
        raise errors.varnix("Unknown IO-Link error: %s" % (text,))

    def getError(self, code):
        """The text of a write error code, with its description when the table has one."""
        entry = self._desc.errorTypes.get(code)
        if entry is None:
            return self._getErrorText(code)
        return "%s (%s)" % entry if entry[1] else entry[0]

    # ------------------------------------------------------------ variables

    def _getIndexVar(self, index):
        """The variable at an ISDU index, None when the description has none."""
        if index in _PD_UNION:
            # the process data variables exist where the description refers to them
            return self._pdUnionVar(index) if index in self._desc.variables else None
        return self._desc.variables.get(index)

    def _getVar(self, index):
        """The variable of an index or a name (name, id or MATLAB-safe name), None when unknown."""
        if type(index) is int or (isinstance(index, int) and not isinstance(index, bool)):
            return self._getIndexVar(index)
        if isinstance(index, str):
            found = self._varByName(index)
            return self._getIndexVar(found["index"]) if found else None
        return None

    def _varByName(self, name):
        variables = list(self._desc.variables.values())
        for var in variables:
            if name in (var["name"], var.get("id")):
                return var
        for var in variables:
            if name == Tessaly._convertMatlabFieldName(var["name"]):
                return var
        return None

    def _need(self, index):
        var = self._getIndexVar(index) if type(index) is int else self._getVar(index)
        if var is None:
            raise errors.varnix("Unknown variable: %s" % (index,))
        return var

    def _pdUnionVar(self, index):
        pd = self._currentProcessData()
        dt = pd.get(_PD_UNION[index]) if pd else None
        if not dt:
            return None
        std = stdVariable("V_ProcessDataInput" if index == 40 else "V_ProcessDataOutput")
        var = dict(dt, index=index, rw="ro", id=std["id"], name=std["name"], description="", default=None, dynamic=True)
        var["excludedFromDataStorage"] = True
        return var

    def _getVariableEx(self, index, subIdx=0, raiseErr=False):
        """(variable, element, sub-index the IODD knows or None, sub-index access mode)."""
        var = self._getIndexVar(index) if type(index) is int else self._getVar(index)
        if var is None:
            if raiseErr:
                raise Tessaly.IOLinkException("Index not available", self)
            return None, None, None, None
        if not subIdx:
            return var, None, 0, _subModes.get("NONE") or _subMode("NONE")
        elem, _ = codec.elementType(var, subIdx)
        if elem is None:
            if raiseErr and var["type"] == "RecordT":
                raise Tessaly.IOLinkException("Subindex not available", self)
            return var, var.get("array"), None, _subMode("NONE")
        if var["subIdxSupport"]:
            mode = "DIRECT"
        else:
            mode = "INDIRECT_RECORD" if var["type"] == "RecordT" else "INDIRECT_ARRAY"
        return var, elem, subIdx, _subMode(mode)

    def _getVarEx(self, name, subIdx=0):
        """(variable, sub-index, element, access mode) of a name; "Variable.Item" names a record item."""
        var = self._getVar(name)
        if var is None and isinstance(name, str) and "." in name:
            varName, itemName = name.rsplit(".", 1)
            var = self._getVar(varName)
            item = var.get("record", {}).get(itemName) if var else None
            if item is None:
                raise errors.varnix("Unknown variable: %s" % name)
            subIdx = item["subIdx"]
        if var is None:
            raise errors.varnix("Unknown variable: %s" % (name,))
        _, elem, _, mode = self._getVariableEx(var["index"], subIdx)
        return var, subIdx, elem, mode

    @staticmethod
    def _getRecSubName(var, subIdx):
        item = codec.itemBySubIdx(var, subIdx) if var.get("type") == "RecordT" else None
        return item["name"] if item else None

    def _element(self, var, subIdx):
        if not subIdx:
            return var, 0
        elem, offs = codec.elementType(var, subIdx)
        if elem is None:
            raise Tessaly.IOLinkException("Subindex not available", self)
        return elem, offs

    def _getSizeBytes(self, index, subIdx=0):
        elem, _ = self._element(self._need(index), subIdx)
        return (elem["bitLen"] + 7) // 8

    def getRecordFieldNames(self, index, sort=False):
        var = self._need(index)
        names = list(var.get("record", {}))
        return sorted(names) if sort else names

    def getVariableNames(self, sort=True, matlabNaming=True):
        names = [v["name"] for v in self._variables.values()]
        if matlabNaming:
            names = [Tessaly._convertMatlabFieldName(n) for n in names]
        return sorted(names) if sort else names

    def _getValues(self, index, subIdx=0):
        """The values the description lists for a variable or element (single values, short ranges)."""
        elem, _ = self._element(self._need(index), subIdx)
        return codec.allowedValues(elem)

    getValues = _getValues

    def getValueNames(self, index, sort=True, subIdx=0):
        elem, _ = self._element(self._need(index), subIdx)
        names = list((elem.get("singleValues") or {}).values())
        return sorted(names) if sort else names

    def getValue(self, index, nameOrValue, subIdx=0):
        """The value of a single-value name (also MATLAB-safe or in any case), or the name of a value."""
        elem, _ = self._element(self._need(index), subIdx)
        singles = elem.get("singleValues") or {}
        if isinstance(nameOrValue, str):
            for value, name in singles.items():
                if nameOrValue in (name, Tessaly._convertMatlabFieldName(name)) or nameOrValue.lower() == name.lower():
                    return value
            raise errors.varnix("Unknown value name %r of %s" % (nameOrValue, index))
        if nameOrValue in singles:
            return singles[nameOrValue]
        raise errors.varnix("Value %r of %s has no name" % (nameOrValue, index))

    def _getDefaultValue(self, index, subIdx=0, zeroIfEmpty=False, readNamedValues=False, matlabNaming=False):
        """The IODD default of a variable or element. Without one: with `zeroIfEmpty` the value it starts
        at (zero where the description allows it, else its first allowed value), else None."""
        var = self._getIndexVar(index) if type(index) is int else self._getVar(index)
        if var is None:
            raise errors.varnix("Unknown variable: %s" % (index,))
        if not subIdx and var["type"] != "RecordT":
            # the plain variable: what a simulated read of an unwritten parameter asks on every read
            value = var.get("default")
            if value is None and zeroIfEmpty:
                value = codec.startValue(var)
            elem = var
        else:
            elem = self._element(var, subIdx)[0] if subIdx else var
            value = self._defaultOf(var, elem, subIdx, zeroIfEmpty)
        if value is None or not (readNamedValues or matlabNaming):
            return value
        return self._present(elem, value, readNamedValues, matlabNaming)

    def _defaultOf(self, var, elem, subIdx, zeroIfEmpty):
        if var["type"] == "RecordT" and not subIdx:
            items = var["record"].values()
            if not zeroIfEmpty and all(i["default"] is None for i in items):
                return None
            return {i["name"]: codec.startValue(i) if i["default"] is None else i["default"] for i in items}
        if var["type"] == "ArrayT" and subIdx:
            default = var["default"][subIdx - 1] if var["default"] else None
        else:
            default = elem.get("default")
        if default is None and zeroIfEmpty:
            return codec.startValue(elem)
        return default

    def _present(self, desc, value, named, matlabNaming):
        """A decoded value as the caller asked for it: named single values, MATLAB-safe record keys."""
        if named:
            value = codec.decode(desc, codec.encode(desc, value), True)
        if matlabNaming and isinstance(value, dict):
            value = Tessaly._dictMatlabReplace(value)
        return value

    def _getWriteData(self, index, subIdx, value, allowUndefinedValues=False, doLog=True):
        """(bits, variable, element): the encoded value right-aligned in whole bytes; no bits for None.

        A value the description does not allow raises IOLinkException with 0x8030 unless
        `allowUndefinedValues`; commands (system command, data-storage command) are not limited here.
        The octets of the last value of each variable and element are kept (a simulated device reads
        a parameter's default through here on every read) while the variable is the same; a new
        process-data layout drops them."""
        kept = self._encoded.get((index, subIdx)) if type(index) is int and type(subIdx) is int else None
        if (
            kept is not None
            and (kept[0] is value or (type(kept[0]) is type(value) and kept[0] == value))
            and (kept[1] or allowUndefinedValues)
            and kept[3] is self._desc.variables.get(index)
        ):
            bits, var, elem = kept[5], kept[3], kept[4]
            # Handed out again only while no one else holds it and its bits were never made (so never
            # changed): then it is as good as a new one.
            if bits._store is not None or _refCount(bits) > _KEPT_ONLY:
                bits = kept[5] = codec.OctetBits.of(kept[2])
        else:
            var, elem, bits = self._encodeValue(index, subIdx, value, not allowUndefinedValues)
        if doLog:
            self._logger.rwd("write data %s/%s: %s", var["index"], subIdx, bits.hex)
        return bits, var, elem

    def _encodeValue(self, index, subIdx, value, check):
        """(variable, element, bits) of `_getWriteData`, encoded anew and kept for the next call."""
        var = self._need(index)
        elem = self._element(var, subIdx)[0] if subIdx else var
        if value is None:
            # no value (no stored data and no default): the device answers with no data
            return var, elem, codec.zeros(0)
        limited = not elem.get("commands")
        number = codec.alignedNumber(elem, value)
        if number is not None:
            raw, decoded = number
            if check and limited:
                codec.checkAllowed(elem, decoded)
        else:
            bits = codec.encode(elem, value)
            if check and limited:
                codec.checkAllowed(elem, codec.decode(elem, bits))
            # ISDU data is whole octets: a short variable or element goes right-aligned
            raw = codec.byteAligned(bits).bytes
        snapshot = codec.snapshot(value)
        # the process data in and out (40, 41) are made anew from the layout on every look-up
        if snapshot is not None and type(index) is int and type(subIdx) is int and index not in _PD_UNION:
            bits = codec.OctetBits.of(raw)
            self._encoded[(index, subIdx)] = [snapshot, check or not limited, raw, var, elem, bits]
            return var, elem, bits
        return var, elem, codec.OctetBits.of(raw)

    def _parseIoddData(self, bits, var, subMode=None, subIdx=0, recSubName=None, readNamedValues=False, matlabNaming=False):
        """Decodes the bits of a variable, or of one element: cut from the whole variable (indirect access,
        or data as long as the variable) or given alone (direct access)."""
        bits = codec.toBits(bits)
        named = bool(readNamedValues)
        if not subIdx and not recSubName:
            return self._present(var, codec.decode(var, bits, named), False, matlabNaming)
        if recSubName:
            elem = var["record"][recSubName]
            offs = elem["bitOffs"]
        else:
            elem, offs = self._element(var, subIdx)
        direct = getattr(subMode, "name", None) == "DIRECT" or (subMode is None and len(bits) < var["bitLen"])
        if not direct:
            start, end = codec.elementSlice(var["bitLen"], offs, elem["bitLen"])
            bits = bits[start:end]
        return self._present(elem, codec.decode(elem, bits, named), False, matlabNaming)

    def help(self, name="?", subIdx=0, doPrint=True):
        """A text describing one variable, or listing all when `name` is "?"."""
        if name == "?":
            lines = ["%5d %s (%s, %s)" % (i, v["name"], v["type"], v["rw"]) for i, v in sorted(self._desc.variables.items())]
        else:
            var = self._need(name)
            elem, _ = self._element(var, subIdx)
            lines = ["%s: index %d, sub-index %d, %s, %d bits, %s" % (var["name"], var["index"], subIdx, elem["type"], elem["bitLen"], var["rw"])]
            if elem.get("description"):
                lines.append(elem["description"])
            lines += ["  %s: %s" % (v, n) for v, n in (elem.get("singleValues") or {}).items()]
            lines += ["  %s..%s%s" % (lo, hi, ": " + n if n else "") for lo, hi, n in elem.get("valueRanges") or []]
            lines += ["  %d %s (%s)" % (i["subIdx"], n, i["type"]) for n, i in (elem.get("record") or {}).items()]
        text = "\n".join(lines)
        if doPrint:
            print(text)
        return text

    # ------------------------------------------------------------ device access

    def _target(self):
        """Where raw reads go: the simulated device itself, else the device driver."""
        if self._simdrv is not None:
            return self._simdrv.core
        if self._dev is None:
            raise Tessaly.NotConnectedException()
        return self._dev

    def _readDeviceRaw(self, index, subIdx=0):
        """Raw bytes of a variable or element read from the device; elements of variables without
        sub-index access are cut from the whole variable."""
        var = self._getIndexVar(index)
        if subIdx and var is not None and not var["subIdxSupport"]:
            whole = codec.toBits(self._target().read(index, 0))
            elem, offs = self._element(var, subIdx)
            start, end = codec.elementSlice(var["bitLen"], offs, elem["bitLen"])
            return codec.byteAligned(whole[start:end]).bytes
        return self._target().read(index, subIdx)

    def _readRawEx(self, index="??", subIdx=0, data=None):
        """Raw bytes of a variable; `data` (index to bytes) takes the place of the device for the indexes it holds."""
        var, subIdx, _, _ = self._getVarEx(index, subIdx)
        raw = data.get(var["index"]) if isinstance(data, dict) else data
        if raw is None:
            return self._readDeviceRaw(var["index"], subIdx)
        if not subIdx:
            return bytes(raw)
        elem, offs = self._element(var, subIdx)
        start, end = codec.elementSlice(var["bitLen"], offs, elem["bitLen"])
        return codec.byteAligned(codec.toBits(raw)[start:end]).bytes

    def _readEx(self, var, subIdx=0, data=None, readNamedValues=None):
        """The decoded value of a variable (index or name), read as `_readRawEx` reads it."""
        varDef, subIdx, _, _ = self._getVarEx(var, subIdx)
        raw = self._readRawEx(varDef["index"], subIdx, data)
        named = self.readNamedValues if readNamedValues is None else readNamedValues
        return self._parseIoddData(raw, varDef, _subMode("DIRECT") if subIdx else None, subIdx, None, named)

    def read(self, index, subIdx=0):
        """The value of a variable by name or index (and sub-index); raw bytes for an index without variable."""
        if self._getVar(index) is None and isinstance(index, int):
            return self._target().read(index, subIdx)
        return self._readEx(index, subIdx)

    def write(self, index, *args):
        """write(name, value) or write(index, subIdx, value): 0 on success, else the IO-Link error code."""
        if len(args) == 1:
            subIdx, value = 0, args[0]
        elif len(args) == 2:
            subIdx, value = args
        else:
            raise TypeError("write(name, value) or write(index, subIdx, value)")
        var, subIdx, _, _ = self._getVarEx(index, subIdx)
        try:
            if subIdx and not var["subIdxSupport"]:
                whole = self._readEx(var["index"], 0, readNamedValues=False)
                key = self._getRecSubName(var, subIdx) if var["type"] == "RecordT" else subIdx - 1
                whole[key] = value
                subIdx, value = 0, whole
            elif var["type"] == "RecordT" and not subIdx and isinstance(value, dict):
                value = self._completeRecord(var, value)
            data = self._getWriteData(var["index"], subIdx, value)[0].bytes
            ret = self._target().write(var["index"], subIdx, data)
        except Tessaly.IOLinkException as e:
            return e.code
        return 0 if ret is None else ret

    def _completeRecord(self, var, value):
        """A record value with the items not given taken from the device."""
        given = {}
        for key, v in value.items():
            item = codec.recordItem(var, key)
            if item is None:
                raise errors.varnix("Unknown record item: %s" % (key,))
            given[item["name"]] = v
        if len(given) == len(var["record"]):
            return given
        current = self._readEx(var["index"], 0, readNamedValues=False)
        current.update(given)
        return current

    def sysCmd(self, name):
        """Sends a system command by name or value; the write's result."""
        value = self.getValue(2, name) if isinstance(name, str) else name
        return self.write(2, 0, value)

    def _readPage1(self):
        """Direct parameter page 1 as the framework decodes it."""
        raw = self._readDeviceRaw(0, 0)
        return _framework().Corvane.parseDirectParameterPage(bytes(raw))[0]

    def _readDeviceIdentification(self, identIndexes=None):
        indexes = stddefs.IDENT_INDEXES if identIndexes is None else identIndexes
        target = self._simdrv.core if self._simdrv is not None else self._dev
        return target.getDeviceInfo(indexes)

    # ------------------------------------------------------------ process data

    def _defaultProcessData(self):
        pds = self._desc.processData
        if not pds:
            return None
        selIndex, selSub = self._pdSelIndex, self._pdSelSubIndex
        if selIndex is not None:
            default = self._getDefaultValue(selIndex, selSub, True)
            for pd in pds:
                if any(c[2] == default for c in pd["conditions"]):
                    return pd
        return pds[0]

    def _currentProcessData(self):
        if self._pdSelection is not None:
            return self._pdById(self._pdSelection)
        return self._defaultProcessData()

    def _pdById(self, pdId):
        for pd in self._desc.processData:
            if pd["id"] == pdId:
                return pd
        raise errors.varnix("Unknown process data: %s" % (pdId,))

    @staticmethod
    def _pdLengths(pd):
        if pd is None:
            return 0, 0
        return tuple(pd[d]["bitLen"] if pd[d] else 0 for d in ("in", "out"))

    @property
    def _pdSelIndex(self):
        conds = [c for pd in self._desc.processData for c in pd["conditions"]]
        return conds[0][0] if conds else None

    @property
    def _pdSelSubIndex(self):
        conds = [c for pd in self._desc.processData for c in pd["conditions"]]
        return conds[0][1] if conds else 0

    @property
    def _pdCondValues(self):
        return [c[2] for pd in self._desc.processData for c in pd["conditions"]]

    def getProcessDataSelection(self):
        """The id of the selected process-data layout, None while none is selected."""
        return self._pdSelection

    def selectProcessData(self, selection=None):
        """Selects a layout by id, or by the selector variable's current value; returns the id."""
        if selection is None:
            pd = self._defaultProcessData()
            if self._pdSelIndex is not None and (self._dev is not None or self._simdrv is not None):
                value = self._readEx(self._pdSelIndex, self._pdSelSubIndex, readNamedValues=False)
                matching = [p for p in self._desc.processData if any(c[2] == value for c in p["conditions"])]
                pd = matching[0] if matching else None
            if pd is None:
                raise errors.varnix("No process data definition for the current selection")
        else:
            pd = self._pdById(selection)
        self._pdSelection = pd["id"]
        self._encoded.clear()
        self._pdInLen, self._pdOutLen = self._pdLengths(pd)
        return self._pdSelection

    def _pdDirection(self, selection, direction):
        pd = self._pdById(selection) if selection else self._currentProcessData()
        return pd.get(direction.strip(".").split(".")[-1]) if pd else None

    def _getProcessDataInfoEx(self, selection, direction):
        """The type of the process data "in" or "out" of a layout (the current one for a false selection)."""
        dt = self._pdDirection(selection, direction)
        return dict(dt) if dt else None

    def getProcessDataInfo(self, name=".in"):
        """The type of the current process data in (".in") or out (".out"); "<id>.in" names a layout."""
        selection, _, direction = name.rpartition(".")
        info = self._getProcessDataInfoEx(selection or None, direction)
        if info is None:
            raise errors.varnix("No process data %s defined" % name)
        return info

    def getProcessDataFields(self, selection=None, name=".in"):
        """The fields of the process data: record items by name, or the one value."""
        dt = self._pdDirection(selection, name)
        if not dt:
            raise errors.varnix("No process data %s defined" % name)
        if dt["type"] == "RecordT":
            return {n: dict(item) for n, item in dt["record"].items()}
        return {dt["name"]: dict(dt)}

    def _parseProcessDataIn(self, data, readNamedValues=None):
        """The value of one process-data-in sample (a dict by item name for a record)."""
        dt = self._pdDirection(None, "in")
        if not dt:
            raise errors.varnix("No process data in defined")
        named = self.readNamedValues if readNamedValues is None else readNamedValues
        bits = codec.toBits(data)
        return codec.decode(dt, bits[len(bits) - dt["bitLen"] :], bool(named))

    # ------------------------------------------------------------ events

    def _getEventNameDescr(self, code):
        """(name, description) of a device event code; standard names for codes the IODD does not list."""
        entry = self._desc.events.get(code) or stddefs.EVENTS.get(code)
        if entry is None:
            return "Event 0x%04X" % code, ""
        return entry[1], entry[2]

    def _parseEvent(self, drvev, port, dioEvent, narg):
        """What an event callback receives: an IoddEvent for a one-parameter callback, else the event tuple."""
        master = self._master
        event, description = master._parseEvent(drvev, dioEvent, self)
        if narg == 1:
            return Tessaly.IoddEvent(master.address, port, event, description), description
        return event, description

    def readEvent(self, timeout=0):
        """The oldest event of the device's port as an IoddEvent, None when there is none."""
        port, drvev, dioEvent = self._master.readEvent(self._dev.port, timeout)
        if not drvev:
            return None
        event, description = self._master._parseEvent(drvev, dioEvent, self)
        return Tessaly.IoddEvent(self._master.address, port, event, description)

    def getEventCollection(self):
        """The collected events of the device's port as IoddEvent records."""
        out = []
        for drvev, dioEvent in self._dev.getEventCollection() or []:
            event, description = self._master._parseEvent(drvev, dioEvent, self)
            out.append(Tessaly.IoddEvent(self._master.address, self._dev.port, event, description))
        return out

    def setEventCallback(self, callback=None):
        """Hands `callback` the device's events (an IoddEvent when it takes one parameter)."""
        self.eventCallback = callback
        self._dev.setEventCallback(callback, self if callback else None)

    # ------------------------------------------------------------ device, master and state

    @property
    def _master(self):
        if self._simdrv is not None:
            return self._simdrv.master
        return self._masterDrv

    @_master.setter
    def _master(self, master):
        self._masterDrv = master

    @property
    def _mastercore(self):
        master = self._master
        return master.core if master is not None and self._simdrv is not None else None

    @property
    def connected(self):
        return self._dev is not None and bool(self._dev.connected())

    @property
    def portId(self):
        return None if self._dev is None else self._dev.port

    @property
    def port(self):
        """(master address, port) of the device, None without a master."""
        master = self._master
        return None if master is None or self._dev is None else (master.address, self._dev.port)

    def _hasIolink(self, diag=True):
        return self._master.hasIolink(self._dev.port)

    def _hasConnectionError(self):
        return self._master.hasConnectionError()

    def _checkLostDev(self):
        return bool(self._master.getLostDeviceInfo(self._dev.port))

    def _checkInspectionLevelWrongDev(self):
        dev = self._dev
        return self._master.checkWrongDevice(dev.port, dev.vendorId, dev.deviceId)

    def createSimDevice(self, master=None, port=None, baseDrv=None):
        """Builds the simulated device of this description (plugged into `master` when given); the device
        links itself to this object."""
        from quorvel.base import _Mirelo

        return self._built(lambda: _Mirelo.Sim(master, port, self, baseDrv))

    def _built(self, make):
        """The device driver `make` builds. A simulated device that fails on its way in is dropped again,
        so a failed attempt leaves this object free for the next one."""
        before = (self._simdrv, self._dev)
        try:
            return make()
        except BaseException:
            self._dropSimDevice(before)
            raise

    def _dropSimDevice(self, before):
        """Unplugs a simulated device made since `before` (the earlier (simulated device, device driver))
        and puts both back."""
        made = self._simdrv
        if made is not None and made is not before[0]:
            try:
                if made.pluggedin():
                    made.master.removeSimDevice(made, True)
                else:
                    made.baseDrv.removeUnpluggedSimDevice(made, True)
            except Exception as e:  # the first failure is the one to report
                self._logger.warning("Simulation device not dropped: %s", e)
            self._simdrv, self._dev = before

    @staticmethod
    def _checkPort(master, port):
        """Refuses a port beyond the ports of a master that knows its count (ports count from 0)."""
        count = getattr(master, "numPorts", 0)
        if isinstance(count, int) and count > 0 and isinstance(port, int) and port >= count:
            raise Tessaly.DriverException(
                "Port %s not available: master %s has %d ports" % (port, master.address, count))

    def connect(self, master=None, port=None, options=None):
        """Connects the device (building the master's device driver on first use); True when connected.
        A first connect that fails leaves this object as it was before, free for the next one."""
        disconnects = self._disconnects
        if self._dev is not None:
            ok = self._dev.connect(options, self)
        else:
            if master is None:
                raise errors.varnix("No master to connect to")
            self._checkPort(master, port)
            before = (self._simdrv, self._dev, self._master)
            self._dev = self._built(lambda: master.getDriverType()(master, port, self))
            self._master = master
            try:
                ok = self._dev.connect(options, self)
            except BaseException:
                self._dropSimDevice(before[:2])
                self._simdrv, self._dev, self._master = before
                raise
        # A forced master disconnect may disconnect the device from another thread while it connects:
        # the name is taken once, and a device that a disconnect overtook does not stay registered.
        name = self.port
        if name is None:
            return ok
        self._devName = name
        registry = _framework().IoddBaseDriver.commonDrivers
        registry.addConnectedDev(name, self)
        if self._disconnects != disconnects:
            self._devName = None
            if registry.getConnectedDev(name) is self:
                registry.removeConnectedDev(name)
        return ok

    def disconnect(self, options=None):
        if self._dev is None:
            return
        # the name it was registered under: a device unplugged since has no master, so no name of its own
        name = self._devName if self._devName is not None else self.port
        # a device whose master was taken away is disconnected already: only its entry is left
        if self._dev.connected():
            self._dev.disconnect(options, self)
        self._disconnects += 1
        self._devName = None
        # the entry is ours alone: removed once, and left alone when another device holds the name now
        registry = _framework().IoddBaseDriver.commonDrivers
        if name is not None and registry.getConnectedDev(name) is self:
            registry.removeConnectedDev(name)

    # ------------------------------------------------------------ records for the user

    @property
    def status(self):
        return Tessaly.DeviceStatus(self)

    @property
    def accessLocks(self):
        return Tessaly.AccessLocks(self)

    @property
    def var(self):
        return Tessaly._IoddVarAccess(self)

    @property
    def cmd(self):
        return Tessaly._IoddSysAccess(self)

    def getConnectedDevice(self):
        """The IoddDev record of the connected device, None when not connected."""
        if not self.connected:
            return None
        master, info = self._master, self._master._masterInfo or {}
        return Tessaly.IoddDev(
            master, master.address, self._dev.port, info.get("Product Name"), info.get("Product Code"),
            self._dev.getCachedDevIdent(), self._dev.getCachedPage1(),
        )

    @staticmethod
    def getDevices(master, maxNum=0, ports=None, options=None):
        """The devices a master lists, as IoddDev records."""
        return [Tessaly.IoddDev(*rec) for rec in master.getDevices(maxNum, ports, options)]

    # ------------------------------------------------------------ BLOB hooks

    def _simDevice(self):
        if self._simdrv is None:
            raise Tessaly.NotSimulatorException()
        return self._simdrv

    def setBlobRead(self, bid, data):
        """Content the simulated device delivers when the host reads BLOB `bid`."""
        return self._simDevice().setBlobRead(bid, data)

    def getBlobWritten(self, bid):
        """What the host wrote to BLOB `bid` of the simulated device."""
        return self._simDevice().getBlobWritten(bid)
