"""An in-memory ifm IO-Link master: its JSON data tree and the JSON requests it answers.

`IfmModel.handle(request)` takes one request text (or bytes) and gives the reply text, as the master's
HTTP root or the USB link would. It serves "gettree", "getdata"/"setdata" of every data item,
"/getdatamulti", the "datachanged" subscriptions (kept per client id and callback; what is asked of one
it does not hold is answered as `unheldInfo` and `unheldUnsubscribe` say), ISDU reads and
writes as hexadecimal text, data-storage blobs in base64 chunks, "firmware/..." services, and
scripted reply codes for any address (`model.codes[adr] = [531, ...]` or a single code).

The model checks the requests strictly: a request that is not one JSON object with "code" "request",
an integer "cid" and a text "adr" is answered with code 400.
"""
import base64
import binascii
import json


def service(identifier):
    return {"identifier": identifier, "type": "service"}


def data(identifier, fmt="number", values=None, valuation=None, writable=True, pushed=False):
    node = {"identifier": identifier, "type": "data", "format": {"type": fmt}, "subs": [service("getdata")]}
    if values is not None:
        node["format"] = {"type": "enum", "valuation": {"valuelist": {str(k): v for k, v in values.items()}}}
    elif valuation is not None:
        node["format"]["valuation"] = valuation
    if writable:
        node["subs"].append(service("setdata"))
    if pushed:
        node["subs"].append({"identifier": "datachanged", "type": "service-group",
                         "subs": [service("subscribe"), service("unsubscribe"), service("getsubscriptioninfo")]})
    return node


def branch(identifier, subs, kind="structure"):
    return {"identifier": identifier, "type": kind, "subs": subs}


MODES = {0: "deactivated", 1: "IOL_MANUAL", 2: "DI_C/Q", 3: "IOL_AUTOSTART"}
ACCESS = {0: "IoT only", 1: "Fieldbus + IoT", 2: "Fieldbus + IoT (IoT read only)"}
FIELDBUS = {0: "none", 1: "PROFINET", 2: "EtherNet/IP"}


