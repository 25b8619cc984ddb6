"""The vendor classes of _Corvane: tree, lookup order, class data, operations with their kinds and
signatures, every one with its body."""
import enum
import inspect
import json
import os

import pytest
from _signature_probe import signature
from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

MODULE = "quorvel.base._Corvane"

# the top-level classes, in the order the module creates them
LOAD_ORDER = [
    'RirMasterDriver',
    'RirCommDriver',
    'RirIpCommDriver',
    'RirIpBaseDriver',
    'RirIpMasterDriver',
    'BalluffMasterDriver',
    'RirIp',
    'RestCommDriver',
    'RestBaseDriver',
    'RestIpCommDriver',
    'RestIpBaseDriver',
    'RestMasterDriver',
    'RestIpMasterDriver',
    'RestIp',
    'IfmCommDriver',
    'IfmBaseDriver',
    'IfmIpCommDriver',
    'IfmIpBaseDriver',
    'IfmMasterDriver',
    'IfmIpMasterDriver',
    'IfmIp',
    'RirUsbSerialBaseDriver',
    'RirUsbCommDriver',
    'RirUsbSerialMasterDriver',
    'RirUsbSerial',
    'IfmUsbSerialBaseDriver',
    'IfmUsbCommDriver',
    'IfmUsbSerialMasterDriver',
    'IfmUsbSerial',
    'TurckIpBaseDriver',
    'TurckIpMasterDriver',
    'TurckIp',
    'Iq2CommDriver',
    'Iq2BaseDriver',
    'Iq2IpCommDriver',
    'Iq2IpBaseDriver',
    'Iq2MasterDriver',
    'Iq2IpMasterDriver',
    'Iq2Ip',
    'Iq2UsbSerialBaseDriver',
    'Iq2UsbCommDriver',
    'Iq2UsbSerialMasterDriver',
    'Iq2UsbSerial',
    'ViVodBaseDriver',
    'ViVodIpCommDriver',
    'ViVodIpBaseDriver',
    'ViVodMasterDriver',
    'ViVodIpMasterDriver',
    'ViVodIp',
    'ViVodBleBaseDriver',
    'ViVodBleMasterDriver',
    'ViVodBle',
]

