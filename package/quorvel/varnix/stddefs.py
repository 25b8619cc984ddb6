"""IO-Link standard definitions that device descriptions refer to (StdVariableRef, StdEventRef,
StdErrorTypeRef): variables, ISDU error types and device events, as the IO-Link specification gives them."""


def _simple(t, bitLen, **extra):
    return dict(type=t, bitLen=bitLen, **extra)


def _u8(**extra):
    return _simple("UIntegerT", 8, **extra)


def _string(n):
    return dict(type="StringT", bitLen=8 * n, fixedLength=n, encoding="UTF-8")


def _item(subIdx, bitOffs, name, t, rw=None, default=None, description=None):
    item = dict(t, name=name, subIdx=subIdx, bitOffs=bitOffs)
    if rw:
        item["rw"] = rw
    item["default"] = default
    item["description"] = description
    return item


def _record(bitLen, items, subIdxSupport=True):
    return dict(type="RecordT", bitLen=bitLen, subIdxSupport=subIdxSupport, items=items)


SYSTEM_COMMANDS = {128: "Device Reset", 129: "Application Reset", 130: "Restore Factory Settings", 131: "Back-to-box"}
SYSTEM_COMMAND_RESERVED = [(0, 63, "Reserved"), (132, 159, "Reserved")]
# Commands a device answers when its description declares block parameterization or data storage.
BLOCK_PARAMETER_COMMANDS = {
    1: "ParamUploadStart",
    2: "ParamUploadEnd",
    3: "ParamDownloadStart",
    4: "ParamDownloadEnd",
    5: "ParamDownloadStore",
    6: "ParamBreak",
}
DATA_STORAGE_COMMANDS = {1: "DS_UploadStart", 2: "DS_UploadEnd", 3: "DS_DownloadStart", 4: "DS_DownloadEnd", 5: "DS_Break"}
LOCK_VALUES = {True: "Locked", False: "Unlocked"}
DEVICE_STATUS_VALUES = {
    0: "Device is OK",
    1: "Maintenance required",
    2: "Out of specification",
    3: "Functional check",
    4: "Failure",
}

_PAGE1_NAMES = [
    "Reserved",
    "Master Cycle Time",
    "Min Cycle Time",
    "M-Sequence Capability",
    "IO-Link Revision ID",
    "Process Data Input Length",
    "Process Data Output Length",
    "Vendor ID 1",
    "Vendor ID 2",
    "Device ID 1",
    "Device ID 2",
    "Device ID 3",
    "Reserved",
    "Reserved",
    "Reserved",
]


def _page1():
    items = [_item(k + 1, 120 - 8 * k, name, _u8(), rw="ro") for k, name in enumerate(_PAGE1_NAMES)]
    items[4]["default"] = 17  # IO-Link revision 1.1
    items.append(_item(16, 0, "System Command", _u8(singleValues=dict(SYSTEM_COMMANDS), commands=True), rw="wo"))
    return _record(128, items)


def _page2():
    items = [_item(k + 1, 120 - 8 * k, "Device-specific Parameter %d" % (k + 1), _u8()) for k in range(16)]
    return _record(128, items)


def _locks():
    names = ["Parameter Write Access", "Data Storage", "Local Parameterization", "Local User Interface"]
    items = [_item(k + 1, k, name, dict(type="BooleanT", bitLen=1, singleValues=dict(LOCK_VALUES))) for k, name in enumerate(names)]
    return _record(16, items, subIdxSupport=False)


def _var(index, rw, name, datatype, **extra):
    return dict(index=index, rw=rw, name=name, datatype=datatype, **extra)


# Keyed by the variable ids of the IODD standard definitions.
VARIABLES = {
    "V_DirectParameters_1": _var(0, "rw", "Direct Parameters - Page 1", _page1()),
    "V_DirectParameters_2": _var(1, "rw", "Direct Parameters - Page 2", _page2()),
    "V_SystemCommand": _var(
        2, "wo", "System Command", _u8(singleValues=dict(SYSTEM_COMMANDS), valueRanges=list(SYSTEM_COMMAND_RESERVED), commands=True)
    ),
    "V_DeviceAccessLocks": _var(12, "rw", "Device Access Locks", _locks()),
    "V_VendorName": _var(16, "ro", "Vendor Name", _string(64)),
    "V_VendorText": _var(17, "ro", "Vendor Text", _string(64)),
    "V_ProductName": _var(18, "ro", "Product Name", _string(64)),
    "V_ProductID": _var(19, "ro", "Product ID", _string(64)),
    "V_ProductText": _var(20, "ro", "Product Text", _string(64)),
    "V_SerialNumber": _var(21, "ro", "Serial Number", _string(16)),
    "V_HardwareRevision": _var(22, "ro", "Hardware Revision", _string(64)),
    "V_FirmwareRevision": _var(23, "ro", "Firmware Revision", _string(64)),
    "V_ApplicationSpecificTag": _var(24, "rw", "Application-specific Tag", _string(32)),
    "V_ErrorCount": _var(32, "ro", "Error Count", _simple("UIntegerT", 16)),
    "V_DeviceStatus": _var(36, "ro", "Device Status", _u8(singleValues=dict(DEVICE_STATUS_VALUES))),
    "V_DetailedDeviceStatus": _var(
        37,
        "ro",
        "Detailed Device Status",
        dict(type="ArrayT", count=64, subIdxSupport=False, element=dict(type="OctetStringT", bitLen=24, fixedLength=3)),
    ),
    "V_ProcessDataInput": _var(40, "ro", "PD Input", dict(type="ProcessDataInUnionT")),
    "V_ProcessDataOutput": _var(41, "ro", "PD Output", dict(type="ProcessDataOutUnionT")),
    "V_OffsetTime": _var(48, "rw", "Offset Time", _u8()),
}