class IfmModel:
    """One ifm master: tree, item values, device parameters, data storage, subscriptions."""

    def __init__(self, numPorts=4, timers=(1, 2), deviceinfo=None, devicetag=None):
        self.numPorts = numPorts
        self.values = {}
        self.requests = []  # parsed requests, in order
        self.codes = {}  # address -> reply code, or a list of codes used one per request
        self.errors = {}  # address -> the "error" member sent with code 531
        self.subscriptions = {}  # (item address, cid, callback) -> datatosend
        # for a subscription it does not hold, "getsubscriptioninfo" answers the callback and no items
        # (None), refuses with a code (an int) or sends this data; "unsubscribe" takes it (None) or, as
        # the manuals have it, refuses with a code
        self.unheldInfo = None
        self.unheldUnsubscribe = None
        # (port, index, subindex) -> bytes; index 0 is direct parameter page 1 of the device: cycle times,
        # M-sequence capability, revision 1.1, 2 bytes in and out, vendor 0x0136, device 0x0A0B0C
        self.params = {(p, 0, 0): bytes.fromhex("00 19 19 01 11 81 81 01 36 0A 0B 0C 00 00 00 00")
                       for p in range(numPorts)}
        self.dsBlobs = {p: b"" for p in range(numPorts)}
        self.dsChunk = 4
        self.credentials = None  # (user, password): requests must carry them
        info = deviceinfo or {"productcode": "AL1350", "serialnumber": "000174210147", "swrevision": "2.1.5",
                              "hwrevision": "AA", "vendor": "ifm electronic gmbh", "fieldbustype": 1,
                              "devicefamily": "IO-Link master"}
        tags = devicetag or {"applicationtag": "line 1", "machinecode": "M7"}
        self.tree = self._tree(info, tags, timers)

    # -- the tree --------------------------------------------------------------------------

    def _tree(self, info, tags, timers):
        subs = []
        infoNodes = []
        for key, value in info.items():
            infoNodes.append(data(key, values=FIELDBUS if key == "fieldbustype" else None, writable=False))
            self.values["/deviceinfo/" + key] = value
        subs.append(branch("deviceinfo", infoNodes))
        tagNodes = []
        for key, value in tags.items():
            tagNodes.append(data(key, "string"))
            self.values["/devicetag/" + key] = value
        subs.append(branch("devicetag", tagNodes))
        ports = []
        for p in range(1, self.numPorts + 1):
            base = f"/iolinkmaster/port[{p}]/"
            dev = base + "iolinkdevice/"
            for item, value in (("mode", 3), ("pin2mode", 1), ("pin2in", 0), ("pin2out", 0),
                                ("validation_vendorid", 0), ("validation_deviceid", 0),
                                ("validation_datastorage_mode", 0), ("senddatatosmob", 0),
                                ("mastercycletime_actual", 2300)):
                self.values[base + item] = value
            for item, value in (("status", 2), ("deviceid", 0x0A0B0C), ("pdin", "0A1B"), ("pdout", "00"),
                                ("iolinkevent", None)):
                self.values[dev + item] = value
            self.values[base + "powercontrol/currentlimit"] = 500 + p
            self.values[base + "powercontrol/state"] = 1
            self.values[base + "datastorage/chunksize"] = self.dsChunk
            self.values[base + "datastorage/size"] = 0
            ports.append(branch(f"port[{p}]", [
                data("mode", values=MODES), data("pin2mode"), data("pin2in", writable=False), data("pin2out"),
                data("validation_vendorid"), data("validation_deviceid"), data("validation_datastorage_mode"),
                data("senddatatosmob"), data("mastercycletime_actual", writable=False),
                branch("powercontrol", [data("currentlimit"), data("state", values={0: "off", 1: "on"})]),
                branch("iolinkdevice", [
                    data("status", writable=False), data("deviceid", writable=False),
                    data("pdin", "hex", writable=False, pushed=True), data("pdout", "hex"),
                    data("iolinkevent", writable=False, pushed=True),
                    service("iolreadacyclic"), service("iolwriteacyclic")]),
                branch("datastorage", [data("chunksize", writable=False), data("size", writable=False),
                                       service("getblobdata"), service("start_stream_set"),
                                       service("stream_set")]),
            ]))
        subs.append(branch("iolinkmaster", ports))
        subs.append(branch("processdatamaster", [
            data("temperature"), data("voltage"), branch("supervision", [data("current")])]))
        self.values.update({"/processdatamaster/temperature": 41, "/processdatamaster/voltage": 23900,
                            "/processdatamaster/supervision/current": 310})
        subs.append(branch("iotsetup", [
            data("accessrights", values=ACCESS), data("smobip", "string"), data("smobport"), data("smobinterval"),
            branch("security", [data("password", "string"), data("activestatus", values={0: "off", 1: "on"})])]))
        self.values.update({"/iotsetup/accessrights": 1, "/iotsetup/smobip": "", "/iotsetup/smobport": 0,
                            "/iotsetup/smobinterval": 0, "/iotsetup/security/password": "***",
                            "/iotsetup/security/activestatus": 0})
        subs.append(branch("fieldbussetup", [data("ipaddress", "string")]))
        self.values["/fieldbussetup/ipaddress"] = "127.0.0.250"
        for t in timers:
            subs.append(branch(f"timer[{t}]", [data("interval", valuation={"min": 10, "max": 65535}),
                                               data("counter", writable=False, pushed=True)]))
            self.values[f"/timer[{t}]/interval"] = 500
            self.values[f"/timer[{t}]/counter"] = 0
        subs.append(branch("firmware", [service("reboot"), service("factoryreset"), service("signal")]))
        subs.append(service("gettree"))
        subs.append(service("getdatamulti"))
        return {"identifier": "ifm", "type": "device", "subs": subs}

    # -- requests ---------------------------------------------------------------------------

    def handle(self, request):
        try:
            req = json.loads(request)
        except ValueError:
            return self._reply(400)
        if (not isinstance(req, dict) or req.get("code") != "request" or type(req.get("cid")) is not int
                or not isinstance(req.get("adr"), str)):
            return self._reply(400)
        self.requests.append(req)
        cid = req["cid"]  # every reply echoes the request's correlation id
        if self.credentials is not None:
            auth = req.get("auth") or {}
            want = [base64.b64encode(c.encode()).decode() for c in self.credentials]
            if [auth.get("user"), auth.get("passwd")] != want:
                return self._reply(401, cid=cid)
        adr = req["adr"]
        code = self._scripted(adr)
        if code is not None:
            return self._reply(code, error=self.errors.get(adr), cid=cid)
        try:
            return self._reply(200, self._serve(adr, req.get("data") or {}, cid), cid=cid)
        except _IoLinkError as e:
            return self._reply(531, error=str(e), cid=cid)
        except _Refused as e:
            return self._reply(e.code, cid=cid)
        except LookupError:
            return self._reply(404, cid=cid)
        except ValueError:
            return self._reply(400, cid=cid)

    def _scripted(self, adr):
        code = self.codes.get(adr)
        if isinstance(code, list):
            code = code.pop(0) if code else None
        return code

    @staticmethod
    def _reply(code, payload=None, error=None, cid=0):
        reply = {"cid": cid, "code": code}
        if payload is not None:
            reply["data"] = payload
        if error is not None:
            reply["error"] = error
        return json.dumps(reply)

    def _serve(self, adr, data, cid):
        if adr in ("gettree", "/gettree"):
            return self.tree
        if adr == "/getdatamulti":
            return {a: self._multiItem(a) for a in data["datatosend"]}
        if adr in ("firmware/reboot", "firmware/factoryreset", "firmware/signal"):
            return None
        for ending, serve in (("/getdata", self._getdata), ("/setdata", self._setdata),
                              ("/datachanged/subscribe", self._subscribe),
                              ("/datachanged/unsubscribe", self._unsubscribe),
                              ("/datachanged/getsubscriptioninfo", self._subscriptionInfo),
                              ("/iolreadacyclic", self._isduRead), ("/iolwriteacyclic", self._isduWrite),
                              ("/getblobdata", self._blobRead), ("/start_stream_set", self._blobStart),
                              ("/stream_set", self._blobWrite)):
            if adr.endswith(ending):
                return serve(adr[: -len(ending)], data, cid)
        raise LookupError(adr)

    def _item(self, adr):
        key = "/" + adr.lstrip("/")
        if key not in self.values:
            raise LookupError(adr)
        return key

    def _getdata(self, adr, data, cid):
        return {"value": self.values[self._item(adr)]}

    def _setdata(self, adr, data, cid):
        self.values[self._item(adr)] = data["newvalue"]
        return None

    def _multiItem(self, adr):
        code = self._scripted(adr)
        if code is not None:
            return {"code": code}
        try:
            return {"code": 200, "data": self.values[self._item(adr)]}
        except LookupError:
            return {"code": 404}

    def _subscribe(self, adr, data, cid):
        self._item(adr)
        items = data["datatosend"]
        if not isinstance(items, list):
            raise ValueError("datatosend")
        for item in items:  # every item must be one that getdata reads
            if not isinstance(item, str) or ("/" + item.lstrip("/")) not in self.values:
                raise ValueError(item)
        self.subscriptions[(adr, cid, data["callback"])] = list(items)
        return None

    def _unsubscribe(self, adr, data, cid):
        # the master ends a subscription only for the client id and callback it was made with
        key = (adr, cid, data["callback"])
        if key not in self.subscriptions and self.unheldUnsubscribe is not None:
            raise _Refused(self.unheldUnsubscribe)
        self.subscriptions.pop(key, None)
        return None

    def _subscriptionInfo(self, adr, data, cid):
        # the masters' reply: the callback asked about and the items subscribed for it (none: an empty list)
        self._item(adr)
        key = (adr, cid, data["callback"])
        if key not in self.subscriptions and self.unheldInfo is not None:
            if isinstance(self.unheldInfo, int):
                raise _Refused(self.unheldInfo)
            return self.unheldInfo
        return {"callback": data["callback"], "datatosend": list(self.subscriptions.get(key, []))}

    @staticmethod
    def _port(adr):
        return int(adr.split("port[", 1)[1].split("]", 1)[0]) - 1

    def _isduRead(self, adr, data, cid):
        key = (self._port(adr), data["index"], data["subindex"])
        if key not in self.params:
            raise _IoLinkError("8011")
        return {"value": self.params[key].hex()}

    def _isduWrite(self, adr, data, cid):
        port = self._port(adr)
        value = bytes.fromhex(data["value"])
        if (data["index"], data["subindex"]) == (2, 0) and value == b"\x05":
            self._upload(port)  # ParamDownloadStore: the master takes the device's parameters
            return None
        self.params[(port, data["index"], data["subindex"])] = value
        return None

    def _upload(self, port):
        """The data-storage image of the device's parameters (indexes from 0x40) in the master's buffer:
        CRC-16 (CCITT, start 0xFFFF) and length little-endian, checksum, vendor and device id big-endian."""
        page1 = self.params[(port, 0, 0)]
        entries = b"".join(index.to_bytes(2, "little") + bytes([sub, len(value)]) + value
                           for (p, index, sub), value in sorted(self.params.items()) if p == port and index >= 0x40)
        body = len(entries).to_bytes(4, "big") + page1[7:9] + page1[9:12] + b"\x00\x00" + entries
        body = (len(body) + 2).to_bytes(2, "little") + body
        image = binascii.crc_hqx(body, 0xFFFF).to_bytes(2, "little") + body
        self.dsBlobs[port] = image
        self.values[f"/iolinkmaster/port[{port + 1}]/datastorage/size"] = len(image)

    def _blobRead(self, adr, data, cid):
        blob = self.dsBlobs[self._port(adr)]
        pos, length = data["pos"], data["length"]
        return {"data": base64.b64encode(blob[pos:pos + length]).decode()}

    def _blobStart(self, adr, data, cid):
        port = self._port(adr)
        self.dsBlobs[port] = b""
        self._expected = (port, data["size"])
        return None

    def _blobWrite(self, adr, data, cid):
        port = self._port(adr)
        self.dsBlobs[port] += base64.b64decode(data["value"])
        self.values[f"/iolinkmaster/port[{port + 1}]/datastorage/size"] = len(self.dsBlobs[port])
        return None


class _IoLinkError(Exception):
    """An ISDU refused by the device: code 531 with the IO-Link error code."""


class _Refused(Exception):
    """A request the master refuses with `code`."""

    def __init__(self, code):
        super().__init__(code)
        self.code = code