# qualified name, bases, docstring, lookup order after the class itself (None: not pinned here)
CLASSES = [
    ('RirMasterDriver.PortCommand', ['IntEnum'], 'Commands that switch the state of a port through SM_SetCommand; not every change of state is allowed at any time.',
     None),
    ('RirMasterDriver', ['CommonMasterDriver'], 'RIR master communication driver.',
     ['CommonMasterDriver', 'IoddMasterDriver']),
    ('RirCommDriver', [], 'RIR communication driver.', []),
    ('RirIpCommDriver', ['RirCommDriver', 'IpCommDriver'], 'RIR IP comm driver.',
     ['RirCommDriver', 'IpCommDriver', 'CommDriver']),
    ('RirIpBaseDriver', ['HttpBaseDriver', 'UdpBaseDriver', 'RirIpCommDriver'], 'RIR IP base driver.',
     ['HttpBaseDriver', 'UdpBaseDriver', 'EthBaseDriver', 'IoddBaseDriver', 'RirIpCommDriver', 'RirCommDriver', 'IpCommDriver', 'CommDriver']),
    ('RirIpMasterDriver.RirIpMasterCommands', ['IoddMasterDriver.IpMasterCommands'], 'RIR-IP master commands.',
     ['IoddMasterDriver.IpMasterCommands', 'Tessaly.MasterCommands']),
    ('RirIpMasterDriver', ['IpMasterDriver', 'RirMasterDriver'], 'RIR IP master.',
     ['IpMasterDriver', 'RirMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', ['RirIpMasterDriver.RirIpMasterCommands'], 'Balluff V1 master commands additionally to RirIpMasterDriver.RirIpMasterCommands.',
     ['RirIpMasterCommands', 'IoddMasterDriver.IpMasterCommands', 'Tessaly.MasterCommands']),
    ('BalluffMasterDriver.BalluffMasterCommandsV2', ['BalluffMasterDriver.BalluffMasterCommandsV1'], 'Balluff V2 master commands additionally to V1.',
     ['BalluffMasterCommandsV1', 'RirIpMasterCommands', 'IoddMasterDriver.IpMasterCommands', 'Tessaly.MasterCommands']),
    ('BalluffMasterDriver', ['RirIpMasterDriver'], 'Balluff webserver master.',
     ['RirIpMasterDriver', 'IpMasterDriver', 'RirMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('RirIp', ['CommonDrv'], 'RIR IP driver.', ['CommonDrv', 'Corvane']),
    ('RestCommDriver.PortStatus', ['DrvEnum'], 'Port status', None),
    ('RestCommDriver', [], 'REST API communication driver.', []),
    ('RestBaseDriver', [], 'Rest API base driver.', []),
    ('RestIpCommDriver', ['RestCommDriver', 'IpCommDriver'], 'REST API IP comm driver.',
     ['RestCommDriver', 'IpCommDriver', 'CommDriver']),
    ('RestIpBaseDriver', ['HttpBaseDriver', 'RestBaseDriver', 'RestIpCommDriver'], 'Rest API IP base driver.',
     ['HttpBaseDriver', 'EthBaseDriver', 'IoddBaseDriver', 'RestBaseDriver', 'RestIpCommDriver', 'RestCommDriver', 'IpCommDriver', 'CommDriver']),
    ('RestMasterDriver.RestMasterCommands', ['IoddMasterDriver.IpMasterCommands'], 'REST API master commands', None),
    ('RestMasterDriver.BalluffRestMasterCommands', ['RestMasterDriver.RestMasterCommands'], 'Balluff specific REST API master commands',
     ['RestMasterCommands', 'IoddMasterDriver.IpMasterCommands', 'Tessaly.MasterCommands']),
    ('RestMasterDriver.SickRestMasterCommands', ['RestMasterDriver.RestMasterCommands'], 'Sick specific REST API master commands',
     ['RestMasterCommands', 'IoddMasterDriver.IpMasterCommands', 'Tessaly.MasterCommands']),
    ('RestMasterDriver', ['CommonMasterDriver'], 'REST API master communication driver.',
     ['CommonMasterDriver', 'IoddMasterDriver']),
    ('RestIpMasterDriver', ['IpMasterDriver', 'RestMasterDriver'], 'REST API IP master.',
     ['IpMasterDriver', 'RestMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('RestIp', ['CommonDrv'], 'REST API IP driver.', ['CommonDrv', 'Corvane']),
    ('IfmCommDriver.Duration', ['DrvStrEnum'], 'Value or notifiction duration.', None),
    ('IfmCommDriver.PortStatus', ['DrvEnum'], 'Port status', None),
    ('IfmCommDriver', [], 'ifm communication driver.', []),
    ('IfmBaseDriver', [], 'ifm base driver.', []),
    ('IfmIpCommDriver', ['IfmCommDriver', 'IpCommDriver'], 'ifm IP comm driver.',
     ['IfmCommDriver', 'IpCommDriver', 'CommDriver']),
    ('IfmIpBaseDriver', ['HttpBaseDriver', 'TcpListenerBaseDriver', 'IfmBaseDriver', 'IfmIpCommDriver'], 'ifm IP base driver.',
     ['HttpBaseDriver', 'EthBaseDriver', 'TcpListenerBaseDriver', 'IoddBaseDriver', 'IfmBaseDriver', 'IfmIpCommDriver', 'IfmCommDriver', 'IpCommDriver', 'CommDriver']),
    ('IfmMasterDriver.IfmMasterCommands', ['IoddMasterDriver.IpMasterCommands'], 'ifm master commands.\nAdded in version 1.6.6.',
     ['IoddMasterDriver.IpMasterCommands', 'Tessaly.MasterCommands']),
    ('IfmMasterDriver', ['CommonMasterDriver'], 'ifm master communication driver.',
     ['CommonMasterDriver', 'IoddMasterDriver']),
    ('IfmIpMasterDriver', ['IpMasterDriver', 'IfmMasterDriver'], 'ifm IP master.',
     ['IpMasterDriver', 'IfmMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('IfmIp', ['CommonDrv'], 'ifm IP driver.', ['CommonDrv', 'Corvane']),
    ('IfmUsbSerialBaseDriver', ['SerialBaseDriver', 'IfmBaseDriver'], 'ifm USB base driver.',
     ['SerialBaseDriver', 'IoddBaseDriver', 'IfmBaseDriver']),
    ('IfmUsbCommDriver', ['UsbCommDriver', 'IfmCommDriver'], 'ifm USB comm driver.',
     ['UsbCommDriver', 'CommDriver', 'IfmCommDriver']),
    ('IfmUsbSerialMasterDriver', ['UsbSerialMasterDriver', 'IfmMasterDriver', 'IfmUsbCommDriver'], 'ifm USB master driver.',
     ['UsbSerialMasterDriver', 'IfmMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver', 'IfmUsbCommDriver', 'UsbCommDriver', 'CommDriver', 'IfmCommDriver']),
    ('IfmUsbSerial', ['UsbSerial'], 'ifm USB IO-Link driver.', ['UsbSerial', 'CommonDrv', 'Corvane']),
    ('TurckIpBaseDriver', ['HttpBaseDriver', 'UdpBaseDriver', 'IpCommDriver'], 'Turck IP base driver.',
     ['HttpBaseDriver', 'UdpBaseDriver', 'EthBaseDriver', 'IoddBaseDriver', 'IpCommDriver', 'CommDriver']),
    ('TurckIpMasterDriver.TurckMasterCommands', ['IoddMasterDriver.IpMasterCommands'], 'Turck master commands (added in version 1.7.0).',
     ['IoddMasterDriver.IpMasterCommands', 'Tessaly.MasterCommands']),
    ('TurckIpMasterDriver', ['TcpMasterDriver', 'CommonMasterDriver'], 'Turck IP master.',
     ['TcpMasterDriver', 'IpMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('TurckIp', ['CommonDrv'], 'Turck IP driver.', ['CommonDrv', 'Corvane']),
    ('RirUsbSerialBaseDriver', ['SerialBaseDriver'], 'RIR USB base driver.', ['SerialBaseDriver', 'IoddBaseDriver']),
    ('RirUsbCommDriver', ['UsbCommDriver', 'RirCommDriver'], 'RIR USB comm driver.',
     ['UsbCommDriver', 'CommDriver', 'RirCommDriver']),
    ('RirUsbSerialMasterDriver.RirUsbMasterCommands', ['Tessaly.MasterCommands'], 'RIR-USB master commands.',
     ['Tessaly.MasterCommands']),
    ('RirUsbSerialMasterDriver.SensorStatus', ['IntEnum'], 'Sensor Status', None),
    ('RirUsbSerialMasterDriver', ['UsbSerialMasterDriver', 'RirUsbCommDriver', 'RirMasterDriver'], 'RIR USB master driver.',
     ['UsbSerialMasterDriver', 'RirUsbCommDriver', 'UsbCommDriver', 'CommDriver', 'RirCommDriver', 'RirMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('RirUsbSerial', ['UsbSerial'], 'RIR USB IO-Link driver.', ['UsbSerial', 'CommonDrv', 'Corvane']),
    ('Iq2CommDriver.PortStatus', ['DrvEnum'], 'Port status', None),
    ('Iq2CommDriver', [], 'IQ2 communication driver.', []),
    ('Iq2BaseDriver', [], 'IQ2 base driver.', []),
    ('Iq2IpCommDriver', ['Iq2CommDriver', 'IpCommDriver'], 'IQ2 IP comm driver.',
     ['Iq2CommDriver', 'IpCommDriver', 'CommDriver']),
    ('Iq2IpBaseDriver', ['UdpBaseDriver', 'IoddBaseDriver', 'Iq2BaseDriver', 'Iq2IpCommDriver'], 'IQ2 IP base driver.',
     ['UdpBaseDriver', 'EthBaseDriver', 'IoddBaseDriver', 'Iq2BaseDriver', 'Iq2IpCommDriver', 'Iq2CommDriver', 'IpCommDriver', 'CommDriver']),
    ('Iq2MasterDriver.Iq2MasterCommands', ['IoddMasterDriver.IpMasterCommands'], 'IQ2 master commands',
     ['IoddMasterDriver.IpMasterCommands', 'MasterCommands']),
    ('Iq2MasterDriver', ['CommonMasterDriver'], 'IQ2 master communication driver.',
     ['CommonMasterDriver', 'IoddMasterDriver']),
    ('Iq2IpMasterDriver', ['TcpMasterDriver', 'Iq2MasterDriver'], 'IQ2 IP master.',
     ['TcpMasterDriver', 'IpMasterDriver', 'Iq2MasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('Iq2Ip', ['CommonDrv'], 'IQ2 IP driver.', ['CommonDrv', 'Corvane']),
    ('Iq2UsbSerialBaseDriver', ['SerialBaseDriver', 'Iq2BaseDriver'], 'IQ2 USB base driver.',
     ['SerialBaseDriver', 'IoddBaseDriver', 'Iq2BaseDriver']),
    ('Iq2UsbCommDriver', ['UsbCommDriver', 'Iq2CommDriver'], 'IQ2 USB comm driver.',
     ['UsbCommDriver', 'CommDriver', 'Iq2CommDriver']),
    ('Iq2UsbSerialMasterDriver', ['UsbSerialMasterDriver', 'Iq2MasterDriver', 'Iq2UsbCommDriver'], 'IQ2 USB master driver.',
     ['UsbSerialMasterDriver', 'Iq2MasterDriver', 'CommonMasterDriver', 'IoddMasterDriver', 'Iq2UsbCommDriver', 'UsbCommDriver', 'CommDriver', 'Iq2CommDriver']),
    ('Iq2UsbSerial', ['UsbSerial'], 'IQ2 USB IO-Link driver.', ['UsbSerial', 'CommonDrv', 'Corvane']),
    ('ViVodBaseDriver', [], 'vi-Vod base driver.', []),
    ('ViVodIpCommDriver', ['IpCommDriver'], 'vi-Vod IP comm driver.', ['IpCommDriver', 'CommDriver']),
    ('ViVodIpBaseDriver', ['ViVodBaseDriver', 'UdpBaseDriver', 'IoddBaseDriver', 'ViVodIpCommDriver'], 'vi-Vod IP base driver.',
     ['ViVodBaseDriver', 'UdpBaseDriver', 'EthBaseDriver', 'IoddBaseDriver', 'ViVodIpCommDriver', 'IpCommDriver', 'CommDriver']),
    ('ViVodMasterDriver', ['CommonMasterDriver'], 'vi-Vod master communication driver.',
     ['CommonMasterDriver', 'IoddMasterDriver']),
    ('ViVodIpMasterDriver', ['IpMasterDriver', 'ViVodMasterDriver'], 'vi-Vod IP master.',
     ['IpMasterDriver', 'ViVodMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('ViVodIp', ['CommonDrv'], 'vi-Vod IP driver.', ['CommonDrv', 'Corvane']),
    ('ViVodBleBaseDriver', ['ViVodBaseDriver', 'BleBaseDriver'], 'vi-Vod Bluetooth LE base driver.',
     ['ViVodBaseDriver', 'BleBaseDriver', 'IoddBaseDriver']),
    ('ViVodBleMasterDriver', ['BleMasterDriver', 'UsbCommDriver', 'ViVodMasterDriver'], 'vi-Vod Bluetooth LE master.',
     ['BleMasterDriver', 'UsbCommDriver', 'CommDriver', 'ViVodMasterDriver', 'CommonMasterDriver', 'IoddMasterDriver']),
    ('ViVodBle', ['CommonDrv'], 'vi-Vod Bluetooth LE driver.', ['CommonDrv', 'Corvane']),
]

# the names of each class body, in order (enum members are checked by ENUMS)
BODIES = {
    'RirMasterDriver.PortCommand': '',
    'RirMasterDriver': (
        'PortCommand __init__ isWrongDevice getPortMode getPortConfig setPortConfig getMode getDeviceInfo '
        'read write readProcessData writeProcessData transferProcessData getWriteProcessData readDigitalInput '
        'writeDigitalOutput getWriteDigitalOutput readSioInput writeSioOutput getWriteSioOutput '
        'prepareMultiData readMultiData readAllPDin writeMultiData getStreamingSpec streamProcessDataStartCmd '
        'parseStreamProcessDataCmd getStatusPdInvalid dataStorageCommand getDataStorage setDataStorage '
        'setWriteProcessDataValid _isPortActive _getDioPort _checkPortRet _checkAndReactivateIolinkMode '
        '_setPortConfig _readPortModes _getNumPorts _readProcessData _writeProcessDataAll _writeProcessData '
        '_processPdIn _readDataStorage _readDataStorageChunk _writeDataStorage _setDataStorageChunk '
        '_setCommand _processTMGmsg _processRIR _sendTMGdata _recvRIR _processDioEvent _parsePdPorts '
        'isMasterEventCode getMasterEventName getMasterEventDef multiDataCapabilities _processPDret _cqToRaw '
        '_dioToRaw _modeToRaw _cqFromRaw _dioFromRaw _modeFromRaw _processDataStorageData _crc16Xmodem '
        '_genDataStorageData _genDataStorageChunk'
    ),
    'RirCommDriver': '',
    'RirIpCommDriver': '__init__',
    'RirIpBaseDriver': (
        '_dtool _discovery _modeCQmap _modeDIOmap __init__ close getMaster discover _processDiscoverRet '
        '_processDiscoverData discoveryBlink getMasterInfo readEvent getStatusEventAvailable refreshOptions '
        '_processStream _checkAndStopStreaming _streamProcessDataStopCmd _sendRIR _sendTMGnoLock _sendTMGdata '
        '_recvRIR _processRIR _processTMGmsg _checkUpdateEvents driverName getMasterDriverType '
        'isMasterEventCode getMasterEventName _getMasterInfo'
    ),
    'RirIpMasterDriver.RirIpMasterCommands': '__init__ factoryReset setRTC',
    'RirIpMasterDriver': (
        'RirIpMasterCommands __init__ connect connected disconnect getMasterInfo getDataStorage '
        'setDataStorage readEvent getStatusEventAvailable disableEventChecking enableEventChecking '
        'getIoddMasterBridge streamProcessDataStopCmd _activatePorts _setDataStorageChunk _hasData '
        '_checkRefreshConnection _sendConnectCmd _processTMGmsg _processRIR _sendTMGdata _recvRIR __repr__ '
        'driverName getBaseDriverType getDriverType'
    ),
    'BalluffMasterDriver.BalluffMasterCommandsV1': 'configNames login logout reboot getLog clearLog getStatus',
    'BalluffMasterDriver.BalluffMasterCommandsV2': 'getRTC',
    'BalluffMasterDriver': (
        'BalluffMasterCommandsV1 BalluffMasterCommandsV2 __init__ getDriverInfo getMasterWebServerInfo '
        'getMasterInfo _getHtml _postHtmlRaw _postHtml _getJson _findLineData driverName'
    ),
    'RirIp': (
        '__init__ connected disconnect connect read write setWriteProcessDataValid _updateTimeout __repr__ '
        'getBaseDriverType getMasterDriverType'
    ),
    'RestCommDriver.PortStatus': 'active',
    'RestCommDriver': (
        'FORMAT _httpCodes _tree _jsonCodes PortStatus __init__ _checkUpdateEvents _readJsonCodes '
        '_getMasterInfo _setTlgValueStr _setTlgValue _getTlgWithNoneCode _getTlg'
    ),
    'RestBaseDriver': '__init__',
    'RestIpCommDriver': '__init__',
    'RestIpBaseDriver': (
        '_discoverTimeout __init__ getMaster getMasterInfo discoveryBlink refreshOptions readGatewayEvent '
        'driverName getMasterDriverType'
    ),
    'RestMasterDriver.RestMasterCommands': (
        '_annots __init__ configNames getTreeInfo getTree getTreeTags helpTree getValue setValue execService '
        'reboot reset _getTree _chkDlTree _rawGetTree _getTypeInfo _getExampInfo _getPropInfo _getSimpleInfo '
        '_isAdrSpec _getTreeInfo _getType _getSchema _getTypeName _isAnnot _getParameters _getDef _getTreeRef '
        '_getHelpAdr _getAdr'
    ),
    'RestMasterDriver.BalluffRestMasterCommands': 'login',
    'RestMasterDriver.SickRestMasterCommands': (
        '_portOwners findMe getPortOwner setPortOwner getDataValue _checkRet setDataValue _chkDlTree'
    ),
    'RestMasterDriver': (
        'RestMasterCommands BalluffRestMasterCommands SickRestMasterCommands _modeCQmap _modeDIOmap '
        '_dsmodeMap __init__ isWrongDevice getPortMode getPortConfig setPortConfig getDeviceInfo read '
        'prepareMultiData readMultiData writeMultiData write readEvent getStatusPdInvalid readProcessData '
        'writeProcessData transferProcessData getWriteProcessData readDigitalInput writeDigitalOutput '
        'getWriteDigitalOutput readSioInput writeSioOutput getWriteSioOutput getStreamingSpec '
        'streamProcessDataStartCmd parseStreamProcessDataCmd streamProcessDataStopCmd getDataStorage '
        'setDataStorage dataStorageCommand disableEventChecking enableEventChecking isMasterEventCode '
        'getMasterEventName _getModeVals _readPortModes _getStatusEventAvailableDirect _getNumPorts '
        '_isPortActive _getMasterCycleTime _getPortStatus _checkAndReactivateIolinkMode _readDsChunkSize '
        '_readDataStorage _writeDataStorage _activatePorts _readProcessData _writeProcessData _setTlgValueStr '
        '_setTlgValue _getTlg _getTlgWithNoneCode __repr__ multiDataCapabilities getMasterEventDef '
        '_processDataStorageData _genDataStorageData _getIolEventAdr _getGatewayEventAdr _getDsAdr '
        '_getBlockAdr _getParamAdr _getDevAdr _getDevsAdr _getPortAdr _getMasterAdr _getMastersAdr '
        '_getGatewayAdr _getBaseAdr'
    ),
    'RestIpMasterDriver': (
        '__init__ connect connected disconnect getMasterInfo getStatusEventAvailable getMinEventCheckPeriod '
        'driverName getBaseDriverType getDriverType'
    ),
    'RestIp': (
        '__init__ connected disconnect connect read write setWriteProcessDataValid _updateTimeout __repr__ '
        'getBaseDriverType getMasterDriverType'
    ),
    'IfmCommDriver.Duration': '',
    'IfmCommDriver.PortStatus': 'active',
    'IfmCommDriver': (
        'Duration PortStatus _checkUpdateEvents _getTagInfo _getMasterInfo _getTlgValue _getTlgMulti '
        '_getTlgData _setTlgValueStr _setTlgValue _getSubscriptionInfo _subscribe _unsubscribe _getTlg '
        '_getTreeSub _getTreeValueList _getTreeType _getTreeValueInfo _getServicesEnd _hasService '
        '_getServices'
    ),
    'IfmBaseDriver': '__init__ _getTree _getSubscribedPorts',
    'IfmIpCommDriver': '__init__',
    'IfmIpBaseDriver': (
        '_discoverTimeout _codes __init__ getMaster getMasterInfo discover discoveryBlink refreshOptions '
        '_getSmobListenerAddrPorts _getSmobListenerDtMs _startSmobListener _stopSmobListener '
        '_getTimerListenerAddrAdrs _getTimerListenerDtMs _getTimerActiveIndexes _hasTimerSubscribedPort '
        '_startTimerListener _stopTimerListener _getEventListenerAddrPorts _hasEventSubscribedPort '
        '_startEventListener _stopEventListener _hasSubscribedPort _eventListener _processTimer _timerPush '
        '_getTlgValue _getTlgMulti _getTlgData _setTlgValueStr _setTlgValue _getTlg _sendRcv driverName '
        'getMasterDriverType _getCodeText _getError _getErrorDescription'
    ),
    'IfmMasterDriver.IfmMasterCommands': (
        '__init__ configNames getStatus getIotSetup getIotSecurity getFieldbusSetup getAccessRights '
        'setAccessRights getPortPowerControl getTimerSubscriptionInfo unsubscribeTimer factoryReset reboot '
        'getTree helpTree getTreeValue getTreeValueRaw setTreeValue execTreeService _rawGetTree'
    ),
    'IfmMasterDriver': (
        'STR_IOT_SETUP STR_IOLINK_MASTER STR_IOLINK_EVENT STR_IOLINK_DEVICE STR_COUNTER IfmMasterCommands '
        '__init__ isWrongDevice getPortMode getPortConfig setPortConfig getDeviceInfo read prepareMultiData '
        'readMultiData write readEvent readProcessData writeProcessData transferProcessData '
        'getWriteProcessData readDigitalInput writeDigitalOutput getWriteDigitalOutput readSioInput '
        'writeSioOutput getWriteSioOutput getDataStorage setDataStorage dataStorageCommand getStreamingSpec '
        'streamProcessDataStartCmd parseStreamProcessDataCmd streamProcessDataStopCmd _readPortModes '
        '_getEventPorts _getStatusEventAvailableDirect _getNumPorts _getDsMode _isPortActive '
        '_getMasterCycleTime _getPortStatus _checkAndReactivateIolinkMode _readDsChunkSize _readDataStorage '
        '_writeDataStorage _activatePorts _readProcessData _writeProcessData _readDigitalInput '
        '_writeDigitalOutput _getTimerInterval _setTimerInterval _getTimerSubscriptionInfo _subscribeTimer '
        '_unsubscribeTimer _setSmobAddr _setSmobInterval _enableSmobPort _disableSmobPort _setSmobSendData '
        '_getIolEventsSubscriptionInfo _subscribeIolEvents _unsubscribeIolEvents _getTree '
        '_getTlgValueNotAvail _getTlgValueNotExist _getTlgValueWithNoneCode _getTlgTreeValue _getTlgValue '
        '_getTlgMultiTreeValues _getTlgMulti _getTlgData _setTlgValueNotExist _setTlgValueWithNoneCode '
        '_setTlgValueStr _setTlgTreeValue _setTlgValue _getTlg __repr__ isMasterEventCode getMasterEventName '
        'getMasterEventDef multiDataCapabilities _getIolEventAdr _getPortEventAdr _getTimerIntervalAdr '
        '_getTimerCounterAdr _getTimerAdr _getSmobAdr _getIotSetupAdr _getPdInAdrs _getDevAdr _getDsAdr '
        '_getPortAdr _parseAdrPort'
    ),
    'IfmIpMasterDriver': (
        '__init__ connect connected disconnect getMasterInfo getStatusEventAvailable getStatusPdInvalid '
        'streamProcessDataStartCmd parseStreamProcessDataCmd streamProcessDataStopCmd disableEventChecking '
        'enableEventChecking _hasData _checkMasterComm _processEvent _getSubscriptionCallback '
        '_initEventCallbackIp _getEventCallbackAddr _startEventCallback _stopEventCallback _hasEventListener '
        '_addEventListener _removeEventListener _startPdListener _disableSmobAll _unsubscribeTimers '
        '_unsubscribeSmobTimer _stopPdListener _hasTimerListener _addTimerListener _removeTimerListener '
        '_resubscribeTimer getMinEventCheckPeriod driverName getBaseDriverType getDriverType'
    ),
    'IfmIp': (
        '__init__ connected disconnect connect read write setWriteProcessDataValid _updateTimeout __repr__ '
        'getBaseDriverType getMasterDriverType'
    ),
    'IfmUsbSerialBaseDriver': '__init__ discover discoveryBlink driverName getMasterDriverType',
    'IfmUsbCommDriver': '__init__',
    'IfmUsbSerialMasterDriver': (
        '__init__ getMasterInfo getStatusEventAvailable getLostDeviceInfo getStatusPdInvalid _checkMasterComm '
        '_sendRcv _sendRcvLock _sendRcvNoLock getDefaultEventCheckPeriod getMinEventCheckPeriod driverName '
        'getBaseDriverType getDriverType'
    ),
    'IfmUsbSerial': 'setWriteProcessDataValid getBaseDriverType getMasterDriverType',
    'TurckIpBaseDriver': (
        'REFLECT_TABLE __init__ close discoveryBlink getMaster getMasterInfo discover discoverHttp '
        'discoverUdp refreshOptions _processMasterEventsState _checkUpdateEvents _processDiscoverRet '
        '_checkAndStopStreaming _processDiscoverData _reqDiscover _decodeDiscover _pdWrite _pdRead _setName '
        '_isduRequest _isduRead _isduWrite _reqTcp _decodeIsduRead _decodeIp _decodeTcp _decodeTcpString '
        '_decodeString _reqHttp _crc _reflectbitorder driverName getMasterDriverType'
    ),
    'TurckIpMasterDriver.TurckMasterCommands': '__init__ configNames getStatistics getDiagnostics _statusValue',
    'TurckIpMasterDriver': (
        '_masterEventsOwn TurckMasterCommands __init__ connect disconnect refreshOptions getMasterInfo '
        'readFirmwareVer isWrongDevice getPortMode getPortConfig getPortConfigs setPortConfig getDeviceInfo '
        'read write readAllPDin readIdent readPage1 readProcessData writeProcessData transferProcessData '
        'getWriteProcessData readDigitalInput readSioInput writeDigitalOutput writeSioOutput '
        'getWriteDigitalOutput getWriteSioOutput writeAllPDout getStatusPdInvalid getDataStorage '
        'setDataStorage dataStorageCommand prepareMultiData readMultiData writeMultiData getStreamingSpec '
        'streamProcessDataStartCmd parseStreamProcessDataCmd streamProcessDataStopCmd getStatusEventAvailable '
        'readEvent isMasterEventCode getMasterEventName disableEventChecking enableEventChecking '
        '_activateReadPortModes _activateSetPortConfigs _activateDeactivatePorts _isPortActive '
        '_checkAndReactivateIolinkMode _setRead _readBack _readAllPdData _checkPdInLen _startEventCallback '
        '_stopEventCallback _startConnRefresh _stopConnRefresh _readEventFromHistory '
        '_getStatusEventAvailableDirect multiDataCapabilities _processMasterEventsState '
        '_checkRefreshConnection _readEventHist _parseEventHist _parseRawEvent _readEventsActive '
        '_activatePorts _readPortData _readMasterTagName _getNumPorts _readMasterMac _readNetCfg '
        '_readDiagWrongDev _readDiag _readStatisticsStatusPreop _readStatisticsStatusDataLink _readStatistics '
        '_readGomString _readGomInt _readGomRevision _readGom _writeGom _readIdx driverName getBaseDriverType '
        'getDriverType getMasterEventDef _decodePortConfig _encodePortConfig _rwIdent __repr__'
    ),
    'TurckIp': (
        '__init__ connected disconnect connect read write setWriteProcessDataValid hasIolink _updateTimeout '
        '__repr__ getBaseDriverType getMasterDriverType'
    ),
    'RirUsbSerialBaseDriver': '__init__ discover discoveryBlink driverName getMasterDriverType',
    'RirUsbCommDriver': '__init__',
    'RirUsbSerialMasterDriver.RirUsbMasterCommands': '__init__ setTransparentMode',
    'RirUsbSerialMasterDriver.SensorStatus': '__repr__',
    'RirUsbSerialMasterDriver': (
        'RirUsbMasterCommands SensorStatus __init__ setPortConfig readEvent getStatusEventAvailable '
        'getMasterInfo getDataStorage setDataStorage streamProcessDataStopCmd getLostDeviceInfo '
        '_activatePorts _setDataStorageChunk _sendRIR _sendTMGnoLock _sendTMGdata _hasData _recvRIR '
        '_processTMGmsg _processRIR _checkUpdateEvents __repr__ driverName getBaseDriverType getDriverType'
    ),
    'RirUsbSerial': 'setWriteProcessDataValid getBaseDriverType getMasterDriverType',
    'Iq2CommDriver.PortStatus': 'active',
    'Iq2CommDriver': 'PortStatus _checkUpdateEvents',
    'Iq2BaseDriver': '',
    'Iq2IpCommDriver': '__init__',
    'Iq2IpBaseDriver': (
        '__init__ getMaster getMasterInfo discover discoveryBlink refreshOptions _processDiscoverRet '
        '_processDiscoverData _checkAndStopStreaming driverName getMasterDriverType'
    ),
    'Iq2MasterDriver.Iq2MasterCommands': (
        '__init__ powerControl setIsduCacheMode interferenceActivateInvalidMSeq factoryReset reboot'
    ),
    'Iq2MasterDriver': (
        'isduErrorsDef Iq2MasterCommands __init__ getMasterInfo getStatusEventAvailable getStatusPdInvalid '
        'isWrongDevice getPortMode getPortConfig setPortConfig getDeviceInfo read prepareMultiData '
        'readMultiData write readEvent readProcessData writeProcessData transferProcessData '
        'getWriteProcessData readDigitalInput writeDigitalOutput getWriteDigitalOutput readSioInput '
        'writeSioOutput getWriteSioOutput getDataStorage setDataStorage dataStorageCommand getStreamingSpec '
        'streamProcessDataStartCmd parseStreamProcessDataCmd streamProcessDataStopCmd _readPortModes '
        '_getNumPorts _getStatusOd _getStatusPdOutSet _getStatus _getStatusEx _getStatusPdIn '
        '_checkAndReactivateIolinkMode _activatePorts _getPortStatus _getMasterCycleTime _isPortActive _readParam '
        '_writeParam _iolCmd _serviceModeCmd _iq2comm '
        '_iq2sendRcv _iq2sendRcvLock _parseRawEvent _calc6bitChecksum __repr__ isMasterEventCode '
        'getMasterEventName getMasterEventDef multiDataCapabilities'
    ),
    'Iq2IpMasterDriver': (
        '__init__ disableEventChecking enableEventChecking _hasData _iq2sendRcvNoLock _iq2processEvent '
        'getMinEventCheckPeriod driverName getBaseDriverType getDriverType'
    ),
    'Iq2Ip': (
        '__init__ connected disconnect connect read write setWriteProcessDataValid _updateTimeout __repr__ '
        'getBaseDriverType getMasterDriverType'
    ),
    'Iq2UsbSerialBaseDriver': '__init__ discover discoveryBlink driverName getMasterDriverType',
    'Iq2UsbCommDriver': '__init__',
    'Iq2UsbSerialMasterDriver': (
        '_errors __init__ getLostDeviceInfo _iq2processEvent _iq2sendRcvNoLock getDefaultEventCheckPeriod '
        'getMinEventCheckPeriod driverName getBaseDriverType getDriverType'
    ),
    'Iq2UsbSerial': 'setWriteProcessDataValid getBaseDriverType getMasterDriverType',
    'ViVodBaseDriver': 'discoveryBlink',
    'ViVodIpCommDriver': '__init__',
    'ViVodIpBaseDriver': (
        '__init__ getMaster getMasterInfo _getMasterInfo discover refreshOptions _processDiscoverRet '
        '_processDiscoverFound '
        '_readCmdStr _writeCmd _writeCmdEx _sendRcv _sendRcvNoLock _send _rcv _processMasterEventsState '
        '_processDiscoverData _checkAndStopStreaming driverName getMasterDriverType'
    ),
    'ViVodMasterDriver': (
        'isduErrorsDef __init__ getStatusEventAvailable getStatusPdInvalid isWrongDevice getPortMode '
        'getPortConfig setPortConfig getDeviceInfo _getWrongDeviceInfo getLostDeviceInfo prepareMultiData '
        'readMultiData readEvent getWriteProcessData readDigitalInput writeDigitalOutput '
        'getWriteDigitalOutput readSioInput writeSioOutput getWriteSioOutput getDataStorage setDataStorage '
        'dataStorageCommand getStreamingSpec parseStreamProcessDataCmd _processMasterEventsState '
        '_parseViVodRawEvent _readPortModes _getNumPorts _activatePorts _checkAndReactivateIolinkMode '
        '__repr__ isMasterEventCode getMasterEventName getMasterEventDef multiDataCapabilities '
        '_processMasterViVodEventsState _genIsduCmd _genCmd _checkCmdRet _processCmdRet _processIsduRet'
    ),
    'ViVodIpMasterDriver': (
        '__init__ connect disconnect read write readProcessData writeProcessData transferProcessData '
        'setWriteProcessDataValid getMasterInfo streamProcessDataStartCmd streamProcessDataStopCmd '
        'getIoddMasterBridge disableEventChecking enableEventChecking _startConnRefresh _stopConnRefresh '
        '_hasData _checkRefreshConnection _sendConnectCmd _readCmdStr _writeCmd _writeCmdEx '
        'getStreamPdInterval getMinEventCheckPeriod driverName getBaseDriverType getDriverType'
    ),
    'ViVodIp': (
        '__init__ connected disconnect connect read write setWriteProcessDataValid _updateTimeout __repr__ '
        'getBaseDriverType getMasterDriverType'
    ),
    'ViVodBleBaseDriver': (
        'RW_UUID R_PD_IN_UUID __init__ getMaster getMasterInfo discover refreshOptions _getMasterInfo '
        '_processDiscoverAdv _checkAndStopStreaming isAsync driverName getMasterDriverType'
    ),
    'ViVodBleMasterDriver': (
        '__init__ create connect disconnect read write readPage1 readProcessData writeProcessData '
        'transferProcessData setWriteProcessDataValid getMasterInfo streamProcessDataStartCmd '
        'streamProcessDataStopCmd disableEventChecking enableEventChecking _hasData _pdHandler _rwHandler '
        '_readCmdStr _writeCmd _writeCmdEx _devDisconnectedCb _initAfterConnect _cleanupBeforeDisonnect '
        'getMinEventCheckPeriod driverName getBaseDriverType getDriverType _processMasterEventsState'
    ),
    'ViVodBle': (
        '__init__ connected disconnect connect read write readProcessData writeProcessData '
        'transferProcessData setWriteProcessDataValid readEvent _updateTimeout __repr__ getBaseDriverType '
        'getMasterDriverType'
    ),
}

# class, operation, kind (m instance, s static, c class method, a coroutine, ca coroutine class
# method, h coroutine through hybrid_method), signature as inspect shows it
OPS = [
    ('RirMasterDriver', '__init__', 'm', 'self, baseDrv, address, options, connect, numPorts'),
    ('RirMasterDriver', 'isWrongDevice', 'm', 'self, iodd'),
    ('RirMasterDriver', 'getPortMode', 'm', 'self, port, noLock=False'),
    ('RirMasterDriver', 'getPortConfig', 'm', 'self, port, noLock=False, cqModeOnly=False'),
    ('RirMasterDriver', 'setPortConfig', 'm',
     'self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, iolVer=IoddMasterDriver.IolVersion.IOL_11, inspLevel=IoddMasterDriver.InspectionLevel.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False, check=True'),
    ('RirMasterDriver', 'getMode', 'm', 'self, port, noLock=False'),
    ('RirMasterDriver', 'getDeviceInfo', 'm', 'self, ports=None, identIndexes=range(16, 25), logger=None'),
    ('RirMasterDriver', 'read', 'm', 'self, port, index, subIdx=0, stat=None, iodd=None, noLock=False'),
    ('RirMasterDriver', 'write', 'm', 'self, port, index, subIdx, data, stat, iodd=None'),
    ('RirMasterDriver', 'readProcessData', 'm', 'self, ports, stat, noLock=False'),
    ('RirMasterDriver', 'writeProcessData', 'm', 'self, ports, pdOut, stat'),
    ('RirMasterDriver', 'transferProcessData', 'm', 'self, ports, pdOut, stat'),
    ('RirMasterDriver', 'getWriteProcessData', 'm', 'self, ports, stat'),
    ('RirMasterDriver', 'readDigitalInput', 'm', 'self, ports, stat'),
    ('RirMasterDriver', 'writeDigitalOutput', 'm', 'self, ports, value, stat'),
    ('RirMasterDriver', 'getWriteDigitalOutput', 'm', 'self, ports, stat'),
    ('RirMasterDriver', 'readSioInput', 'm', 'self, ports, stat'),
    ('RirMasterDriver', 'writeSioOutput', 'm', 'self, ports, value, stat'),
    ('RirMasterDriver', 'getWriteSioOutput', 'm', 'self, ports, stat'),
    ('RirMasterDriver', 'prepareMultiData', 'm', 'self, func, globalColl, *args'),
    ('RirMasterDriver', 'readMultiData', 'm', 'self, coll, globalColl'),
    ('RirMasterDriver', 'readAllPDin', 'm', 'self, stat, pdPorts'),
    ('RirMasterDriver', 'writeMultiData', 'm', 'self, coll, globalColl, values, mode'),
    ('RirMasterDriver', 'getStreamingSpec', 'm', 'self'),
    ('RirMasterDriver', 'streamProcessDataStartCmd', 'm', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('RirMasterDriver', 'parseStreamProcessDataCmd', 'm', 'self, data, finish'),
    ('RirMasterDriver', 'getStatusPdInvalid', 'm', 'self, port'),
    ('RirMasterDriver', 'dataStorageCommand', 'm', 'self, port, cmd, iodd=None'),
    ('RirMasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('RirMasterDriver', 'setDataStorage', 'm', 'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('RirMasterDriver', 'setWriteProcessDataValid', 'm', 'self, port, pdValid'),
    ('RirMasterDriver', '_isPortActive', 'm', 'self, port, noLock=False'),
    ('RirMasterDriver', '_getDioPort', 'm', 'self, port'),
    ('RirMasterDriver', '_checkPortRet', 'm', 'self, port, rport'),
    ('RirMasterDriver', '_checkAndReactivateIolinkMode', 'm',
     'self, port, portMode, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, outBytes=32, checkConn=False, noLock=False'),
    ('RirMasterDriver', '_setPortConfig', 'm',
     'self, port, stat, noLock, detail, mode, iolRevID=0, dsCfg=0, inspLevel=0, vid=0, did=0, inBytes=0, outBytes=0'),
    ('RirMasterDriver', '_readPortModes', 'm', 'self'),
    ('RirMasterDriver', '_getNumPorts', 'm', 'self, options=None'),
    ('RirMasterDriver', '_readProcessData', 'm', 'self, ports, stat, code, pdSel=1, noLock=False'),
    ('RirMasterDriver', '_writeProcessDataAll', 'm', 'self, portsPd, pdOut, portsDo, dOut, stat, code=11, pdSel=1'),
    ('RirMasterDriver', '_writeProcessData', 'm', 'self, ports, pdOut, stat, code=11, pdSel=1'),
    ('RirMasterDriver', '_processPdIn', 'm', 'self, ret, port, code'),
    ('RirMasterDriver', '_readDataStorage', 'm', 'self, port, iodd=None'),
    ('RirMasterDriver', '_readDataStorageChunk', 'm', 'self, stat, iodd=None'),
    ('RirMasterDriver', '_writeDataStorage', 'm', 'self, port, data, iodd=None'),
    ('RirMasterDriver', '_setDataStorageChunk', 'm', 'self, port, cnt, data, stat, iodd=None'),
    ('RirMasterDriver', '_setCommand', 'm', 'self, port, cmd, noLock=False'),
    ('RirMasterDriver', '_processTMGmsg', 'm', 'self, ret, confCode, retPort=None'),
    ('RirMasterDriver', '_processRIR', 'm',
     'self, data, stat, confCode=None, wait=0.001, raiseErr=True, errStr=None, iodd=None, retPort=None, noLock=False'),
    ('RirMasterDriver', '_sendTMGdata', 'm', 'self, data, wait=0'),
    ('RirMasterDriver', '_recvRIR', 'm', 'self, stat, readStream=False'),
    ('RirMasterDriver', '_processDioEvent', 'm', 'self, port, event'),
    ('RirMasterDriver', '_parsePdPorts', 'm', 'self, ports, pdSel=1'),
    ('RirMasterDriver', 'isMasterEventCode', 's', 'code'),
    ('RirMasterDriver', 'getMasterEventName', 's', 'code, mode=None'),
    ('RirMasterDriver', 'getMasterEventDef', 's', ''),
    ('RirMasterDriver', 'multiDataCapabilities', 's', ''),
    ('RirMasterDriver', '_processPDret', 's', 'ports, retPD, pdSel'),
    ('RirMasterDriver', '_cqToRaw', 's', 'pinCQ'),
    ('RirMasterDriver', '_dioToRaw', 's', 'pinDio'),
    ('RirMasterDriver', '_modeToRaw', 's', 'modeMap, pinMode'),
    ('RirMasterDriver', '_cqFromRaw', 's', 'cqMode, detail, address, port'),
    ('RirMasterDriver', '_dioFromRaw', 's', 'dioMode, detail, address, port'),
    ('RirMasterDriver', '_modeFromRaw', 's', 'modeMap, pinMode, detail, address, port'),
    ('RirMasterDriver', '_processDataStorageData', 's', 'numChunks, chunks, isV3=False'),
    ('RirMasterDriver', '_crc16Xmodem', 's', 'data, crc=65535'),
    ('RirMasterDriver', '_genDataStorageData', 's', 'vid, did, chksum, indexList, dsdata, ds0, isV3=False'),
    ('RirMasterDriver', '_genDataStorageChunk', 's', 'port, cnt, data'),
    ('RirIpCommDriver', '__init__', 'm', 'self'),
    ('RirIpBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('RirIpBaseDriver', 'close', 'm', 'self'),
    ('RirIpBaseDriver', 'getMaster', 'm', 'self, target, options=None, connect=False'),
    ('RirIpBaseDriver', 'discover', 'm', 'self, address=None, options=None, match=None'),
    ('RirIpBaseDriver', '_processDiscoverRet', 'm', 'self, data, addr'),
    ('RirIpBaseDriver', '_processDiscoverData', 'm', 'self, data, addr, options=None'),
    ('RirIpBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('RirIpBaseDriver', 'getMasterInfo', 'm', 'self, address, stat'),
    ('RirIpBaseDriver', 'readEvent', 'm', 'self, address, port=None, timeout=0'),
    ('RirIpBaseDriver', 'getStatusEventAvailable', 'm', 'self, address, port=None, numPorts=0'),
    ('RirIpBaseDriver', 'refreshOptions', 'm', 'self, options'),
    ('RirIpBaseDriver', '_processStream', 'm', 'self, addr, data'),
    ('RirIpBaseDriver', '_checkAndStopStreaming', 'm', 'self, stat'),
    ('RirIpBaseDriver', '_streamProcessDataStopCmd', 'm', 'self, addr, port'),
    ('RirIpBaseDriver', '_sendRIR', 'm', 'self, address, bytesdata, stat, wait=0'),
    ('RirIpBaseDriver', '_sendTMGnoLock', 'm', 'self, address, bytesdata, stat, wait=0'),
    ('RirIpBaseDriver', '_sendTMGdata', 'm', 'self, address, data, wait=0'),
    ('RirIpBaseDriver', '_recvRIR', 'm', 'self, address, stat, readStream=False'),
    ('RirIpBaseDriver', '_processRIR', 'm',
     'self, address, data, stat, confCode=None, wait=0, raiseErr=True, errStr=None, iodd=None, retPort=None, noLock=False'),
    ('RirIpBaseDriver', '_processTMGmsg', 's', 'ret, confCode, retPort'),
    ('RirIpBaseDriver', '_checkUpdateEvents', 'm', 'self, address=None'),
    ('RirIpBaseDriver', 'driverName', 's', ''),
    ('RirIpBaseDriver', 'getMasterDriverType', 's', ''),
    ('RirIpBaseDriver', 'isMasterEventCode', 's', 'code'),
    ('RirIpBaseDriver', 'getMasterEventName', 's', 'code, mode=None'),
    ('RirIpBaseDriver', '_getMasterInfo', 's', 'data, address'),
    ('RirIpMasterDriver.RirIpMasterCommands', '__init__', 'm', 'self, master'),
    ('RirIpMasterDriver.RirIpMasterCommands', 'factoryReset', 'm', 'self, password'),
    ('RirIpMasterDriver.RirIpMasterCommands', 'setRTC', 'm', 'self'),
    ('RirIpMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('RirIpMasterDriver', 'connect', 'm', 'self, options=None, check=False, activatePorts=True'),
    ('RirIpMasterDriver', 'connected', 'm', 'self'),
    ('RirIpMasterDriver', 'disconnect', 'm', 'self, options=None, force=False, removeDriverOrigin=False, check=False'),
    ('RirIpMasterDriver', 'getMasterInfo', 'm', 'self'),
    ('RirIpMasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('RirIpMasterDriver', 'setDataStorage', 'm', 'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('RirIpMasterDriver', 'readEvent', 'm', 'self, port=None, timeout=0'),
    ('RirIpMasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('RirIpMasterDriver', 'disableEventChecking', 'm', 'self'),
    ('RirIpMasterDriver', 'enableEventChecking', 'm', 'self'),
    ('RirIpMasterDriver', 'getIoddMasterBridge', 'm', 'self'),
    ('RirIpMasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('RirIpMasterDriver', '_activatePorts', 'm', 'self, ports=None, options=None, noLock=False'),
    ('RirIpMasterDriver', '_setDataStorageChunk', 'm', 'self, port, cnt, data, stat, iodd=None'),
    ('RirIpMasterDriver', '_hasData', 'm', 'self'),
    ('RirIpMasterDriver', '_checkRefreshConnection', 'm', 'self'),
    ('RirIpMasterDriver', '_sendConnectCmd', 'm', 'self'),
    ('RirIpMasterDriver', '_processTMGmsg', 'm', 'self, ret, confCode, retPort=None'),
    ('RirIpMasterDriver', '_processRIR', 'm',
     'self, data, stat, confCode=None, wait=0.001, raiseErr=True, errStr=None, iodd=None, retPort=None, noLock=False'),
    ('RirIpMasterDriver', '_sendTMGdata', 'm', 'self, data, wait=0'),
    ('RirIpMasterDriver', '_recvRIR', 'm', 'self, stat, readStream=False'),
    ('RirIpMasterDriver', '__repr__', 'm', 'self'),
    ('RirIpMasterDriver', 'driverName', 's', ''),
    ('RirIpMasterDriver', 'getBaseDriverType', 's', ''),
    ('RirIpMasterDriver', 'getDriverType', 's', ''),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', 'configNames', 'm', 'self, name=None, location=None, contact=None'),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', 'login', 'm', 'self, password'),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', 'logout', 'm', 'self'),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', 'reboot', 'm', 'self, user, password'),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', 'getLog', 'm', 'self'),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', 'clearLog', 'm', 'self'),
    ('BalluffMasterDriver.BalluffMasterCommandsV1', 'getStatus', 'm', 'self, decode=True'),
    ('BalluffMasterDriver.BalluffMasterCommandsV2', 'getRTC', 'm', "self, format='%Y-%m-%d %H:%M:%S'"),
    ('BalluffMasterDriver', '__init__', 'm', 'self, baseDrv, address=None, options=None, connect=False'),
    ('BalluffMasterDriver', 'getDriverInfo', 'm', 'self'),
    ('BalluffMasterDriver', 'getMasterWebServerInfo', 'm', 'self'),
    ('BalluffMasterDriver', 'getMasterInfo', 'm', 'self'),
    ('BalluffMasterDriver', '_getHtml', 'm', "self, addr, encoding='UTF-8', errors='strict'"),
    ('BalluffMasterDriver', '_postHtmlRaw', 'm', 'self, addr, data, auth=None'),
    ('BalluffMasterDriver', '_postHtml', 'm', 'self, addr, data, auth=None'),
    ('BalluffMasterDriver', '_getJson', 'm', 'self, addr'),
    ('BalluffMasterDriver', '_findLineData', 's', 'lines, name, addLines, prefix, suffix, maxLines=3'),
    ('BalluffMasterDriver', 'driverName', 's', ''),
    ('RirIp', '__init__', 'm', 'self, master, port, iodd'),
    ('RirIp', 'connected', 'm', 'self'),
    ('RirIp', 'disconnect', 'm', 'self, options=None, iodd=None'),
    ('RirIp', 'connect', 'm', 'self, options=None, iodd=None'),
    ('RirIp', 'read', 'm', 'self, index, subIdx=0, simAccessRightsCheck=True, data=None'),
    ('RirIp', 'write', 'm', 'self, index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True'),
    ('RirIp', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('RirIp', '_updateTimeout', 'm', 'self, minTimeout'),
    ('RirIp', '__repr__', 'm', 'self'),
    ('RirIp', 'getBaseDriverType', 's', ''),
    ('RirIp', 'getMasterDriverType', 's', ''),
    ('RestCommDriver.PortStatus', 'active', 'm', 'self'),
    ('RestCommDriver', '__init__', 'm', 'self'),
    ('RestCommDriver', '_checkUpdateEvents', 'm', 'self, address=None'),
    ('RestCommDriver', '_readJsonCodes', 's', ''),
    ('RestCommDriver', '_getMasterInfo', 's', 'address, options, sendRcvFnc, stat, noLock=False'),
    ('RestCommDriver', '_setTlgValueStr', 's',
     'address, sendRcvFnc, adr, stat, value, auth=None, iodd=None, noLock=False'),
    ('RestCommDriver', '_setTlgValue', 's',
     'address, sendRcvFnc, adr, stat, value, auth=None, iodd=None, noLock=False, asStr=False'),
    ('RestCommDriver', '_getTlgWithNoneCode', 's',
     'address, sendRcvFnc, adr, stat, noneCode, data=None, auth=None, iodd=None, noLock=False, timeout=0'),
    ('RestCommDriver', '_getTlg', 's',
     'address, sendRcvFnc, adr, stat, data=None, auth=None, iodd=None, noLock=False, timeout=0, req=None'),
    ('RestBaseDriver', '__init__', 'm', 'self'),
    ('RestIpCommDriver', '__init__', 'm', 'self'),
    ('RestIpBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('RestIpBaseDriver', 'getMaster', 'm', 'self, target, options=None, connect=False'),
    ('RestIpBaseDriver', 'getMasterInfo', 'm', 'self, address, stat, noLock=False'),
    ('RestIpBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('RestIpBaseDriver', 'refreshOptions', 'm', 'self, options'),
    ('RestIpBaseDriver', 'readGatewayEvent', 'm',
     'self, address, sendRcvFnc, port=None, stat=None, timeout=0, store=False, evtTmr=False, parsePorts=None'),
    ('RestIpBaseDriver', 'driverName', 's', ''),
    ('RestIpBaseDriver', 'getMasterDriverType', 's', ''),
    ('RestMasterDriver.RestMasterCommands', '__init__', 'm', 'self, master'),
    ('RestMasterDriver.RestMasterCommands', 'configNames', 'm', 'self, names=None, **kwargs'),
    ('RestMasterDriver.RestMasterCommands', 'getTreeInfo', 'm', 'self'),
    ('RestMasterDriver.RestMasterCommands', 'getTree', 'm',
     "self, adr='', port=False, masterNumber=False, device=False"),
    ('RestMasterDriver.RestMasterCommands', 'getTreeTags', 'm', 'self'),
    ('RestMasterDriver.RestMasterCommands', 'helpTree', 'm',
     "self, adr='', port=False, masterNumber=False, device=False, typeFilter=None, tag=None, doPrint=True"),
    ('RestMasterDriver.RestMasterCommands', 'getValue', 'm',
     'self, adr, port=None, masterNumber=None, device=False, base=None'),
    ('RestMasterDriver.RestMasterCommands', 'setValue', 'm',
     'self, adr, value, port=None, masterNumber=None, device=False, base=None'),
    ('RestMasterDriver.RestMasterCommands', 'execService', 'm', 'self, adr, data=None, port=None, base=None'),
    ('RestMasterDriver.RestMasterCommands', 'reboot', 'm', 'self'),
    ('RestMasterDriver.RestMasterCommands', 'reset', 'm', 'self'),
    ('RestMasterDriver.RestMasterCommands', '_getTree', 'm', 'self'),
    ('RestMasterDriver.RestMasterCommands', '_chkDlTree', 'm', 'self'),
    ('RestMasterDriver.RestMasterCommands', '_rawGetTree', 'm',
     'self, adr, port, masterNumber, device, typeFilter, tag, mode, descr'),
    ('RestMasterDriver.RestMasterCommands', '_getTypeInfo', 's',
     'yaml, name, tinfo, addExample, descr, vals, indent=2, allOf=None, treq=None'),
    ('RestMasterDriver.RestMasterCommands', '_getExampInfo', 's', 'ind, examples, multiEx=True'),
    ('RestMasterDriver.RestMasterCommands', '_getPropInfo', 's',
     'yaml, pname, pdef, req, addExample, descr, vals, indent, isAllOf=None'),
    ('RestMasterDriver.RestMasterCommands', '_getSimpleInfo', 's',
     'ind, name, aType, req, allOf, vals=False, adef=None'),
    ('RestMasterDriver.RestMasterCommands', '_isAdrSpec', 's', 'adr'),
    ('RestMasterDriver.RestMasterCommands', '_getTreeInfo', 's', 'yaml, tree, adr, raiseException=True'),
    ('RestMasterDriver.RestMasterCommands', '_getType', 's', 'yaml, res'),
    ('RestMasterDriver.RestMasterCommands', '_getSchema', 's', 'yaml, tdef'),
    ('RestMasterDriver.RestMasterCommands', '_getTypeName', 's', 'adef'),
    ('RestMasterDriver.RestMasterCommands', '_isAnnot', 's', 'adef'),
    ('RestMasterDriver.RestMasterCommands', '_getParameters', 's', 'yaml, adef'),
    ('RestMasterDriver.RestMasterCommands', '_getDef', 's', 'yaml, adef'),
    ('RestMasterDriver.RestMasterCommands', '_getTreeRef', 's', 'yaml, ref'),
    ('RestMasterDriver.RestMasterCommands', '_getHelpAdr', 's', 'adr, port, masterNumber, device'),
    ('RestMasterDriver.RestMasterCommands', '_getAdr', 's', 'port, masterNumber, device, adr=None, base=None'),
    ('RestMasterDriver.BalluffRestMasterCommands', 'login', 'm', "self, password, username='admin'"),
    ('RestMasterDriver.SickRestMasterCommands', 'findMe', 'm', 'self, start=True'),
    ('RestMasterDriver.SickRestMasterCommands', 'getPortOwner', 'm', 'self, port=None'),
    ('RestMasterDriver.SickRestMasterCommands', 'setPortOwner', 'm', 'self, owner, port=None'),
    ('RestMasterDriver.SickRestMasterCommands', 'getDataValue', 'm',
     'self, adr, port=None, masterNumber=None, device=False, base=None'),
    ('RestMasterDriver.SickRestMasterCommands', '_checkRet', 'm', 'self, ret'),
    ('RestMasterDriver.SickRestMasterCommands', 'setDataValue', 'm',
     'self, adr, value, port=None, masterNumber=None, device=False, base=None'),
    ('RestMasterDriver.SickRestMasterCommands', '_chkDlTree', 'm', 'self'),
    ('RestMasterDriver', '__init__', 'm', 'self, baseDrv, address, options, connect, numPorts'),
    ('RestMasterDriver', 'isWrongDevice', 'm', 'self, iodd'),
    ('RestMasterDriver', 'getPortMode', 'm', 'self, port, noLock=False'),
    ('RestMasterDriver', 'getPortConfig', 'm', 'self, port, noLock=False, cqModeOnly=False'),
    ('RestMasterDriver', 'setPortConfig', 'm',
     'self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, iolVer=IoddMasterDriver.IolVersion.IOL_11, inspLevel=IoddMasterDriver.InspectionLevel.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False'),
    ('RestMasterDriver', 'getDeviceInfo', 'm', 'self, ports=None, identIndexes=range(16, 25), logger=None'),
    ('RestMasterDriver', 'read', 'm', 'self, port, index, subIdx=0, stat=None, iodd=None, noLock=False'),
    ('RestMasterDriver', 'prepareMultiData', 'm', 'self, func, globalColl, *args'),
    ('RestMasterDriver', 'readMultiData', 'm', 'self, coll, globalColl'),
    ('RestMasterDriver', 'writeMultiData', 'm', 'self, coll, globalColl, values, mode'),
    ('RestMasterDriver', 'write', 'm', 'self, port, index, subIdx, data, stat, iodd=None'),
    ('RestMasterDriver', 'readEvent', 'm', 'self, port=None, stat=None, timeout=0, store=False'),
    ('RestMasterDriver', 'getStatusPdInvalid', 'm', 'self, port'),
    ('RestMasterDriver', 'readProcessData', 'm', 'self, ports, stat, noLock=False'),
    ('RestMasterDriver', 'writeProcessData', 'm', 'self, ports, pdOut, stat'),
    ('RestMasterDriver', 'transferProcessData', 'm', 'self, ports, pdOut, stat'),
    ('RestMasterDriver', 'getWriteProcessData', 'm', 'self, ports, stat'),
    ('RestMasterDriver', 'readDigitalInput', 'm', 'self, ports, stat'),
    ('RestMasterDriver', 'writeDigitalOutput', 'm', 'self, ports, value, stat'),
    ('RestMasterDriver', 'getWriteDigitalOutput', 'm', 'self, ports, stat'),
    ('RestMasterDriver', 'readSioInput', 'm', 'self, ports, stat'),
    ('RestMasterDriver', 'writeSioOutput', 'm', 'self, ports, value, stat'),
    ('RestMasterDriver', 'getWriteSioOutput', 'm', 'self, ports, stat'),
    ('RestMasterDriver', 'getStreamingSpec', 'm', 'self'),
    ('RestMasterDriver', 'streamProcessDataStartCmd', 'm', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('RestMasterDriver', 'parseStreamProcessDataCmd', 'm', 'self, data, finish'),
    ('RestMasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('RestMasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('RestMasterDriver', 'setDataStorage', 'm', 'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('RestMasterDriver', 'dataStorageCommand', 'm', 'self, port, cmd, iodd=None'),
    ('RestMasterDriver', 'disableEventChecking', 'm', 'self'),
    ('RestMasterDriver', 'enableEventChecking', 'm', 'self'),
    ('RestMasterDriver', 'isMasterEventCode', 'm', 'self, code'),
    ('RestMasterDriver', 'getMasterEventName', 'm', 'self, code, mode=None'),
    ('RestMasterDriver', '_getModeVals', 'm', 'self, port, noLock=False, cqModeOnly=False'),
    ('RestMasterDriver', '_readPortModes', 'm', 'self'),
    ('RestMasterDriver', '_getStatusEventAvailableDirect', 'm', 'self, port=None'),
    ('RestMasterDriver', '_getNumPorts', 'm', 'self, options=None'),
    ('RestMasterDriver', '_isPortActive', 'm', 'self, port, noLock=False'),
    ('RestMasterDriver', '_getMasterCycleTime', 'm', 'self, port, noLock=False'),
    ('RestMasterDriver', '_getPortStatus', 'm', 'self, port, noLock=False'),
    ('RestMasterDriver', '_checkAndReactivateIolinkMode', 'm',
     'self, port, portMode, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, outBytes=32, checkConn=False, noLock=False'),
    ('RestMasterDriver', '_readDsChunkSize', 'm', 'self, port, base, stat'),
    ('RestMasterDriver', '_readDataStorage', 'm', 'self, port, iodd=None'),
    ('RestMasterDriver', '_writeDataStorage', 'm', 'self, port, data, iodd=None'),
    ('RestMasterDriver', '_activatePorts', 'm', 'self, ports=None, options=None, noLock=False'),
    ('RestMasterDriver', '_readProcessData', 'm', 'self, ports, stat, mode=-1, wr=False, sio=False'),
    ('RestMasterDriver', '_writeProcessData', 'm', 'self, ports, pdOut, dOut, valid, stat, sio=None'),
    ('RestMasterDriver', '_setTlgValueStr', 'm', 'self, adr, stat, value, iodd=None, noLock=False'),
    ('RestMasterDriver', '_setTlgValue', 'm', 'self, adr, stat, value, iodd=None, noLock=False'),
    ('RestMasterDriver', '_getTlg', 'm', 'self, adr, stat, data=None, iodd=None, noLock=False, timeout=0, req=None'),
    ('RestMasterDriver', '_getTlgWithNoneCode', 'm',
     'self, adr, stat, noneCode, data=None, iodd=None, noLock=False, timeout=0'),
    ('RestMasterDriver', '__repr__', 'm', 'self'),
    ('RestMasterDriver', 'multiDataCapabilities', 's', ''),
    ('RestMasterDriver', 'getMasterEventDef', 's', ''),
    ('RestMasterDriver', '_processDataStorageData', 's', 'data, chksum'),
    ('RestMasterDriver', '_genDataStorageData', 's', 'vid, did, chksum, indexList, dsdata, ds0'),
    ('RestMasterDriver', '_getIolEventAdr', 's', 'port'),
    ('RestMasterDriver', '_getGatewayEventAdr', 's', ''),
    ('RestMasterDriver', '_getDsAdr', 's', 'port'),
    ('RestMasterDriver', '_getBlockAdr', 's', 'port'),
    ('RestMasterDriver', '_getParamAdr', 's', 'index, subIdx=0'),
    ('RestMasterDriver', '_getDevAdr', 's', 'alias, base=None'),
    ('RestMasterDriver', '_getDevsAdr', 's', 'base=None'),
    ('RestMasterDriver', '_getPortAdr', 's', 'port, masterNumber=1, base=None'),
    ('RestMasterDriver', '_getMasterAdr', 's', 'masterNumber, base=None'),
    ('RestMasterDriver', '_getMastersAdr', 's', 'base=None'),
    ('RestMasterDriver', '_getGatewayAdr', 's', ''),
    ('RestMasterDriver', '_getBaseAdr', 's', 'base=None'),
    ('RestIpMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('RestIpMasterDriver', 'connect', 'm', 'self, options=None, check=False, activatePorts=True'),
    ('RestIpMasterDriver', 'connected', 'm', 'self'),
    ('RestIpMasterDriver', 'disconnect', 'm', 'self, options=None, force=False, removeDriverOrigin=False, check=False'),
    ('RestIpMasterDriver', 'getMasterInfo', 'm', 'self'),
    ('RestIpMasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('RestIpMasterDriver', 'getMinEventCheckPeriod', 's', ''),
    ('RestIpMasterDriver', 'driverName', 's', ''),
    ('RestIpMasterDriver', 'getBaseDriverType', 's', ''),
    ('RestIpMasterDriver', 'getDriverType', 's', ''),
    ('RestIp', '__init__', 'm', 'self, master, port, iodd'),
    ('RestIp', 'connected', 'm', 'self'),
    ('RestIp', 'disconnect', 'm', 'self, options=None, iodd=None'),
    ('RestIp', 'connect', 'm', 'self, options=None, iodd=None'),
    ('RestIp', 'read', 'm', 'self, index, subIdx=0, simAccessRightsCheck=True, data=None'),
    ('RestIp', 'write', 'm', 'self, index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True'),
    ('RestIp', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('RestIp', '_updateTimeout', 'm', 'self, minTimeout'),
    ('RestIp', '__repr__', 'm', 'self'),
    ('RestIp', 'getBaseDriverType', 's', ''),
    ('RestIp', 'getMasterDriverType', 's', ''),
    ('IfmCommDriver.PortStatus', 'active', 'm', 'self'),
    ('IfmCommDriver', '_checkUpdateEvents', 'm', 'self, address=None'),
    ('IfmCommDriver', '_getTagInfo', 's', 'address, tree, sendRcvFnc, stat, noLock=False'),
    ('IfmCommDriver', '_getMasterInfo', 's', 'address, tree, options, sendRcvFnc, stat, noLock=False'),
    ('IfmCommDriver', '_getTlgValue', 's',
     'address, sendRcvFnc, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False, timeout=0'),
    ('IfmCommDriver', '_getTlgMulti', 's',
     "address, sendRcvFnc, adrs, stat, auth=None, cid=-1, base='', strip=None, iodd=None, noLock=False"),
    ('IfmCommDriver', '_getTlgData', 's',
     'address, sendRcvFnc, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False, timeout=0'),
    ('IfmCommDriver', '_setTlgValueStr', 's',
     'address, sendRcvFnc, adr, stat, value, auth=None, cid=-1, duration=None, iodd=None, noLock=False'),
    ('IfmCommDriver', '_setTlgValue', 's',
     'address, sendRcvFnc, adr, stat, value, auth=None, cid=-1, duration=None, iodd=None, noLock=False, asStr=False'),
    ('IfmCommDriver', '_getSubscriptionInfo', 's', 'address, sendRcvFnc, adr, stat, callback, auth=None, cid=-1'),
    ('IfmCommDriver', '_subscribe', 's',
     'address, sendRcvFnc, adr, stat, callback, datatosend, auth=None, cid=-1, duration=None'),
    ('IfmCommDriver', '_unsubscribe', 's', 'address, sendRcvFnc, adr, stat, callback, auth=None, cid=-1'),
    ('IfmCommDriver', '_getTlg', 's',
     'address, sendRcvFnc, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False, timeout=0'),
    ('IfmCommDriver', '_getTreeSub', 's', 'tree, sub, retData=False, name=None, raiseException=True'),
    ('IfmCommDriver', '_getTreeValueList', 's', 'tree, adr, name=None, raiseException=True'),
    ('IfmCommDriver', '_getTreeType', 's', 'tree, adr, name=None, raiseException=True'),
    ('IfmCommDriver', '_getTreeValueInfo', 's', 'tree, adr, name=None, raiseException=True'),
    ('IfmCommDriver', '_getServicesEnd', 's', "tree, sub=None, ident=None, pre='', name=None"),
    ('IfmCommDriver', '_hasService', 's', "tree, sub=None, ident=None, pre=''"),
    # The operation's own order and defaults: a flag stripGetSetData, then strip, a prefix text or None.
    ('IfmCommDriver', '_getServices', 's',
     "tree, sub='', ident=None, pre='', name=None, stripGetSetData=False, strip=None"),
    ('IfmBaseDriver', '__init__', 'm', 'self'),
    ('IfmBaseDriver', '_getTree', 'm', 'self, address, sendRcv, stat, auth=None, cid=-1, noLock=False'),
    ('IfmBaseDriver', '_getSubscribedPorts', 'm', 'self, address'),
    ('IfmIpCommDriver', '__init__', 'm', 'self'),
    ('IfmIpBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('IfmIpBaseDriver', 'getMaster', 'm', 'self, target, options=None, connect=False'),
    ('IfmIpBaseDriver', 'getMasterInfo', 'm', 'self, address, stat, noLock=False'),
    ('IfmIpBaseDriver', 'discover', 'm', 'self, address=None, options=None, match=None'),
    ('IfmIpBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('IfmIpBaseDriver', 'refreshOptions', 'm', 'self, options'),
    ('IfmIpBaseDriver', '_getSmobListenerAddrPorts', 'm', 'self, netAddr'),
    ('IfmIpBaseDriver', '_getSmobListenerDtMs', 'm', 'self, address'),
    ('IfmIpBaseDriver', '_startSmobListener', 'm', 'self, address, ports, dtMs, netAddr'),
    ('IfmIpBaseDriver', '_stopSmobListener', 'm', 'self, address, ports, netAddr'),
    ('IfmIpBaseDriver', '_getTimerListenerAddrAdrs', 'm', 'self, netAddr'),
    ('IfmIpBaseDriver', '_getTimerListenerDtMs', 'm', 'self, tmr, address'),
    ('IfmIpBaseDriver', '_getTimerActiveIndexes', 'm', 'self, address'),
    ('IfmIpBaseDriver', '_hasTimerSubscribedPort', 'm', 'self, address, port'),
    ('IfmIpBaseDriver', '_startTimerListener', 'm', 'self, address, tmr, adrs, dtMs, netAddr'),
    ('IfmIpBaseDriver', '_stopTimerListener', 'm', 'self, address, tmr, adrs, netAddr'),
    ('IfmIpBaseDriver', '_getEventListenerAddrPorts', 'm', 'self, netAddr'),
    ('IfmIpBaseDriver', '_hasEventSubscribedPort', 'm', 'self, address, port'),
    ('IfmIpBaseDriver', '_startEventListener', 'm', 'self, address, port, netAddr'),
    ('IfmIpBaseDriver', '_stopEventListener', 'm', 'self, address, port, netAddr'),
    ('IfmIpBaseDriver', '_hasSubscribedPort', 's', 'address, port, portList'),
    ('IfmIpBaseDriver', '_eventListener', 'm', 'self, netAddr, sock'),
    ('IfmIpBaseDriver', '_processTimer', 'm', 'self, evnum, pload, addr'),
    ('IfmIpBaseDriver', '_timerPush', 'm', 'self, addr, evnum, tmr, counter, pdIn, data, logger'),
    ('IfmIpBaseDriver', '_getTlgValue', 'm', 'self, address, adr, stat, data=None, auth=None, cid=-1, noLock=False'),
    ('IfmIpBaseDriver', '_getTlgMulti', 'm',
     "self, address, adrs, stat, auth=None, cid=-1, base='', strip=None, noLock=False"),
    ('IfmIpBaseDriver', '_getTlgData', 'm', 'self, address, adr, stat, data=None, auth=None, cid=-1, noLock=False'),
    ('IfmIpBaseDriver', '_setTlgValueStr', 'm',
     'self, address, adr, stat, value, auth=None, cid=-1, duration=None, noLock=False'),
    ('IfmIpBaseDriver', '_setTlgValue', 'm',
     'self, address, adr, stat, value, auth=None, cid=-1, duration=None, noLock=False'),
    ('IfmIpBaseDriver', '_getTlg', 'm', 'self, address, adr, stat, data=None, auth=None, cid=-1, noLock=False'),
    ('IfmIpBaseDriver', '_sendRcv', 'm', 'self, address, data, stat=None, auth=None, noLock=False, timeout=0, wait=0'),
    ('IfmIpBaseDriver', 'driverName', 's', ''),
    ('IfmIpBaseDriver', 'getMasterDriverType', 's', ''),
    ('IfmIpBaseDriver', '_getCodeText', 's', 'code'),
    ('IfmIpBaseDriver', '_getError', 's', 'code'),
    ('IfmIpBaseDriver', '_getErrorDescription', 's', 'code'),
    ('IfmMasterDriver.IfmMasterCommands', '__init__', 'm', 'self, master'),
    ('IfmMasterDriver.IfmMasterCommands', 'configNames', 'm', 'self, names=None, **kwargs'),
    ('IfmMasterDriver.IfmMasterCommands', 'getStatus', 'm', 'self'),
    ('IfmMasterDriver.IfmMasterCommands', 'getIotSetup', 'm', 'self'),
    ('IfmMasterDriver.IfmMasterCommands', 'getIotSecurity', 'm', 'self'),
    ('IfmMasterDriver.IfmMasterCommands', 'getFieldbusSetup', 'm', 'self'),
    ('IfmMasterDriver.IfmMasterCommands', 'getAccessRights', 'm', 'self'),
    ('IfmMasterDriver.IfmMasterCommands', 'setAccessRights', 'm', "self, access='?'"),
    ('IfmMasterDriver.IfmMasterCommands', 'getPortPowerControl', 'm', 'self, ports=None'),
    ('IfmMasterDriver.IfmMasterCommands', 'getTimerSubscriptionInfo', 'm', "self, timer, adr='/', cid=-1"),
    ('IfmMasterDriver.IfmMasterCommands', 'unsubscribeTimer', 'm', "self, timer, adr='/', cid=-1"),
    ('IfmMasterDriver.IfmMasterCommands', 'factoryReset', 'm', 'self'),
    ('IfmMasterDriver.IfmMasterCommands', 'reboot', 'm', 'self'),
    ('IfmMasterDriver.IfmMasterCommands', 'getTree', 'm', "self, adr='', port=False"),
    ('IfmMasterDriver.IfmMasterCommands', 'helpTree', 'm', "self, adr='', port=False, typeFilter=None, doPrint=True"),
    ('IfmMasterDriver.IfmMasterCommands', 'getTreeValue', 'm', 'self, adr, port=None'),
    ('IfmMasterDriver.IfmMasterCommands', 'getTreeValueRaw', 'm', 'self, adr, port=None, check=True'),
    ('IfmMasterDriver.IfmMasterCommands', 'setTreeValue', 'm', "self, adr, value='?', port=None"),
    ('IfmMasterDriver.IfmMasterCommands', 'execTreeService', 'm',
     'self, adr, data=None, port=None, cid=-1, check=True'),
    ('IfmMasterDriver.IfmMasterCommands', '_rawGetTree', 'm', "self, adr='', port=False, typeFilter=None, mode=0"),
    ('IfmMasterDriver', '__init__', 'm', 'self, baseDrv, address, options, connect, numPorts'),
    ('IfmMasterDriver', 'isWrongDevice', 'm', 'self, iodd'),
    ('IfmMasterDriver', 'getPortMode', 'm', 'self, port, noLock=False'),
    ('IfmMasterDriver', 'getPortConfig', 'm', 'self, port, noLock=False'),
    ('IfmMasterDriver', 'setPortConfig', 'm',
     'self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, iolVer=IoddMasterDriver.IolVersion.IOL_11, inspLevel=IoddMasterDriver.InspectionLevel.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False, check=True'),
    ('IfmMasterDriver', 'getDeviceInfo', 'm', 'self, ports=None, identIndexes=range(16, 25), logger=None'),
    ('IfmMasterDriver', 'read', 'm', 'self, port, index, subIdx=0, stat=None, iodd=None, noLock=False'),
    ('IfmMasterDriver', 'prepareMultiData', 'm', 'self, func, globalColl, *args'),
    ('IfmMasterDriver', 'readMultiData', 'm', 'self, coll, globalColl'),
    ('IfmMasterDriver', 'write', 'm', 'self, port, index, subIdx, data, stat, iodd=None'),
    ('IfmMasterDriver', 'readEvent', 'm', 'self, port=None, stat=None, timeout=0'),
    ('IfmMasterDriver', 'readProcessData', 'm', 'self, ports, stat, noLock=False'),
    ('IfmMasterDriver', 'writeProcessData', 'm', 'self, ports, pdOut, stat'),
    ('IfmMasterDriver', 'transferProcessData', 'm', 'self, ports, pdOut, stat'),
    ('IfmMasterDriver', 'getWriteProcessData', 'm', 'self, ports, stat'),
    ('IfmMasterDriver', 'readDigitalInput', 'm', 'self, ports, stat'),
    ('IfmMasterDriver', 'writeDigitalOutput', 'm', 'self, ports, value, stat'),
    ('IfmMasterDriver', 'getWriteDigitalOutput', 'm', 'self, ports, stat'),
    ('IfmMasterDriver', 'readSioInput', 'm', 'self, ports, stat'),
    ('IfmMasterDriver', 'writeSioOutput', 'm', 'self, ports, value, stat'),
    ('IfmMasterDriver', 'getWriteSioOutput', 'm', 'self, ports, stat'),
    ('IfmMasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('IfmMasterDriver', 'setDataStorage', 'm', 'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('IfmMasterDriver', 'dataStorageCommand', 'm', 'self, port, cmd, iodd=None'),
    ('IfmMasterDriver', 'getStreamingSpec', 'm', 'self'),
    ('IfmMasterDriver', 'streamProcessDataStartCmd', 'm', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('IfmMasterDriver', 'parseStreamProcessDataCmd', 'm', 'self, data, finish'),
    ('IfmMasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('IfmMasterDriver', '_readPortModes', 'm', 'self'),
    ('IfmMasterDriver', '_getEventPorts', 'm', 'self, port'),
    ('IfmMasterDriver', '_getStatusEventAvailableDirect', 'm', 'self, port=None'),
    ('IfmMasterDriver', '_getNumPorts', 'm', 'self, options=None'),
    ('IfmMasterDriver', '_getDsMode', 'm', 'self, port, base, stat, noLock=False, statusOk=None'),
    ('IfmMasterDriver', '_isPortActive', 'm', 'self, port, noLock=False'),
    ('IfmMasterDriver', '_getMasterCycleTime', 'm', 'self, port, noLock=False'),
    ('IfmMasterDriver', '_getPortStatus', 'm', 'self, port, noLock=False'),
    ('IfmMasterDriver', '_checkAndReactivateIolinkMode', 'm',
     'self, port, portMode, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, outBytes=32, checkConn=False, noLock=False'),
    ('IfmMasterDriver', '_readDsChunkSize', 'm', 'self, port, base, stat'),
    ('IfmMasterDriver', '_readDataStorage', 'm', 'self, port, iodd=None'),
    ('IfmMasterDriver', '_writeDataStorage', 'm', 'self, port, data, iodd=None'),
    ('IfmMasterDriver', '_activatePorts', 'm', 'self, ports=None, options=None, noLock=False'),
    # the process-data read's own signature, without the class table's pdSel that nothing passes
    ('IfmMasterDriver', '_readProcessData', 'm', "self, ports, stat, adr='pdin', noLock=False"),
    ('IfmMasterDriver', '_writeProcessData', 'm', 'self, ports, pdOut, stat'),
    ('IfmMasterDriver', '_readDigitalInput', 'm', "self, ports, stat, adr='pin2in'"),
    ('IfmMasterDriver', '_writeDigitalOutput', 'm', "self, ports, value, stat, adr='pin2out'"),
    ('IfmMasterDriver', '_getTimerInterval', 'm', 'self, idx, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_setTimerInterval', 'm', 'self, idx, intervalMs, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_getTimerSubscriptionInfo', 'm', 'self, idx, callbackAddr, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_subscribeTimer', 'm', 'self, idx, callbackAddr, adrs, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_unsubscribeTimer', 'm', 'self, idx, callbackAddr, stat, auth=None, cid=-1, check=False'),
    ('IfmMasterDriver', '_setSmobAddr', 'm', 'self, callbackAddr, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_setSmobInterval', 'm', 'self, intervalMs, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_enableSmobPort', 'm', 'self, port, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_disableSmobPort', 'm', 'self, port, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_setSmobSendData', 'm', 'self, port, value, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_getIolEventsSubscriptionInfo', 'm', 'self, port, callbackAddr, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_subscribeIolEvents', 'm', 'self, port, callbackAddr, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_unsubscribeIolEvents', 'm', 'self, port, callbackAddr, stat, auth=None, cid=-1'),
    ('IfmMasterDriver', '_getTree', 'm', 'self, auth=None, cid=-1'),
    ('IfmMasterDriver', '_getTlgValueNotAvail', 'm',
     'self, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False, timeout=0'),
    ('IfmMasterDriver', '_getTlgValueNotExist', 'm',
     'self, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False'),
    ('IfmMasterDriver', '_getTlgValueWithNoneCode', 'm',
     'self, adr, stat, noneCode, data=None, auth=None, cid=-1, iodd=None, noLock=False, timeout=0'),
    ('IfmMasterDriver', '_getTlgTreeValue', 'm', 'self, name, adr, stat, auth=None, cid=-1, raw=False, check=True'),
    ('IfmMasterDriver', '_getTlgValue', 'm',
     'self, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False, timeout=0'),
    ('IfmMasterDriver', '_getTlgMultiTreeValues', 'm',
     "self, name, adrs, stat, auth=None, cid=-1, base='', strip=None, raw=False"),
    ('IfmMasterDriver', '_getTlgMulti', 'm',
     "self, adrs, stat, auth=None, cid=-1, base='', strip=None, iodd=None, noLock=False"),
    ('IfmMasterDriver', '_getTlgData', 'm', 'self, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False'),
    ('IfmMasterDriver', '_setTlgValueNotExist', 'm',
     'self, adr, stat, value, auth=None, cid=-1, duration=None, iodd=None, noLock=False'),
    ('IfmMasterDriver', '_setTlgValueWithNoneCode', 'm',
     'self, adr, stat, value, noneCode, auth=None, cid=-1, duration=None, iodd=None, noLock=False'),
    ('IfmMasterDriver', '_setTlgValueStr', 'm',
     'self, adr, stat, value, auth=None, cid=-1, duration=None, iodd=None, noLock=False'),
    ('IfmMasterDriver', '_setTlgTreeValue', 'm', 'self, name, adr, stat, value, auth=None, cid=-1'),
    ('IfmMasterDriver', '_setTlgValue', 'm',
     'self, adr, stat, value, auth=None, cid=-1, duration=None, iodd=None, noLock=False'),
    ('IfmMasterDriver', '_getTlg', 'm',
     'self, adr, stat, data=None, auth=None, cid=-1, iodd=None, noLock=False, timeout=0'),
    ('IfmMasterDriver', '__repr__', 'm', 'self'),
    ('IfmMasterDriver', 'isMasterEventCode', 's', 'code'),
    ('IfmMasterDriver', 'getMasterEventName', 's', 'code, mode=None'),
    ('IfmMasterDriver', 'getMasterEventDef', 's', ''),
    ('IfmMasterDriver', 'multiDataCapabilities', 's', ''),
    ('IfmMasterDriver', '_getIolEventAdr', 's', 'port'),
    ('IfmMasterDriver', '_getPortEventAdr', 's', 'port'),
    ('IfmMasterDriver', '_getTimerIntervalAdr', 's', 'idx'),
    ('IfmMasterDriver', '_getTimerCounterAdr', 's', 'idx'),
    ('IfmMasterDriver', '_getTimerAdr', 's', 'idx'),
    ('IfmMasterDriver', '_getSmobAdr', 's', ''),
    ('IfmMasterDriver', '_getIotSetupAdr', 's', ''),
    ('IfmMasterDriver', '_getPdInAdrs', 's', 'ports'),
    ('IfmMasterDriver', '_getDevAdr', 's', 'port'),
    ('IfmMasterDriver', '_getDsAdr', 's', 'port'),
    ('IfmMasterDriver', '_getPortAdr', 's', 'port'),
    ('IfmMasterDriver', '_parseAdrPort', 's', 'key, prefixlen'),
    ('IfmIpMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('IfmIpMasterDriver', 'connect', 'm', 'self, options=None, check=False, activatePorts=True'),
    ('IfmIpMasterDriver', 'connected', 'm', 'self'),
    ('IfmIpMasterDriver', 'disconnect', 'm', 'self, options=None, force=False, removeDriverOrigin=False, check=False'),
    ('IfmIpMasterDriver', 'getMasterInfo', 'm', 'self'),
    ('IfmIpMasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('IfmIpMasterDriver', 'getStatusPdInvalid', 'm', 'self, port'),
    ('IfmIpMasterDriver', 'streamProcessDataStartCmd', 'm', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('IfmIpMasterDriver', 'parseStreamProcessDataCmd', 'm', 'self, data, finish'),
    ('IfmIpMasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('IfmIpMasterDriver', 'disableEventChecking', 'm', 'self'),
    ('IfmIpMasterDriver', 'enableEventChecking', 'm', 'self'),
    ('IfmIpMasterDriver', '_hasData', 'm', 'self'),
    ('IfmIpMasterDriver', '_checkMasterComm', 'm', 'self, stat'),
    ('IfmIpMasterDriver', '_processEvent', 'm',
     'self, port, ret, address, parseRawEvent, processMasterEvents=None, store=True'),
    ('IfmIpMasterDriver', '_getSubscriptionCallback', 'm', 'self, callbackAddr'),
    ('IfmIpMasterDriver', '_initEventCallbackIp', 'm', 'self'),
    ('IfmIpMasterDriver', '_getEventCallbackAddr', 'm', 'self'),
    ('IfmIpMasterDriver', '_startEventCallback', 'm', 'self'),
    ('IfmIpMasterDriver', '_stopEventCallback', 'm', 'self, disconnect=False'),
    ('IfmIpMasterDriver', '_hasEventListener', 'm', 'self, port'),
    ('IfmIpMasterDriver', '_addEventListener', 'm', 'self, port'),
    ('IfmIpMasterDriver', '_removeEventListener', 'm', 'self, port'),
    ('IfmIpMasterDriver', '_startPdListener', 'm', 'self, ports, dtMs'),
    ('IfmIpMasterDriver', '_disableSmobAll', 'm', 'self, stat'),
    ('IfmIpMasterDriver', '_unsubscribeTimers', 'm', 'self'),
    ('IfmIpMasterDriver', '_unsubscribeSmobTimer', 'm', 'self'),
    ('IfmIpMasterDriver', '_stopPdListener', 'm', 'self, ports'),
    ('IfmIpMasterDriver', '_hasTimerListener', 'm', 'self, idx'),
    ('IfmIpMasterDriver', '_addTimerListener', 'm', 'self, idx, adrs, dtMs, netAddr'),
    ('IfmIpMasterDriver', '_removeTimerListener', 'm', 'self, idx, adrs, netAddr'),
    ('IfmIpMasterDriver', '_resubscribeTimer', 'm', 'self, idx, netAddr, add=None, remove=None'),
    ('IfmIpMasterDriver', 'getMinEventCheckPeriod', 's', ''),
    ('IfmIpMasterDriver', 'driverName', 's', ''),
    ('IfmIpMasterDriver', 'getBaseDriverType', 's', ''),
    ('IfmIpMasterDriver', 'getDriverType', 's', ''),
    ('IfmIp', '__init__', 'm', 'self, master, port, iodd'),
    ('IfmIp', 'connected', 'm', 'self'),
    ('IfmIp', 'disconnect', 'm', 'self, options=None, iodd=None'),
    ('IfmIp', 'connect', 'm', 'self, options=None, iodd=None'),
    ('IfmIp', 'read', 'm', 'self, index, subIdx=0, simAccessRightsCheck=True, data=None'),
    ('IfmIp', 'write', 'm', 'self, index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True'),
    ('IfmIp', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('IfmIp', '_updateTimeout', 'm', 'self, minTimeout'),
    ('IfmIp', '__repr__', 'm', 'self'),
    ('IfmIp', 'getBaseDriverType', 's', ''),
    ('IfmIp', 'getMasterDriverType', 's', ''),
    ('IfmUsbSerialBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('IfmUsbSerialBaseDriver', 'discover', 'm',
     'self, address=None, options=None, match=None, info=None, noLock=False'),
    ('IfmUsbSerialBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('IfmUsbSerialBaseDriver', 'driverName', 's', ''),
    ('IfmUsbSerialBaseDriver', 'getMasterDriverType', 's', ''),
    ('IfmUsbCommDriver', '__init__', 'm', 'self'),
    ('IfmUsbSerialMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('IfmUsbSerialMasterDriver', 'getMasterInfo', 'm', 'self, noLock=False'),
    ('IfmUsbSerialMasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('IfmUsbSerialMasterDriver', 'getLostDeviceInfo', 'm', 'self, port'),
    ('IfmUsbSerialMasterDriver', 'getStatusPdInvalid', 'm', 'self, port'),
    ('IfmUsbSerialMasterDriver', '_checkMasterComm', 'm', 'self, stat'),
    ('IfmUsbSerialMasterDriver', '_sendRcv', 'm',
     'self, address, data, stat, auth=None, noLock=False, timeout=0, wait=0.0001'),
    ('IfmUsbSerialMasterDriver', '_sendRcvLock', 'm', 'self, address, data, stat, wait=0.0001'),
    ('IfmUsbSerialMasterDriver', '_sendRcvNoLock', 'm', 'self, address, data, stat, wait=0.0001'),
    ('IfmUsbSerialMasterDriver', 'getDefaultEventCheckPeriod', 's', ''),
    ('IfmUsbSerialMasterDriver', 'getMinEventCheckPeriod', 's', ''),
    ('IfmUsbSerialMasterDriver', 'driverName', 's', ''),
    ('IfmUsbSerialMasterDriver', 'getBaseDriverType', 's', ''),
    ('IfmUsbSerialMasterDriver', 'getDriverType', 's', ''),
    ('IfmUsbSerial', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('IfmUsbSerial', 'getBaseDriverType', 's', ''),
    ('IfmUsbSerial', 'getMasterDriverType', 's', ''),
    ('TurckIpBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('TurckIpBaseDriver', 'close', 'm', 'self'),
    ('TurckIpBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('TurckIpBaseDriver', 'getMaster', 'm', 'self, target, options=None, connect=False'),
    ('TurckIpBaseDriver', 'getMasterInfo', 'm', 'self, address, stat, noLock=False'),
    ('TurckIpBaseDriver', 'discover', 'm', 'self, address=None, options=None, match=None'),
    ('TurckIpBaseDriver', 'discoverHttp', 'm', 'self, address=None, options=None, match=None'),
    ('TurckIpBaseDriver', 'discoverUdp', 'm', 'self, address=None, options=None, match=None, mac=None'),
    ('TurckIpBaseDriver', 'refreshOptions', 'm', 'self, options'),
    ('TurckIpBaseDriver', '_processMasterEventsState', 'm', 'self, mode, code, instance, address, port'),
    ('TurckIpBaseDriver', '_checkUpdateEvents', 'm', 'self, address=None'),
    ('TurckIpBaseDriver', '_processDiscoverRet', 'm', 'self, data, addr'),
    ('TurckIpBaseDriver', '_checkAndStopStreaming', 'm', 'self, stat'),
    ('TurckIpBaseDriver', '_processDiscoverData', 'm', 'self, data, addr, options=None'),
    ('TurckIpBaseDriver', '_reqDiscover', 's', ''),
    ('TurckIpBaseDriver', '_decodeDiscover', 's', 'data'),
    ('TurckIpBaseDriver', '_pdWrite', 's', 'port, data'),
    ('TurckIpBaseDriver', '_pdRead', 's', 'port'),
    ('TurckIpBaseDriver', '_setName', 's', 'name'),
    ('TurckIpBaseDriver', '_isduRequest', 's', 'port, index, subIdx=0'),
    ('TurckIpBaseDriver', '_isduRead', 's', ''),
    ('TurckIpBaseDriver', '_isduWrite', 's', 'port, index, subIdx, data'),
    ('TurckIpBaseDriver', '_reqTcp', 's', "idx, gom=b'', port=0, data=b''"),
    ('TurckIpBaseDriver', '_decodeIsduRead', 's', 'data'),
    ('TurckIpBaseDriver', '_decodeIp', 's', 'data'),
    ('TurckIpBaseDriver', '_decodeTcp', 's', 'idx, data, hasGom=True, retString=False'),
    ('TurckIpBaseDriver', '_decodeTcpString', 's', 'idx, data, hasGom=True'),
    ('TurckIpBaseDriver', '_decodeString', 's', 'data'),
    ('TurckIpBaseDriver', '_reqHttp', 's', "gom, data=b'', write=True"),
    ('TurckIpBaseDriver', '_crc', 's', 'data'),
    ('TurckIpBaseDriver', '_reflectbitorder', 's', 'width, value'),
    ('TurckIpBaseDriver', 'driverName', 's', ''),
    ('TurckIpBaseDriver', 'getMasterDriverType', 's', ''),
    ('TurckIpMasterDriver.TurckMasterCommands', '__init__', 'm', 'self, master'),
    ('TurckIpMasterDriver.TurckMasterCommands', 'configNames', 'm', 'self, name=None'),
    ('TurckIpMasterDriver.TurckMasterCommands', 'getStatistics', 'm', 'self, port=None'),
    ('TurckIpMasterDriver.TurckMasterCommands', 'getDiagnostics', 'm', 'self, port=None'),
    ('TurckIpMasterDriver.TurckMasterCommands', '_statusValue', 's', 'vals, val'),
    ('TurckIpMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('TurckIpMasterDriver', 'connect', 'm', 'self, options=None, check=False, activatePorts=True'),
    ('TurckIpMasterDriver', 'disconnect', 'm',
     'self, options=None, force=False, removeDriverOrigin=False, check=False'),
    ('TurckIpMasterDriver', 'refreshOptions', 'm', 'self, options'),
    ('TurckIpMasterDriver', 'getMasterInfo', 'm', 'self'),
    ('TurckIpMasterDriver', 'readFirmwareVer', 'm', 'self, stat'),
    ('TurckIpMasterDriver', 'isWrongDevice', 'm', 'self, iodd'),
    ('TurckIpMasterDriver', 'getPortMode', 'm', 'self, port, noLock=False'),
    ('TurckIpMasterDriver', 'getPortConfig', 'm', 'self, port, noLock=False'),
    ('TurckIpMasterDriver', 'getPortConfigs', 'm', 'self, noLock=False'),
    ('TurckIpMasterDriver', 'setPortConfig', 'm',
     'self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, iolVer=IoddMasterDriver.IolVersion.IOL_11, inspLevel=IoddMasterDriver.InspectionLevel.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False, check=True'),
    ('TurckIpMasterDriver', 'getDeviceInfo', 'm', 'self, ports=None, identIndexes=range(16, 25), logger=None'),
    ('TurckIpMasterDriver', 'read', 'm', 'self, port, index, subIdx=0, stat=None, iodd=None, noLock=False'),
    ('TurckIpMasterDriver', 'write', 'm', 'self, port, index, subIdx, data, stat, iodd=None'),
    ('TurckIpMasterDriver', 'readAllPDin', 'm', "self, ports, stat, pdPorts=None, idx=b'7'"),
    ('TurckIpMasterDriver', 'readIdent', 'm', 'self, port, noLock=False'),
    ('TurckIpMasterDriver', 'readPage1', 'm', 'self, port, iodd=None, noneIfException=False, noLock=False'),
    ('TurckIpMasterDriver', 'readProcessData', 'm', "self, ports, stat, noLock=False, idx=b'\\x07'"),
    ('TurckIpMasterDriver', 'writeProcessData', 'm', 'self, ports, pdOut, stat'),
    ('TurckIpMasterDriver', 'transferProcessData', 'm', 'self, ports, pdOut, stat'),
    ('TurckIpMasterDriver', 'getWriteProcessData', 'm', 'self, ports, stat'),
    ('TurckIpMasterDriver', 'readDigitalInput', 'm', 'self, ports, stat'),
    ('TurckIpMasterDriver', 'readSioInput', 'm', 'self, ports, stat'),
    ('TurckIpMasterDriver', 'writeDigitalOutput', 'm', 'self, ports, value, stat'),
    ('TurckIpMasterDriver', 'writeSioOutput', 'm', 'self, ports, value, stat'),
    ('TurckIpMasterDriver', 'getWriteDigitalOutput', 'm', 'self, ports, stat'),
    ('TurckIpMasterDriver', 'getWriteSioOutput', 'm', 'self, ports, stat'),
    ('TurckIpMasterDriver', 'writeAllPDout', 'm', 'self, portsPd, pdOut, portsDo, sout, dout, stat'),
    ('TurckIpMasterDriver', 'getStatusPdInvalid', 'm', 'self, port'),
    ('TurckIpMasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('TurckIpMasterDriver', 'setDataStorage', 'm', 'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('TurckIpMasterDriver', 'dataStorageCommand', 'm', 'self, port, cmd, iodd=None'),
    ('TurckIpMasterDriver', 'prepareMultiData', 'm', 'self, func, globalColl, *args'),
    ('TurckIpMasterDriver', 'readMultiData', 'm', 'self, coll, globalColl'),
    ('TurckIpMasterDriver', 'writeMultiData', 'm', 'self, coll, globalColl, values, mode'),
    ('TurckIpMasterDriver', 'getStreamingSpec', 'm', 'self'),
    ('TurckIpMasterDriver', 'streamProcessDataStartCmd', 'm', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('TurckIpMasterDriver', 'parseStreamProcessDataCmd', 'm', 'self, data, finish'),
    ('TurckIpMasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('TurckIpMasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('TurckIpMasterDriver', 'readEvent', 'm', 'self, port=None, stat=None, timeout=0, store=False'),
    ('TurckIpMasterDriver', 'isMasterEventCode', 'm', 'self, code'),
    ('TurckIpMasterDriver', 'getMasterEventName', 'm', 'self, code, mode=None'),
    ('TurckIpMasterDriver', 'disableEventChecking', 'm', 'self'),
    ('TurckIpMasterDriver', 'enableEventChecking', 'm', 'self'),
    ('TurckIpMasterDriver', '_activateReadPortModes', 'm', 'self, noLock'),
    ('TurckIpMasterDriver', '_activateSetPortConfigs', 'm', 'self, ports, portMode, dscfg, logger, noLock'),
    ('TurckIpMasterDriver', '_activateDeactivatePorts', 'm', 'self, ports, noLock'),
    ('TurckIpMasterDriver', '_isPortActive', 'm', 'self, port, noLock=False'),
    ('TurckIpMasterDriver', '_checkAndReactivateIolinkMode', 'm',
     'self, port, portMode, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, outBytes=32, checkConn=False, noLock=False'),
    ('TurckIpMasterDriver', '_setRead', 'm', 'self, gom, port, index, subIdx, iodd'),
    ('TurckIpMasterDriver', '_readBack', 'm', 'self, gom, port, index, subIdx, iodd, errNone=False'),
    ('TurckIpMasterDriver', '_readAllPdData', 'm', 'self, idx'),
    ('TurckIpMasterDriver', '_checkPdInLen', 'm', 'self, ports'),
    ('TurckIpMasterDriver', '_startEventCallback', 'm', 'self'),
    ('TurckIpMasterDriver', '_stopEventCallback', 'm', 'self, disconnect=False'),
    ('TurckIpMasterDriver', '_startConnRefresh', 'm', 'self'),
    ('TurckIpMasterDriver', '_stopConnRefresh', 'm', 'self'),
    ('TurckIpMasterDriver', '_readEventFromHistory', 'm', 'self, port, stat, store=False'),
    ('TurckIpMasterDriver', '_getStatusEventAvailableDirect', 'm', 'self, port=None'),
    ('TurckIpMasterDriver', 'multiDataCapabilities', 's', ''),
    ('TurckIpMasterDriver', '_processMasterEventsState', 's',
     'mode, code, instance, address, port, wrongDevice, lostDevice'),
    ('TurckIpMasterDriver', '_checkRefreshConnection', 'm', 'self'),
    ('TurckIpMasterDriver', '_readEventHist', 'm', 'self'),
    ('TurckIpMasterDriver', '_parseEventHist', 's', 'now, t, r'),
    ('TurckIpMasterDriver', '_parseRawEvent', 's', 'data, port, address, eventCounters'),
    ('TurckIpMasterDriver', '_readEventsActive', 'm', 'self'),
    ('TurckIpMasterDriver', '_activatePorts', 'm', 'self, ports=None, options=None, noLock=False'),
    ('TurckIpMasterDriver', '_readPortData', 'm', 'self, stat=None, noLock=False'),
    ('TurckIpMasterDriver', '_readMasterTagName', 'm', 'self, stat=None'),
    ('TurckIpMasterDriver', '_getNumPorts', 'm', 'self, options=None'),
    ('TurckIpMasterDriver', '_readMasterMac', 'm', 'self, stat=None'),
    ('TurckIpMasterDriver', '_readNetCfg', 'm', 'self, stat=None'),
    ('TurckIpMasterDriver', '_readDiagWrongDev', 'm', 'self, port, stat=None'),
    ('TurckIpMasterDriver', '_readDiag', 'm', 'self, port, stat=None'),
    ('TurckIpMasterDriver', '_readStatisticsStatusPreop', 'm', 'self, port, stat=None'),
    ('TurckIpMasterDriver', '_readStatisticsStatusDataLink', 'm', 'self, port, stat=None'),
    ('TurckIpMasterDriver', '_readStatistics', 'm', 'self, port, stat=None'),
    ('TurckIpMasterDriver', '_readGomString', 'm', 'self, gom, stat=None'),
    ('TurckIpMasterDriver', '_readGomInt', 'm', 'self, gom, stat=None'),
    ('TurckIpMasterDriver', '_readGomRevision', 'm', 'self, gom, stat=None'),
    ('TurckIpMasterDriver', '_readGom', 'm', 'self, gom, stat=None, port=0, retString=False, noLock=False'),
    ('TurckIpMasterDriver', '_writeGom', 'm', 'self, gom, data, stat=None, port=0'),
    ('TurckIpMasterDriver', '_readIdx', 'm', 'self, idx, stat=None, retString=False'),
    ('TurckIpMasterDriver', 'driverName', 's', ''),
    ('TurckIpMasterDriver', 'getBaseDriverType', 's', ''),
    ('TurckIpMasterDriver', 'getDriverType', 's', ''),
    ('TurckIpMasterDriver', 'getMasterEventDef', 's', ''),
    ('TurckIpMasterDriver', '_decodePortConfig', 's', 'pr, oe, data'),
    ('TurckIpMasterDriver', '_encodePortConfig', 's', 'data, pinCQ, pinDIO, dsCfg, iolVer, inspLevel, vid, did'),
    ('TurckIpMasterDriver', '_rwIdent', 's', 'port, index, subIdx, id'),
    ('TurckIpMasterDriver', '__repr__', 'm', 'self'),
    ('TurckIp', '__init__', 'm', 'self, master, port, iodd'),
    ('TurckIp', 'connected', 'm', 'self'),
    ('TurckIp', 'disconnect', 'm', 'self, options=None, iodd=None'),
    ('TurckIp', 'connect', 'm', 'self, options=None, iodd=None'),
    ('TurckIp', 'read', 'm', 'self, index, subIdx=0, simAccessRightsCheck=True, data=None'),
    ('TurckIp', 'write', 'm', 'self, index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True'),
    ('TurckIp', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('TurckIp', 'hasIolink', 'm', 'self, diag=False'),
    ('TurckIp', '_updateTimeout', 'm', 'self, minTimeout'),
    ('TurckIp', '__repr__', 'm', 'self'),
    ('TurckIp', 'getBaseDriverType', 's', ''),
    ('TurckIp', 'getMasterDriverType', 's', ''),
    ('RirUsbSerialBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('RirUsbSerialBaseDriver', 'discover', 'm',
     'self, address=None, options=None, match=None, info=None, noLock=False'),
    ('RirUsbSerialBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('RirUsbSerialBaseDriver', 'driverName', 's', ''),
    ('RirUsbSerialBaseDriver', 'getMasterDriverType', 's', ''),
    ('RirUsbCommDriver', '__init__', 'm', 'self'),
    ('RirUsbSerialMasterDriver.RirUsbMasterCommands', '__init__', 'm', 'self, master'),
    ('RirUsbSerialMasterDriver.RirUsbMasterCommands', 'setTransparentMode', 'm',
     "self, tPowerDown1=0, tRecover1=0, initiateWakeup=False, tWakeup=0, transmissionFlags=1, baudrate=38400, tMinWait=1000, tWaitReturn=0, tPowerDown2=0, startPattern='', returnPattern=''"),
    ('RirUsbSerialMasterDriver.SensorStatus', '__repr__', 'm', 'self'),
    ('RirUsbSerialMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('RirUsbSerialMasterDriver', 'setPortConfig', 'm',
     'self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, iolVer=IoddMasterDriver.IolVersion.IOL_11, inspLevel=IoddMasterDriver.InspectionLevel.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False, check=True'),
    ('RirUsbSerialMasterDriver', 'readEvent', 'm', 'self, port=None, timeout=0'),
    ('RirUsbSerialMasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('RirUsbSerialMasterDriver', 'getMasterInfo', 'm', 'self, noLock=False'),
    ('RirUsbSerialMasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('RirUsbSerialMasterDriver', 'setDataStorage', 'm',
     'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('RirUsbSerialMasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('RirUsbSerialMasterDriver', 'getLostDeviceInfo', 'm', 'self, port'),
    ('RirUsbSerialMasterDriver', '_activatePorts', 'm', 'self, ports=None, options=None, noLock=False'),
    ('RirUsbSerialMasterDriver', '_setDataStorageChunk', 'm', 'self, port, cnt, data, stat, iodd=None'),
    ('RirUsbSerialMasterDriver', '_sendRIR', 'm', 'self, bytesdata, stat, wait=0.0001'),
    ('RirUsbSerialMasterDriver', '_sendTMGnoLock', 'm', 'self, bytesdata, stat, wait=0'),
    ('RirUsbSerialMasterDriver', '_sendTMGdata', 'm', 'self, data, wait=0.0001'),
    ('RirUsbSerialMasterDriver', '_hasData', 'm', 'self'),
    ('RirUsbSerialMasterDriver', '_recvRIR', 'm', 'self, stat, readStream=False'),
    ('RirUsbSerialMasterDriver', '_processTMGmsg', 'm', 'self, ret, confCode, retPort=None'),
    ('RirUsbSerialMasterDriver', '_processRIR', 'm',
     'self, data, stat, confCode=None, wait=0.0001, raiseErr=True, errStr=None, iodd=None, retPort=None, noLock=False'),
    ('RirUsbSerialMasterDriver', '_checkUpdateEvents', 'm', 'self, address=None'),
    ('RirUsbSerialMasterDriver', '__repr__', 'm', 'self'),
    ('RirUsbSerialMasterDriver', 'driverName', 's', ''),
    ('RirUsbSerialMasterDriver', 'getBaseDriverType', 's', ''),
    ('RirUsbSerialMasterDriver', 'getDriverType', 's', ''),
    ('RirUsbSerial', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('RirUsbSerial', 'getBaseDriverType', 's', ''),
    ('RirUsbSerial', 'getMasterDriverType', 's', ''),
    ('Iq2CommDriver.PortStatus', 'active', 'm', 'self'),
    ('Iq2CommDriver', '_checkUpdateEvents', 'm', 'self, address=None'),
    ('Iq2IpCommDriver', '__init__', 'm', 'self'),
    ('Iq2IpBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('Iq2IpBaseDriver', 'getMaster', 'm', 'self, target, options=None, connect=False'),
    ('Iq2IpBaseDriver', 'getMasterInfo', 'm', 'self, address, stat, noLock=False'),
    ('Iq2IpBaseDriver', 'discover', 'm', 'self, address=None, options=None, match=None'),
    ('Iq2IpBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('Iq2IpBaseDriver', 'refreshOptions', 'm', 'self, options'),
    ('Iq2IpBaseDriver', '_processDiscoverRet', 'm', 'self, data, addr'),
    ('Iq2IpBaseDriver', '_processDiscoverData', 'm', 'self, data, addr, options=None'),
    ('Iq2IpBaseDriver', '_checkAndStopStreaming', 'm', 'self, stat'),
    ('Iq2IpBaseDriver', 'driverName', 's', ''),
    ('Iq2IpBaseDriver', 'getMasterDriverType', 's', ''),
    ('Iq2MasterDriver.Iq2MasterCommands', '__init__', 'm', 'self, master'),
    ('Iq2MasterDriver.Iq2MasterCommands', 'powerControl', 'm', 'self, switch'),
    ('Iq2MasterDriver.Iq2MasterCommands', 'setIsduCacheMode', 'm', 'self, mode'),
    ('Iq2MasterDriver.Iq2MasterCommands', 'interferenceActivateInvalidMSeq', 'm', 'self, freq, itype=0'),
    ('Iq2MasterDriver.Iq2MasterCommands', 'factoryReset', 'm', 'self'),
    ('Iq2MasterDriver.Iq2MasterCommands', 'reboot', 'm', 'self'),
    ('Iq2MasterDriver', '__init__', 'm', 'self, baseDrv, address, options, connect, numPorts'),
    ('Iq2MasterDriver', 'getMasterInfo', 'm', 'self, noLock=False'),
    ('Iq2MasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('Iq2MasterDriver', 'getStatusPdInvalid', 'm', 'self, port'),
    ('Iq2MasterDriver', 'isWrongDevice', 'm', 'self, iodd'),
    ('Iq2MasterDriver', 'getPortMode', 'm', 'self, port, noLock=False'),
    ('Iq2MasterDriver', 'getPortConfig', 'm', 'self, port, noLock=False'),
    ('Iq2MasterDriver', 'setPortConfig', 'm',
     'self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, iolVer=IoddMasterDriver.IolVersion.IOL_11, inspLevel=IoddMasterDriver.InspectionLevel.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False, check=True'),
    ('Iq2MasterDriver', 'getDeviceInfo', 'm', 'self, ports=None, identIndexes=range(16, 25), logger=None'),
    ('Iq2MasterDriver', 'read', 'm', 'self, port, index, subIdx=0, stat=None, iodd=None, noLock=False'),
    ('Iq2MasterDriver', 'prepareMultiData', 'm', 'self, func, globalColl, *args'),
    ('Iq2MasterDriver', 'readMultiData', 'm', 'self, coll, globalColl'),
    ('Iq2MasterDriver', 'write', 'm', 'self, port, index, subIdx, data, stat, iodd=None'),
    ('Iq2MasterDriver', 'readEvent', 'm', 'self, port=None, stat=None, timeout=0'),
    ('Iq2MasterDriver', 'readProcessData', 'm', 'self, ports, stat, noLock=False'),
    ('Iq2MasterDriver', 'writeProcessData', 'm', 'self, ports, pdOut, stat'),
    ('Iq2MasterDriver', 'transferProcessData', 'm', 'self, ports, pdOut, stat'),
    ('Iq2MasterDriver', 'getWriteProcessData', 'm', 'self, ports, stat'),
    ('Iq2MasterDriver', 'readDigitalInput', 'm', 'self, ports, stat'),
    ('Iq2MasterDriver', 'writeDigitalOutput', 'm', 'self, ports, value, stat'),
    ('Iq2MasterDriver', 'getWriteDigitalOutput', 'm', 'self, ports, stat'),
    ('Iq2MasterDriver', 'readSioInput', 'm', 'self, ports, stat'),
    ('Iq2MasterDriver', 'writeSioOutput', 'm', 'self, ports, value, stat'),
    ('Iq2MasterDriver', 'getWriteSioOutput', 'm', 'self, ports, stat'),
    ('Iq2MasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('Iq2MasterDriver', 'setDataStorage', 'm', 'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('Iq2MasterDriver', 'dataStorageCommand', 'm', 'self, port, cmd, iodd=None'),
    ('Iq2MasterDriver', 'getStreamingSpec', 'm', 'self'),
    ('Iq2MasterDriver', 'streamProcessDataStartCmd', 'm', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('Iq2MasterDriver', 'parseStreamProcessDataCmd', 'm', 'self, data, finish'),
    ('Iq2MasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('Iq2MasterDriver', '_readPortModes', 'm', 'self'),
    ('Iq2MasterDriver', '_getNumPorts', 'm', 'self, options=None'),
    ('Iq2MasterDriver', '_getStatusOd', 'm', 'self, stat, noLock=False'),
    ('Iq2MasterDriver', '_getStatusPdOutSet', 'm', 'self, stat, noLock=False'),
    ('Iq2MasterDriver', '_getStatus', 'm', 'self, stat, noLock=False'),
    ('Iq2MasterDriver', '_getStatusEx', 'm', 'self, stat, noLock=False'),
    ('Iq2MasterDriver', '_getStatusPdIn', 'm', 'self, stat, noLock=False'),
    ('Iq2MasterDriver', '_checkAndReactivateIolinkMode', 'm',
     'self, port, portMode, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, outBytes=32, checkConn=False, noLock=False'),
    ('Iq2MasterDriver', '_activatePorts', 'm', 'self, ports=None, options=None, noLock=False'),
    ('Iq2MasterDriver', '_getPortStatus', 'm', 'self, port, noLock=False'),
    ('Iq2MasterDriver', '_getMasterCycleTime', 'm', 'self, port, noLock=False'),
    ('Iq2MasterDriver', '_isPortActive', 'm', 'self, port, noLock=False'),
    ('Iq2MasterDriver', '_readParam', 'm', 'self, par, stat, noLock=False'),
    ('Iq2MasterDriver', '_writeParam', 'm', 'self, par, val, stat'),
    ('Iq2MasterDriver', '_iolCmd', 'm', "self, cmd, data=b'', stat=None, noLock=False"),
    ('Iq2MasterDriver', '_serviceModeCmd', 'm', "self, cmd, data=b''"),
    ('Iq2MasterDriver', '_iq2comm', 'm', "self, ch, cmd, val=b'', stat=None, noLock=False"),
    ('Iq2MasterDriver', '_iq2sendRcv', 'm', 'self, data, stat, noLock=False'),
    ('Iq2MasterDriver', '_iq2sendRcvLock', 'm', 'self, data, stat'),
    ('Iq2MasterDriver', '_parseRawEvent', 's', 'ret, port, address, eventCounters'),
    ('Iq2MasterDriver', '_calc6bitChecksum', 's', 'data'),
    ('Iq2MasterDriver', '__repr__', 'm', 'self'),
    ('Iq2MasterDriver', 'isMasterEventCode', 's', 'code'),
    ('Iq2MasterDriver', 'getMasterEventName', 's', 'code, mode=None'),
    ('Iq2MasterDriver', 'getMasterEventDef', 's', ''),
    ('Iq2MasterDriver', 'multiDataCapabilities', 's', ''),
    ('Iq2IpMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('Iq2IpMasterDriver', 'disableEventChecking', 'm', 'self'),
    ('Iq2IpMasterDriver', 'enableEventChecking', 'm', 'self'),
    ('Iq2IpMasterDriver', '_hasData', 'm', 'self'),
    ('Iq2IpMasterDriver', '_iq2sendRcvNoLock', 'm', 'self, data, stat'),
    ('Iq2IpMasterDriver', '_iq2processEvent', 'm', 'self, port, ret, address, parseRawEvent, store=True'),
    ('Iq2IpMasterDriver', 'getMinEventCheckPeriod', 's', ''),
    ('Iq2IpMasterDriver', 'driverName', 's', ''),
    ('Iq2IpMasterDriver', 'getBaseDriverType', 's', ''),
    ('Iq2IpMasterDriver', 'getDriverType', 's', ''),
    ('Iq2Ip', '__init__', 'm', 'self, master, port, iodd'),
    ('Iq2Ip', 'connected', 'm', 'self'),
    ('Iq2Ip', 'disconnect', 'm', 'self, options=None, iodd=None'),
    ('Iq2Ip', 'connect', 'm', 'self, options=None, iodd=None'),
    ('Iq2Ip', 'read', 'm', 'self, index, subIdx=0, simAccessRightsCheck=True, data=None'),
    ('Iq2Ip', 'write', 'm', 'self, index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True'),
    ('Iq2Ip', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('Iq2Ip', '_updateTimeout', 'm', 'self, minTimeout'),
    ('Iq2Ip', '__repr__', 'm', 'self'),
    ('Iq2Ip', 'getBaseDriverType', 's', ''),
    ('Iq2Ip', 'getMasterDriverType', 's', ''),
    ('Iq2UsbSerialBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('Iq2UsbSerialBaseDriver', 'discover', 'm',
     'self, address=None, options=None, match=None, info=None, noLock=False'),
    ('Iq2UsbSerialBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('Iq2UsbSerialBaseDriver', 'driverName', 's', ''),
    ('Iq2UsbSerialBaseDriver', 'getMasterDriverType', 's', ''),
    ('Iq2UsbCommDriver', '__init__', 'm', 'self'),
    ('Iq2UsbSerialMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('Iq2UsbSerialMasterDriver', 'getLostDeviceInfo', 'm', 'self, port'),
    ('Iq2UsbSerialMasterDriver', '_iq2processEvent', 'm', 'self, port, ret, address, parseRawEvent, store=True'),
    ('Iq2UsbSerialMasterDriver', '_iq2sendRcvNoLock', 'm', 'self, data, stat, wait=0.0001'),
    ('Iq2UsbSerialMasterDriver', 'getDefaultEventCheckPeriod', 's', ''),
    ('Iq2UsbSerialMasterDriver', 'getMinEventCheckPeriod', 's', ''),
    ('Iq2UsbSerialMasterDriver', 'driverName', 's', ''),
    ('Iq2UsbSerialMasterDriver', 'getBaseDriverType', 's', ''),
    ('Iq2UsbSerialMasterDriver', 'getDriverType', 's', ''),
    ('Iq2UsbSerial', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('Iq2UsbSerial', 'getBaseDriverType', 's', ''),
    ('Iq2UsbSerial', 'getMasterDriverType', 's', ''),
    ('ViVodBaseDriver', 'discoveryBlink', 'm', 'self, target'),
    ('ViVodIpCommDriver', '__init__', 'm', 'self'),
    ('ViVodIpBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('ViVodIpBaseDriver', 'getMaster', 'm', 'self, target, options=None, connect=False'),
    ('ViVodIpBaseDriver', 'getMasterInfo', 'm', 'self, address, stat, noLock=False'),
    ('ViVodIpBaseDriver', '_getMasterInfo', 'm', 'self, address, stat, options=None, noLock=False'),
    ('ViVodIpBaseDriver', 'discover', 'm', 'self, address=None, options=None, match=None'),
    ('ViVodIpBaseDriver', 'refreshOptions', 'm', 'self, options'),
    ('ViVodIpBaseDriver', '_processDiscoverRet', 'm', 'self, data, addr'),
    ('ViVodIpBaseDriver', '_processDiscoverFound', 'm', 'self, data, addr'),
    ('ViVodIpBaseDriver', '_readCmdStr', 'm', 'self, address, cmd, stat, noLock=False'),
    ('ViVodIpBaseDriver', '_writeCmd', 'm', "self, address, cmd, stat, value=b'', noLock=False"),
    ('ViVodIpBaseDriver', '_writeCmdEx', 'm',
     "self, address, cmd, stat, value=b'', noLock=False, rwIsdu=None, retries=None"),
    ('ViVodIpBaseDriver', '_sendRcv', 'm', 'self, address, udp, stat, stopRet, rwIsdu, retries'),
    ('ViVodIpBaseDriver', '_sendRcvNoLock', 'm', 'self, address, udp, stat, stopRet, rwIsdu, retries'),
    ('ViVodIpBaseDriver', '_send', 'm', 'self, address, udp'),
    ('ViVodIpBaseDriver', '_rcv', 'm', 'self, address, stat, stopRet, rwIsdu=None, readStream=False, retries=None'),
    ('ViVodIpBaseDriver', '_processMasterEventsState', 'm', 'self, mode, code, instance, address, port'),
    ('ViVodIpBaseDriver', '_processDiscoverData', 'm', 'self, data, addr, options=None'),
    ('ViVodIpBaseDriver', '_checkAndStopStreaming', 'm', 'self, stat'),
    ('ViVodIpBaseDriver', 'driverName', 's', ''),
    ('ViVodIpBaseDriver', 'getMasterDriverType', 's', ''),
    ('ViVodMasterDriver', '__init__', 'm', 'self, baseDrv, address, options, connect, numPorts'),
    ('ViVodMasterDriver', 'getStatusEventAvailable', 'm', 'self, port=None'),
    ('ViVodMasterDriver', 'getStatusPdInvalid', 'm', 'self, port'),
    ('ViVodMasterDriver', 'isWrongDevice', 'm', 'self, iodd'),
    ('ViVodMasterDriver', 'getPortMode', 'm', 'self, port, noLock=False'),
    ('ViVodMasterDriver', 'getPortConfig', 'm', 'self, port, noLock=False'),
    ('ViVodMasterDriver', 'setPortConfig', 'm',
     'self, port, pinCQ=None, pinDIO=None, inBytes=32, outBytes=32, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, iolVer=IoddMasterDriver.IolVersion.IOL_11, inspLevel=IoddMasterDriver.InspectionLevel.NO_CHECK, vid=0, did=0, lastPort=True, noLock=False, check=True'),
    ('ViVodMasterDriver', 'getDeviceInfo', 'm', 'self, ports=None, identIndexes=range(16, 25), logger=None'),
    ('ViVodMasterDriver', '_getWrongDeviceInfo', 'm', 'self, port'),
    ('ViVodMasterDriver', 'getLostDeviceInfo', 'm', 'self, port'),
    ('ViVodMasterDriver', 'prepareMultiData', 'm', 'self, func, globalColl, *args'),
    ('ViVodMasterDriver', 'readMultiData', 'm', 'self, coll, globalColl'),
    ('ViVodMasterDriver', 'readEvent', 'm', 'self, port=None, stat=None, timeout=0'),
    ('ViVodMasterDriver', 'getWriteProcessData', 'm', 'self, ports, stat'),
    ('ViVodMasterDriver', 'readDigitalInput', 'm', 'self, ports, stat'),
    ('ViVodMasterDriver', 'writeDigitalOutput', 'm', 'self, ports, value, stat'),
    ('ViVodMasterDriver', 'getWriteDigitalOutput', 'm', 'self, ports, stat'),
    ('ViVodMasterDriver', 'readSioInput', 'm', 'self, ports, stat'),
    ('ViVodMasterDriver', 'writeSioOutput', 'm', 'self, ports, value, stat'),
    ('ViVodMasterDriver', 'getWriteSioOutput', 'm', 'self, ports, stat'),
    ('ViVodMasterDriver', 'getDataStorage', 'm', 'self, port, iodd=None'),
    ('ViVodMasterDriver', 'setDataStorage', 'm', 'self, port, vid, did, chksum, indexList, dsdata, ds0, iodd=None'),
    ('ViVodMasterDriver', 'dataStorageCommand', 'm', 'self, port, cmd, iodd=None'),
    ('ViVodMasterDriver', 'getStreamingSpec', 'm', 'self'),
    ('ViVodMasterDriver', 'parseStreamProcessDataCmd', 'm', 'self, data, finish'),
    ('ViVodMasterDriver', '_processMasterEventsState', 'm', 'self, mode, code, instance, address, port'),
    ('ViVodMasterDriver', '_parseViVodRawEvent', 's', 'ret, port, address, eventCounters'),
    ('ViVodMasterDriver', '_readPortModes', 'm', 'self'),
    ('ViVodMasterDriver', '_getNumPorts', 'm', 'self, options=None'),
    ('ViVodMasterDriver', '_activatePorts', 'm', 'self, ports=None, options=None, noLock=False'),
    ('ViVodMasterDriver', '_checkAndReactivateIolinkMode', 'm',
     'self, port, portMode, dsCfg=IoddMasterDriver.DataStorageCfg.DISABLED, outBytes=32, checkConn=False, noLock=False'),
    ('ViVodMasterDriver', '__repr__', 'm', 'self'),
    ('ViVodMasterDriver', 'isMasterEventCode', 's', 'code'),
    ('ViVodMasterDriver', 'getMasterEventName', 's', 'code, mode=None'),
    ('ViVodMasterDriver', 'getMasterEventDef', 's', ''),
    ('ViVodMasterDriver', 'multiDataCapabilities', 's', ''),
    ('ViVodMasterDriver', '_processMasterViVodEventsState', 's',
     'mode, code, instance, address, port, wrongDevice, lostDevice'),
    ('ViVodMasterDriver', '_genIsduCmd', 's', "index, subIdx, value=b''"),
    ('ViVodMasterDriver', '_genCmd', 's', "cmd, data=b''"),
    ('ViVodMasterDriver', '_checkCmdRet', 's', 'ret, idx'),
    ('ViVodMasterDriver', '_processCmdRet', 's', 'ret, idx'),
    ('ViVodMasterDriver', '_processIsduRet', 's', 'data, index, subIdx, iodd'),
    ('ViVodIpMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('ViVodIpMasterDriver', 'connect', 'm', 'self, options=None, check=False, activatePorts=True'),
    ('ViVodIpMasterDriver', 'disconnect', 'm',
     'self, options=None, force=False, removeDriverOrigin=False, check=False'),
    ('ViVodIpMasterDriver', 'read', 'm', 'self, port, index, subIdx=0, stat=None, iodd=None, noLock=False'),
    ('ViVodIpMasterDriver', 'write', 'm', 'self, port, index, subIdx, data, stat, iodd=None'),
    ('ViVodIpMasterDriver', 'readProcessData', 'm', 'self, ports, stat, noLock=False'),
    ('ViVodIpMasterDriver', 'writeProcessData', 'm', 'self, ports, pdOut, stat'),
    ('ViVodIpMasterDriver', 'transferProcessData', 'm', 'self, ports, pdOut, stat'),
    ('ViVodIpMasterDriver', 'setWriteProcessDataValid', 'm', 'self, port, pdValid'),
    ('ViVodIpMasterDriver', 'getMasterInfo', 'm', 'self'),
    ('ViVodIpMasterDriver', 'streamProcessDataStartCmd', 'm', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('ViVodIpMasterDriver', 'streamProcessDataStopCmd', 'm', 'self'),
    ('ViVodIpMasterDriver', 'getIoddMasterBridge', 'm', 'self'),
    ('ViVodIpMasterDriver', 'disableEventChecking', 'm', 'self'),
    ('ViVodIpMasterDriver', 'enableEventChecking', 'm', 'self'),
    ('ViVodIpMasterDriver', '_startConnRefresh', 'm', 'self'),
    ('ViVodIpMasterDriver', '_stopConnRefresh', 'm', 'self'),
    ('ViVodIpMasterDriver', '_hasData', 'm', 'self'),
    ('ViVodIpMasterDriver', '_checkRefreshConnection', 'm', 'self'),
    ('ViVodIpMasterDriver', '_sendConnectCmd', 'm', 'self, noLock=False, timeout=None'),
    ('ViVodIpMasterDriver', '_readCmdStr', 'm', 'self, cmd, stat, noLock=False'),
    ('ViVodIpMasterDriver', '_writeCmd', 'm', "self, cmd, stat, value=b'', noLock=False"),
    ('ViVodIpMasterDriver', '_writeCmdEx', 'm', "self, cmd, stat, value=b'', noLock=False, rwIsdu=None, retries=None"),
    ('ViVodIpMasterDriver', 'getStreamPdInterval', 's', ''),
    ('ViVodIpMasterDriver', 'getMinEventCheckPeriod', 's', ''),
    ('ViVodIpMasterDriver', 'driverName', 's', ''),
    ('ViVodIpMasterDriver', 'getBaseDriverType', 's', ''),
    ('ViVodIpMasterDriver', 'getDriverType', 's', ''),
    ('ViVodIp', '__init__', 'm', 'self, master, port, iodd'),
    ('ViVodIp', 'connected', 'm', 'self'),
    ('ViVodIp', 'disconnect', 'm', 'self, options=None, iodd=None'),
    ('ViVodIp', 'connect', 'm', 'self, options=None, iodd=None'),
    ('ViVodIp', 'read', 'm', 'self, index, subIdx=0, simAccessRightsCheck=True, data=None'),
    ('ViVodIp', 'write', 'm', 'self, index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True'),
    ('ViVodIp', 'setWriteProcessDataValid', 'm', 'self, pdValid'),
    ('ViVodIp', '_updateTimeout', 'm', 'self, minTimeout'),
    ('ViVodIp', '__repr__', 'm', 'self'),
    ('ViVodIp', 'getBaseDriverType', 's', ''),
    ('ViVodIp', 'getMasterDriverType', 's', ''),
    ('ViVodBleBaseDriver', '__init__', 'm', 'self, driverPaths=None, options=None, portNumbering=0'),
    ('ViVodBleBaseDriver', 'getMaster', 'h', 'self, target, options=None, connect=False'),
    ('ViVodBleBaseDriver', 'getMasterInfo', 'h', 'self, address, stat, noLock=False'),
    ('ViVodBleBaseDriver', 'discover', 'm', 'self, address=None, options=None, match=None'),
    ('ViVodBleBaseDriver', 'refreshOptions', 'm', 'self, options'),
    ('ViVodBleBaseDriver', '_getMasterInfo', 'a', 'self, address, options=None, noLock=False'),
    ('ViVodBleBaseDriver', '_processDiscoverAdv', 'm', 'self, adv'),
    ('ViVodBleBaseDriver', '_checkAndStopStreaming', 'm', 'self, stat'),
    ('ViVodBleBaseDriver', 'isAsync', 's', ''),
    ('ViVodBleBaseDriver', 'driverName', 's', ''),
    ('ViVodBleBaseDriver', 'getMasterDriverType', 's', ''),
    ('ViVodBleMasterDriver', '__init__', 'm', 'self, baseDrv, address, options=None, connect=False'),
    ('ViVodBleMasterDriver', 'create', 'ca', 'cls, baseDrv, address, options=None, connect=False'),
    ('ViVodBleMasterDriver', 'connect', 'h', 'self, options=None, check=False, activatePorts=True'),
    ('ViVodBleMasterDriver', 'disconnect', 'h',
     'self, options=None, force=False, removeDriverOrigin=False, check=False'),
    ('ViVodBleMasterDriver', 'read', 'h', 'self, port, index, subIdx=0, stat=None, iodd=None, noLock=False'),
    ('ViVodBleMasterDriver', 'write', 'h', 'self, port, index, subIdx, data, stat, iodd=None'),
    ('ViVodBleMasterDriver', 'readPage1', 'h', 'self, port, iodd=None, noneIfException=False, noLock=False'),
    ('ViVodBleMasterDriver', 'readProcessData', 'h', 'self, ports, stat, noLock=False'),
    ('ViVodBleMasterDriver', 'writeProcessData', 'h', 'self, ports, pdOut, stat'),
    ('ViVodBleMasterDriver', 'transferProcessData', 'h', 'self, ports, pdOut, stat'),
    ('ViVodBleMasterDriver', 'setWriteProcessDataValid', 'h', 'self, port, pdValid'),
    ('ViVodBleMasterDriver', 'getMasterInfo', 'h', 'self'),
    ('ViVodBleMasterDriver', 'streamProcessDataStartCmd', 'h', 'self, port, sampleTimeMs=100, timedSampling=None'),
    ('ViVodBleMasterDriver', 'streamProcessDataStopCmd', 'h', 'self'),
    ('ViVodBleMasterDriver', 'disableEventChecking', 'm', 'self'),
    ('ViVodBleMasterDriver', 'enableEventChecking', 'm', 'self'),
    ('ViVodBleMasterDriver', '_hasData', 'm', 'self'),
    ('ViVodBleMasterDriver', '_pdHandler', 'm', 'self, characteristic, data'),
    ('ViVodBleMasterDriver', '_rwHandler', 'm', 'self, characteristic, data'),
    ('ViVodBleMasterDriver', '_readCmdStr', 'a', 'self, cmd, stat'),
    ('ViVodBleMasterDriver', '_writeCmd', 'a', "self, cmd, stat, value=b''"),
    ('ViVodBleMasterDriver', '_writeCmdEx', 'a', "self, cmd, stat, value=b''"),
    ('ViVodBleMasterDriver', '_devDisconnectedCb', 'm', 'self, client'),
    ('ViVodBleMasterDriver', '_initAfterConnect', 'a', 'self, client'),
    ('ViVodBleMasterDriver', '_cleanupBeforeDisonnect', 'a', 'self, client'),
    ('ViVodBleMasterDriver', 'getMinEventCheckPeriod', 's', ''),
    ('ViVodBleMasterDriver', 'driverName', 's', ''),
    ('ViVodBleMasterDriver', 'getBaseDriverType', 's', ''),
    ('ViVodBleMasterDriver', 'getDriverType', 's', ''),
    ('ViVodBle', '__init__', 'm', 'self, master, port, iodd'),
    ('ViVodBle', 'connected', 'm', 'self'),
    ('ViVodBle', 'disconnect', 'm', 'self, options=None, iodd=None'),
    ('ViVodBle', 'connect', 'h', 'self, options=None, iodd=None'),
    ('ViVodBle', 'read', 'h', 'self, index, subIdx=0, simAccessRightsCheck=True, data=None'),
    ('ViVodBle', 'write', 'h', 'self, index, subIdx, data, simAccessRightsCheck=True, simWriteValueCheck=True'),
    ('ViVodBle', 'readProcessData', 'h', 'self'),
    ('ViVodBle', 'writeProcessData', 'h', 'self, pdOut'),
    ('ViVodBle', 'transferProcessData', 'h', 'self, pdOut'),
    ('ViVodBle', 'setWriteProcessDataValid', 'h', 'self, pdValid'),
    ('ViVodBle', 'readEvent', 'h', 'self'),
    ('ViVodBle', '_updateTimeout', 'm', 'self, minTimeout'),
    ('ViVodBle', '__repr__', 'm', 'self'),
    ('ViVodBle', 'getBaseDriverType', 's', ''),
    ('ViVodBle', 'getMasterDriverType', 's', ''),
]

def resolve(name):
    """A class by the name the declarations use: vendor (qualified or nested short name), framework, Tessaly."""
    if name == "IntEnum":
        return enum.IntEnum
    if name.startswith("Tessaly.") or name == "MasterCommands":
        return getattr(Tessaly, name.rsplit(".", 1)[-1])
    qualnames = [c[0] for c in CLASSES if c[0] == name or c[0].endswith("." + name)]
    root, path = (corvane, qualnames[0]) if qualnames else (fw, name)
    obj = root
    for part in path.split("."):
        obj = getattr(obj, part)
    return obj


def blank(qualname):
    return object.__new__(resolve(qualname))


@pytest.mark.parametrize("qualname, bases, doc, lookup", CLASSES, ids=[c[0] for c in CLASSES])
def test_class_bases_names_docstring_and_lookup_order(qualname, bases, doc, lookup):
    cls = resolve(qualname)
    name = qualname.rsplit(".", 1)[-1]
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (name, qualname, MODULE)
    assert cls.__bases__ == (tuple(resolve(b) for b in bases) or (object,))
    assert cls.__doc__ == doc
    # module level classes are globals, nested ones only attributes of the class enclosing them
    assert (getattr(corvane, name, None) is cls) == ("." not in qualname)
    if "." in qualname:
        assert getattr(resolve(qualname.rsplit(".", 1)[0]), name) is cls
    if lookup is not None:
        assert [k for k in cls.__mro__[1:] if k is not object] == [resolve(n) for n in lookup]


def test_every_class_is_pinned_and_top_level_ones_are_created_in_load_order():
    pinned = [c[0] for c in CLASSES]
    assert len(pinned) == len(set(pinned)) == 68
    top = [q for q in pinned if "." not in q]
    assert len(top) == 52
    names = [n for n in vars(corvane) if not n.startswith("__")]
    start = names.index("getModuleVersions") + 1
    assert names[start : start + 52] == LOAD_ORDER
    assert sorted(LOAD_ORDER) == sorted(top)


@pytest.mark.parametrize("qualname", list(BODIES), ids=list(BODIES))
def test_class_body_holds_its_names_in_order(qualname):
    cls = resolve(qualname)
    skip = {"__module__", "__qualname__", "__doc__", "__dict__", "__weakref__"}
    names = [n for n in vars(cls) if n not in skip]
    if issubclass(cls, enum.Enum):
        names = [n for n in names if not n.startswith("_") or n in BODIES[qualname].split()]
        names = [n for n in names if n not in cls.__members__]
    assert names == BODIES[qualname].split()


def test_the_invalid_m_sequence_command_names_the_masters_that_offer_it():
    doc = corvane.Iq2MasterDriver.Iq2MasterCommands.interferenceActivateInvalidMSeq.__doc__
    assert doc.startswith("Activate invalid M-SEQ\n")
    assert ("only by the zuZivuvarav model (not by viViza), from hardware version 3.0 and with firmware "
            "version 1.2.3.x") in doc


def render(fn):
    """inspect's argument list, with framework enum defaults by their dotted names."""
    parts = []
    for p in inspect.signature(fn).parameters.values():
        if p.kind is p.VAR_POSITIONAL:
            parts.append("*" + p.name)
        elif p.kind is p.VAR_KEYWORD:
            parts.append("**" + p.name)
        elif p.default is p.empty:
            parts.append(p.name)
        elif isinstance(p.default, enum.Enum) and getattr(fw.IoddMasterDriver, type(p.default).__name__, None):
            enum_cls = type(p.default)
            assert getattr(fw.IoddMasterDriver, enum_cls.__name__) is enum_cls
            parts.append(f"{p.name}=IoddMasterDriver.{enum_cls.__name__}.{p.default.name}")
        else:
            parts.append(f"{p.name}={p.default!r}")
    return ", ".join(parts)


def unwrap(member):
    return member.__func__ if isinstance(member, (staticmethod, classmethod)) else getattr(member, "__wrapped__", member)


@pytest.mark.parametrize("qualname, name, kind, sig", OPS, ids=[f"{o[0]}.{o[1]}" for o in OPS])
def test_operation_kind_and_signature(qualname, name, kind, sig):
    member = vars(resolve(qualname))[name]
    expected_type = {"s": staticmethod, "c": classmethod, "ca": classmethod}.get(kind)
    if expected_type:
        assert type(member) is expected_type
    elif kind == "h":
        assert inspect.isfunction(member) and callable(member.__wrapped__)
    else:
        assert type(member).__name__ == "builtin_function"
    fn = unwrap(member)
    assert fn.__qualname__ == f"{qualname}.{name}" and fn.__module__ == MODULE
    assert render(fn) == sig
    assert signature(member) == str(inspect.signature(fn))[1:-1]  # wrappers show the function's arguments


def test_object_defaults_are_the_index_range_and_the_framework_enum_members():
    for q, n, _, s in OPS:
        if "identIndexes=" in s:
            default = inspect.signature(unwrap(vars(resolve(q))[n])).parameters["identIndexes"].default
            assert type(default) is range and list(default) == list(range(16, 25))
        if "dsCfg=IoddMasterDriver" in s:
            assert inspect.signature(unwrap(vars(resolve(q))[n])).parameters["dsCfg"].default is (
                fw.IoddMasterDriver.DataStorageCfg.DISABLED)


# Calls every operation of OPS on a blank object (its class for a class method) with None for each
# required argument, awaiting a coroutine's first step; prints how many were called and the ones that
# raised NotImplementedYet naming themselves, as a declaration standing in for an unwritten body did.
STAND_IN_SWEEP = """
import asyncio, enum, inspect, json, sys
sys.path[:0] = {paths!r}
import test_vendor_classes as t
from quorvel.base import Tessaly
called, stand_ins = 0, []
for qualname, name, kind, _ in t.OPS:
    cls = t.resolve(qualname)
    fn = t.unwrap(vars(cls)[name])
    params = list(inspect.signature(fn).parameters.values())
    args = [None for p in params if p.default is p.empty and p.kind is p.POSITIONAL_OR_KEYWORD]
    if args and kind in ("m", "a", "h"):
        args[0] = next(iter(cls)) if issubclass(cls, enum.Enum) else object.__new__(cls)
    elif args and kind in ("c", "ca"):
        args[0] = cls
    called += 1
    try:
        result = fn(*args)
        if asyncio.iscoroutine(result):
            try:
                result.send(None)
            finally:
                result.close()
    except Tessaly.NotImplementedYet as e:
        if e.args == (f"{{qualname}}.{{name}}",):
            stand_ins.append(f"{{qualname}}.{{name}}")
    except BaseException:
        pass
print(json.dumps([called, stand_ins]))
"""


def test_every_declared_operation_has_its_body(pyrun):
    """No operation is a declaration standing in for its body. The calls run in an interpreter of their
    own: a body called with None arguments may open sockets or start threads."""
    here = os.path.dirname(os.path.abspath(__file__))
    result = pyrun(STAND_IN_SWEEP.format(paths=[here, os.path.dirname(here)]), timeout=120)
    called, stand_ins = json.loads(result.stdout.strip().splitlines()[-1])
    assert called == len(OPS) and stand_ins == []


# base driver, family name, master driver, device driver
FAMILY_LINKS = [
    ("RirIpBaseDriver", "RIR-IP", "RirIpMasterDriver", "RirIp"),
    ("RirUsbSerialBaseDriver", "RIR-USB", "RirUsbSerialMasterDriver", "RirUsbSerial"),
    ("RestIpBaseDriver", "REST-IP", "RestIpMasterDriver", "RestIp"),
    ("IfmIpBaseDriver", "ifm-IP", "IfmIpMasterDriver", "IfmIp"),
    ("IfmUsbSerialBaseDriver", "ifm-USB", "IfmUsbSerialMasterDriver", "IfmUsbSerial"),
    ("TurckIpBaseDriver", "Turck-IP", "TurckIpMasterDriver", "TurckIp"),
    ("Iq2IpBaseDriver", "IQ2-IP", "Iq2IpMasterDriver", "Iq2Ip"),
    ("Iq2UsbSerialBaseDriver", "IQ2-USB", "Iq2UsbSerialMasterDriver", "Iq2UsbSerial"),
    ("ViVodIpBaseDriver", "viVod-IP", "ViVodIpMasterDriver", "ViVodIp"),
    ("ViVodBleBaseDriver", "viVod-BLE", "ViVodBleMasterDriver", "ViVodBle"),
]


@pytest.mark.parametrize("base, name, master, device", FAMILY_LINKS, ids=[f[1] for f in FAMILY_LINKS])
def test_family_classes_name_each_other(base, name, master, device):
    base, master, device = (getattr(corvane, n) for n in (base, master, device))
    assert base.driverName() == master.driverName() == device.driverName() == name
    assert base.getMasterDriverType() is master and device.getMasterDriverType() is master
    assert master.getBaseDriverType() is base and device.getBaseDriverType() is base
    assert master.getDriverType() is device
    # static: the same through a blank object
    assert object.__new__(device).getBaseDriverType() is base


def test_master_name_follows_its_base_driver_except_balluff(monkeypatch):
    assert corvane.BalluffMasterDriver.driverName() == "Balluff"
    assert corvane.BalluffMasterDriver.getBaseDriverType() is corvane.RirIpBaseDriver
    monkeypatch.setattr(corvane.RirIpBaseDriver, "driverName", staticmethod(lambda: "renamed"))
    assert corvane.RirIpMasterDriver.driverName() == "renamed"
    assert corvane.BalluffMasterDriver.driverName() == "Balluff"


# enum, members in order (name, value)
ENUMS = [
    ("RirMasterDriver.PortCommand", enum.IntEnum, [("INACTIVE", 0), ("IO_LINK", 1), ("SIO_INPUT", 3), ("SIO_OUTPUT", 4),
                                                   ("FALLBACK", 5), ("PD_OUT_VALID", 6), ("PD_OUT_INVALID", 7),
                                                   ("OPERATE", 8), ("RESTART", 9)]),
    ("RirUsbSerialMasterDriver.SensorStatus", enum.IntEnum, [("SS_LOST", 0), ("SS_CONNECTED", 1), ("SS_PREOPERATE", 2),
                                                             ("SS_WRONGSENSOR", 16), ("SS_MASK", 19),
                                                             ("SS_EVENTAVAILABLE", 4), ("SS_PDVALID", 8)]),
    ("RestCommDriver.PortStatus", fw.DrvEnum, [("NOT_CONNECTED", 0), ("PREOPERATE", 1), ("OPERATE", 2), ("COMM_ERROR", 3)]),
    ("IfmCommDriver.PortStatus", fw.DrvEnum, [("NOT_CONNECTED", 0), ("PREOPERATE", 1), ("OPERATE", 2), ("COMM_ERROR", 3)]),
    ("Iq2CommDriver.PortStatus", fw.DrvEnum, [("NOT_CONNECTED", 0), ("PREOPERATE", 1), ("OPERATE", 2), ("COMM_ERROR", 3)]),
    ("IfmCommDriver.Duration", fw.DrvStrEnum, [("LIFETIME", "lifetime"), ("UPTIME", "uptime"), ("ONCE", "once")]),
]


@pytest.mark.parametrize("qualname, base, members", ENUMS, ids=[e[0] for e in ENUMS])
def test_enum_members_in_order(qualname, base, members):
    cls = resolve(qualname)
    assert issubclass(cls, base)
    assert [(m.name, m.value) for m in cls] == members
    if issubclass(cls, int):
        assert all(m == v for m, (_, v) in zip(cls, members))  # members compare equal to their values


def test_enum_text_forms_and_the_integer_enums_without_from_str():
    assert str(corvane.IfmCommDriver.Duration.UPTIME) == "uptime"
    assert str(corvane.IfmCommDriver.PortStatus.COMM_ERROR) == "COMM_ERROR"
    assert str(corvane.RestCommDriver.PortStatus.OPERATE) == "OPERATE"
    for cls in (corvane.RirMasterDriver.PortCommand, corvane.RirUsbSerialMasterDriver.SensorStatus):
        assert not hasattr(cls, "fromStr") and not issubclass(cls, fw.DrvEnum)
    assert 2 not in set(corvane.RirMasterDriver.PortCommand)
    status = corvane.RirUsbSerialMasterDriver.SensorStatus
    assert status.SS_MASK == status.SS_WRONGSENSOR | status.SS_PREOPERATE | status.SS_CONNECTED


def test_rir_discovery_data_and_mode_tables():
    base = corvane.RirIpBaseDriver
    assert base._dtool == b"IO-Link-Device-Tool"
    assert base._discovery == b"\x00\x10IO-Link-Device-Tool-Device-Discovery\x00" and len(base._discovery) == 39
    mode, dio = fw.IoddMasterDriver.Mode, fw.IoddMasterDriver.DioMode
    assert list(base._modeCQmap.items()) == [
        (None, 15), (mode.INACTIVE, 0), (mode.PREOPERATE, 1), (mode.SIO_INPUT, (3, 0, "def")),
        (mode.SIO_DIAGNOSTIC_INPUT, (3, 1)), (mode.SIO_INVERTED_INPUT, (3, 2)), (mode.SIO_OUTPUT, 4),
        (mode.PREOPERATE_FALLBACK, 10), (mode.OPERATE_FALLBACK, 11), (mode.OPERATE, 12), (mode.FALLBACK, 13)]
    assert list(base._modeDIOmap.items()) == [
        (None, 15), (dio.DISABLED, 0), (dio.INPUT, (3, 0, "def")), (dio.DIAGNOSTIC_INPUT, (3, 1)),
        (dio.INVERTED_INPUT, (3, 2)), (dio.OUTPUT, 4)]
    assert all(type(k) in (type(None), mode) for k in base._modeCQmap)
    assert all(type(k) in (type(None), dio) for k in base._modeDIOmap)


def test_rest_tables(pyrun):
    comm, master = corvane.RestCommDriver, corvane.RestMasterDriver
    # Before the first REST base driver of a process loads the document:
    fresh = pyrun("from quorvel.base import _Corvane as V; c = V.RestCommDriver; print(c._tree is None, c._jsonCodes)")
    assert fresh.stdout.split() == ["True", "{}"]
    assert comm.FORMAT == "?format=byteArray"
    assert corvane.RestIpBaseDriver._jsonCodes is comm._jsonCodes is corvane.RestIpCommDriver._jsonCodes
    assert corvane.RestIpBaseDriver._discoverTimeout == 5.0 and type(corvane.RestIpBaseDriver._discoverTimeout) is float
    assert list(comm._httpCodes) == [200, 201, 204, 400, 403, 404, 500]
    assert comm._httpCodes[204] == ("No Content",
                                    "Response code for POST requests without content and for DELETE requests")
    mode, dio = fw.IoddMasterDriver.Mode, fw.IoddMasterDriver.DioMode
    assert list(master._modeCQmap.items()) == [(mode.INACTIVE, "DEACTIVATED"), (mode.SIO_INPUT, "DIGITAL_INPUT"),
                                               (mode.SIO_OUTPUT, "DIGITAL_OUTPUT"),
                                               (mode.OPERATE, ("IOLINK_MANUAL", "IOLINK_AUTOSTART"))]
    assert list(master._modeDIOmap.items()) == [(dio.NOT_SUPPORTED, "NOT_SUPPORTED"), (dio.INPUT, "DIGITAL_INPUT"),
                                                (dio.OUTPUT, "DIGITAL_OUTPUT")]
    assert master._modeDIOmap[255] == "NOT_SUPPORTED"
    assert master._dsmodeMap == {0: "NO_DEVICE_CHECK", 1: "TYPE_COMPATIBLE_DEVICE_V1.0",
                                 2: "TYPE_COMPATIBLE_DEVICE_V1.1", 3: "TYPE_COMPATIBLE_DEVICE_V1.1_BACKUP_AND_RESTORE",
                                 4: "TYPE_COMPATIBLE_DEVICE_V1.1_RESTORE"}
    assert master.RestMasterCommands._annots == ("allOf", "oneOf", "anyOf")
    assert master.SickRestMasterCommands._portOwners == {0: "Fieldbus", 1: "REST", 2: "Logic Editor"}
    assert corvane.RestIpMasterDriver.SickRestMasterCommands is master.SickRestMasterCommands
    assert not issubclass(master.SickRestMasterCommands, master.BalluffRestMasterCommands)
    assert not issubclass(master.BalluffRestMasterCommands, master.SickRestMasterCommands)


def test_ifm_tables():
    base, master = corvane.IfmIpBaseDriver, corvane.IfmMasterDriver
    assert base._discoverTimeout == 5.0 and type(base._discoverTimeout) is float
    assert list(base._codes) == [200, 230, 231, 232, 233, 400, 401, 403, 404, 500, 503, 530, 531, 532]
    assert base._codes[233][0].startswith("IP settings (of IoT-Port) have been updated.")
    assert base._codes[233][1] == ("IP settings have been successfully changed, IO-Link master will be reloaded; "
                                   "wait for at least 1 second")
    assert base._codes[532] == ("PLC connected Error", "Error while setting data, because IO-Link master is still "
                                                       "connected to fieldbus PLC")
    assert [(n, getattr(master, n)) for n in ("STR_IOT_SETUP", "STR_IOLINK_MASTER", "STR_IOLINK_EVENT",
                                              "STR_IOLINK_DEVICE", "STR_COUNTER")] == [
        ("STR_IOT_SETUP", "iotsetup"), ("STR_IOLINK_MASTER", "/iolinkmaster/"), ("STR_IOLINK_EVENT", "iolinkevent"),
        ("STR_IOLINK_DEVICE", "iolinkdevice/"), ("STR_COUNTER", "counter")]


def test_turck_reflect_table():
    table = corvane.TurckIpBaseDriver.REFLECT_TABLE
    assert type(table) is tuple and len(table) == 256
    assert table[:16] == (0, 128, 64, 192, 32, 160, 96, 224, 16, 144, 80, 208, 48, 176, 112, 240)
    assert (table[128], table[254], table[255]) == (1, 127, 255)
    assert all(table[table[i]] == i for i in range(256))


def test_turck_event_tables_take_the_rir_texts_after_their_own():
    own, masked = corvane.TurckIpMasterDriver._masterEventsOwn
    rir = fw.CommonMasterDriver._masterEvents["RIR"]
    codes = list(own)
    assert codes[:12] == [0xFFE1, 0xFFE2, 0xFFE3, 0xFFE4, 0xFFE5, 0xFF21, 0xFF22, 0xFF23, 0xFF24, 0xFF25, 0xFF31, 0xFF91]
    assert codes[12:] == list(rir) and len(own) == 12 + len(rir)
    assert all(own[c] is rir[c] for c in rir)
    assert own[0xFF22] == "Device communication lost - connect device"
    assert masked == {(0xC000, 0xF000): "ISDU write error with index %s", (0xD000, 0xF000): "ISDU read error with index %s"}
    assert 0xFF22 not in rir  # the RIR table itself is left as it was


@pytest.mark.parametrize("master", ["Iq2MasterDriver", "ViVodMasterDriver"])
def test_merged_isdu_error_tables(master):
    table = getattr(corvane, master).isduErrorsDef
    std, iq2 = fw.IoddMasterDriver._isduErrors["STD"], fw.IoddMasterDriver._isduErrors["IQ2"]
    assert list(table) == list(std) + list(iq2) == [0x1000, 0x1100, 0x5600, 0x5700, 0x7E00, 0x7F00, 0x7F01]
    assert all(table[c] is rec for src in (std, iq2) for c, rec in src.items())
    assert table is not std and table is not fw.IoddMasterDriver.isduErrorsDef
    assert corvane.Iq2MasterDriver.isduErrorsDef is not corvane.ViVodMasterDriver.isduErrorsDef
    for sub in {"Iq2MasterDriver": ["Iq2IpMasterDriver", "Iq2UsbSerialMasterDriver"],
                "ViVodMasterDriver": ["ViVodIpMasterDriver", "ViVodBleMasterDriver"]}[master]:
        assert getattr(corvane, sub).isduErrorsDef is table


def test_iq2_usb_link_errors_and_gatt_identifiers():
    errors = corvane.Iq2UsbSerialMasterDriver._errors
    assert len(errors) == 34 and list(errors)[:3] == [0x1201, 0x1202, 0x1203] and list(errors)[-1] == 0x1804
    assert errors[0x1602] == errors[0x1702] == "wrong data length"
    assert 0x1206 not in errors and 0x1711 not in errors
    assert errors[0x170F] == "ISDU is temporary unavaliable"
    ble = corvane.ViVodBleBaseDriver
    assert ble.RW_UUID == "309bafc8-8203-4782-0d4a-7f33a3d1dbc9"
    assert ble.R_PD_IN_UUID == "35163022-af20-20ae-164a-c8d66593bf13"


# class, name, the class whose member the lookup finds
LOOKUPS = [
    ("RirIpMasterDriver", "hasConnectionError", "IpMasterDriver"),
    ("BalluffMasterDriver", "getPortConfig", "RirMasterDriver"),
    ("RirIpMasterDriver", "getDevices", "CommonMasterDriver"),
    ("RirIpBaseDriver", "exist", "EthBaseDriver"),
    ("RirUsbSerialMasterDriver", "connect", "UsbSerialMasterDriver"),
    ("RirUsbSerialMasterDriver", "getStreamBuffer", "UsbCommDriver"),
    ("RirUsbSerialMasterDriver", "_isPortActive", "RirMasterDriver"),
    ("IfmUsbSerialMasterDriver", "_getTlgValue", "IfmMasterDriver"),
    ("IfmIpBaseDriver", "_getTlgValue", "IfmIpBaseDriver"),
    ("TurckIpMasterDriver", "connected", "TcpMasterDriver"),
    ("TurckIp", "readProcessData", "CommonDrv"),
    ("Iq2IpBaseDriver", "_checkUpdateEvents", "Iq2CommDriver"),
    ("Iq2IpMasterDriver", "getStreamBuffer", "IpMasterDriver"),
    # on purpose: the USB masters meet the abstract framework operations before the comm mixins
    ("Iq2UsbSerialMasterDriver", "_checkUpdateEvents", "CommDriver"),
    ("Iq2UsbSerialMasterDriver", "getStreamBuffer", "IoddMasterDriver"),
    ("Iq2UsbSerialMasterDriver", "clearStreamBuffer", "IoddMasterDriver"),
    ("Iq2UsbSerialMasterDriver", "_hasData", "IoddMasterDriver"),
    ("IfmUsbSerialMasterDriver", "_checkUpdateEvents", "CommDriver"),
    ("IfmUsbSerialMasterDriver", "getStreamBuffer", "IoddMasterDriver"),
    ("ViVodIpMasterDriver", "getLostDeviceInfo", "IpMasterDriver"),
    ("ViVodIpBaseDriver", "discoveryBlink", "ViVodBaseDriver"),
    ("ViVodIpBaseDriver", "close", "UdpBaseDriver"),
    ("ViVodBleBaseDriver", "close", "BleBaseDriver"),
    ("ViVodBleMasterDriver", "reconnect", "BleMasterDriver"),
    ("ViVodBleMasterDriver", "clearStreamBuffer", "UsbCommDriver"),
]


@pytest.mark.parametrize("cls, name, provider", LOOKUPS, ids=[f"{c}.{n}" for c, n, _ in LOOKUPS])
def test_lookup_finds_the_member_of_the_class_the_bases_put_first(cls, name, provider):
    found = next(k for k in resolve(cls).__mro__ if name in vars(k))
    assert found is resolve(provider)


def test_the_usb_masters_abstract_operations_raise():
    master = object.__new__(corvane.Iq2UsbSerialMasterDriver)
    for call in (master._checkUpdateEvents, master.getStreamBuffer, master.clearStreamBuffer):
        with pytest.raises(Tessaly.NotImplementedAbstract):
            call()


def test_the_bluetooth_master_takes_the_vivod_handling_of_master_events_over_the_abstract_hook():
    cls = corvane.ViVodBleMasterDriver
    assert fw.CommDriver in cls.__mro__ and cls.__mro__.index(fw.CommDriver) < cls.__mro__.index(corvane.ViVodMasterDriver)
    assert list(vars(cls))[-1] == "_processMasterEventsState"
    fn = vars(cls)["_processMasterEventsState"]
    assert fn is vars(corvane.ViVodMasterDriver)["_processMasterEventsState"]
    assert render(fn) == "self, mode, code, instance, address, port"
    assert cls._processMasterEventsState is corvane.ViVodMasterDriver._processMasterEventsState
    master = object.__new__(cls)
    master._wrongDevice, master._lostDevice = {}, {}
    master._processMasterEventsState(1, 5, 0, "00:11:22:33:44:55", 0)
    assert (master._lostDevice, master._wrongDevice) == ({0: True}, {})