# Identification indexes that a master reads first.
IDENT_INDEXES = range(16, 25)
DATA_STORAGE_INDEX = 3
DS_DOWNLOAD_START, DS_DOWNLOAD_END = 3, 4  # commands written to sub-index 1 of index 3
DS_LIST_ENTRIES = 70  # entries of one data-storage index list

# ISDU error types: 16-bit code (error code * 256 + additional code) -> (name, description).
ERROR_TYPES = {
    0x8000: ("Device application error - no details", "Service was denied by the technology-specific application."),
    0x8011: ("Index not available", "Read or write access attempt to a non-existing index."),
    0x8012: ("Subindex not available", "Read or write access attempt to a non-existing subindex of an existing index."),
    0x8020: ("Service temporarily not available", "Parameter not accessible due to the current state of the application."),
    0x8021: ("Service temporarily unavailable - local control", "The device is in a locally controlled operation."),
    0x8022: ("Service temporarily unavailable - device control", "The application is in a remotely triggered operation."),
    0x8023: ("Access denied", "Write access to a read-only parameter or read access to a write-only parameter."),
    0x8030: ("Parameter value out of range", "Written parameter value is outside of the permitted value range."),
    0x8031: ("Parameter value above limit", "Written parameter value is above its specified value range."),
    0x8032: ("Parameter value below limit", "Written parameter value is below its specified value range."),
    0x8033: ("Parameter length overrun", "Written parameter is longer than specified."),
    0x8034: ("Parameter length underrun", "Written parameter is shorter than specified."),
    0x8035: ("Function not available", "Written command is not supported by the application."),
    0x8036: ("Function temporarily unavailable", "Written command is unavailable due to the current state of the application."),
    0x8040: ("Invalid parameter set", "Written single parameter value collides with other parameter settings."),
    0x8041: ("Inconsistent parameter set", "Parameter set inconsistent at the end of a block parameter transfer."),
    0x8082: ("Application not ready", "The technology-specific application is temporarily unavailable."),
}
# Other names the same codes go by.
ERROR_ALIASES = {"Function unavailable": 0x8035}

# Standard device events: code -> (type, name, description).
EVENTS = {
    0x0000: ("Notification", "No malfunction", ""),
    0x1000: ("Error", "General malfunction", "Unknown error"),
    0x4000: ("Error", "Temperature fault", "Overload"),
    0x4210: ("Warning", "Device temperature overrun", "Clear source of heat"),
    0x4220: ("Warning", "Device temperature underrun", "Insulate device"),
    0x5000: ("Error", "Device hardware fault", "Exchange device"),
    0x5010: ("Error", "Component malfunction", "Repair or exchange"),
    0x5011: ("Error", "Non-volatile memory loss", "Check batteries"),
    0x5012: ("Warning", "Batteries low", "Exchange batteries"),
    0x5100: ("Error", "General power supply fault", "Check availability"),
    0x5101: ("Error", "Fuse blown or open", "Check fuse switch or exchange fuse"),
    0x5110: ("Warning", "Primary supply voltage overrun", "Check valid voltage range"),
    0x5111: ("Warning", "Primary supply voltage underrun", "Check valid voltage range"),
    0x5112: ("Warning", "Secondary supply voltage fault (Port Class B)", "Check valid voltage range"),
    0x6000: ("Error", "Device software fault", "Check firmware revision"),
    0x6320: ("Error", "Parameter error", "Check datasheet and values"),
    0x6321: ("Error", "Parameter missing", "Check datasheet"),
    0x6350: ("Error", "Parameter changed", "Check configuration"),
    0x7700: ("Error", "Wire break of a subordinate device", "Check installation"),
    **{0x7700 + n: ("Error", "Wire break of subordinate device %d" % n, "Check installation") for n in range(1, 16)},
    0x7710: ("Error", "Short circuit", "Check installation"),
    0x7711: ("Error", "Ground fault", "Check installation"),
    0x8C00: ("Error", "Technology-specific application fault", "Reset device"),
    0x8C01: ("Warning", "Simulation active", "Check operating mode"),
    0x8C10: ("Warning", "Process variable range overrun", "Process data uncertain"),
    0x8C20: ("Error", "Measurement range exceeded", "Check application"),
    0x8C30: ("Warning", "Process variable range underrun", "Process data uncertain"),
    0x8C40: ("Warning", "Maintenance required - Cleaning", "Clean device"),
    0x8C41: ("Warning", "Maintenance required - Refill", "Refill device"),
    0x8C42: ("Warning", "Maintenance required - Wear and tear", "Exchange wear and tear parts"),
}
