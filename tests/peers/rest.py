"""A fake IO-Link JSON REST master: an in-memory model of a gateway with one master (identification,
ports with configuration and status, devices with parameters, process data and data storage, the
gateway's event log) served over loopback HTTP by peers.http.HttpFake, with scripted error answers and
the faults of peers.faults.

When the published OpenAPI document is present (see `published_document`), every request is checked
against it: path, method, query parameters and the JSON body. A request the document does not define
is answered 404 and noted in `RestMaster.undefined`; the test fixtures fail a test that leaves one.
"""
import base64
import copy
import functools
import json
import os
import re
import urllib.parse

from peers.faults import NONE
from peers.http import HttpFake, raw_answer

PREFIX = "/iolink/v1"
DOCUMENT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "data", "json-for-io-link",
                        "JSON_for_IO-Link.yaml")


def closing(status, body):
    """An answer after which the connection is closed, so no connection thread of the fake outlives a
    master that is done with it."""
    head, _, rest = raw_answer(status, body).partition(b"\r\n")
    return head + b"\r\nConnection: close" + (b"\r\n" + rest)


@functools.lru_cache(maxsize=None)
def _parsed_document():
    # Parsing the 200 kB document takes most of a second: once a test process is enough.
    path = os.path.abspath(DOCUMENT)
    if not os.path.exists(path):
        return None
    import yaml
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)


def published_document():
    """The published OpenAPI document, parsed, or None when it is not on this machine. Each call gets
    a copy of its own, so a test may change what it is given."""
    document = _parsed_document()
    return copy.deepcopy(document) if document is not None else None


@functools.lru_cache(maxsize=None)
def _shared_checker():
    """One checker for every fake of a test process: it only reads the document."""
    document = _parsed_document()
    return ApiChecker(document) if document is not None else None


class ApiChecker:
    """Checks a request against an OpenAPI 3.0 document."""

    def __init__(self, document):
        from openapi_schema_validator import OAS30Validator
        self._validator = OAS30Validator
        self._doc = document
        self._routes = []
        for template, item in document["paths"].items():
            pattern = "^" + re.sub(r"\\\{[^}]+\\\}", "[^/]+", re.escape(template)) + "$"
            self._routes.append((re.compile(pattern), template, item))

    def _parameters(self, item, operation):
        found = []
        for p in item.get("parameters", []) + operation.get("parameters", []):
            if "$ref" in p:
                p = self._doc["components"]["parameters"][p["$ref"].rsplit("/", 1)[1]]
            found.append(p)
        return found

    def problem(self, method, path, body, vendor_paths=()):
        """None when the document defines the request (or it goes to one of the vendor's own
        `vendor_paths`), else why not."""
        url = urllib.parse.urlsplit(path)
        if any(url.path.startswith(p) for p in vendor_paths):
            return None
        if not url.path.startswith(PREFIX + "/"):
            return f"path outside {PREFIX}: {url.path}"
        rel = url.path[len(PREFIX):]
        candidates = [(t, item) for rx, t, item in self._routes if rx.match(rel)]
        if not candidates:
            return f"no path {rel}"
        # A literal path wins over a template one (".../parameters/{index}" against "{parameterName}").
        candidates.sort(key=lambda c: c[0].count("{"))
        template, item = candidates[0]
        operation = item.get(method.lower())
        if operation is None:
            return f"no {method} for {template}"
        allowed = {p["name"] for p in self._parameters(item, operation) if p.get("in") == "query"}
        for name, _ in urllib.parse.parse_qsl(url.query, keep_blank_values=True):
            if name not in allowed:
                return f"query {name} not defined for {method} {template}"
        if method == "POST":
            request_body = operation.get("requestBody")
            if request_body is None:
                return None if not body else f"body for {template}, which takes none"
            schema = request_body["content"]["application/json"]["schema"]
            try:
                value = json.loads(body) if body else None
            except ValueError:
                return f"body is no JSON: {body!r}"
            root = dict(schema, components=self._doc["components"])
            errors = sorted(self._validator(root).iter_errors(value), key=str)
            if errors:
                return f"body of {method} {template} does not fit: {errors[0].message}"
        return None


class Device:
    def __init__(self, vendor_id=310, device_id=1234, parameters=None, pd_in=b"\x00\x10", valid=True):
        self.vendor_id, self.device_id = vendor_id, device_id
        self.parameters = dict(parameters or {})  # (index, subindex) -> bytes
        self.parameters.setdefault((3, 4), b"\x00\x00\x01\x02")
        self.pd_in, self.valid, self.iq_in = pd_in, valid, False
        self.pd_out, self.out_valid, self.iq_out = None, None, None
        self.written = []  # (index, subindex, bytes)


class Port:
    def __init__(self, mode="DEACTIVATED", iq="DIGITAL_INPUT", device=None):
        self.config = {"mode": mode, "iqConfiguration": iq}
        self.device = device
        self.cq_in = False
        self.datastorage = {"header": {}, "content": ""}

    @property
    def status(self):
        if self.config["mode"] not in ("IOLINK_MANUAL", "IOLINK_AUTOSTART"):
            return "DEACTIVATED"
        return "DEVICE_ONLINE" if self.device else "NOT_AVAILABLE"


class RestMaster:
    """The model and its HTTP server. `errors` maps (method, path without query) to (status, body)."""

    def __init__(self, ports=4, mac="00:02:72:11:22:33", fault=NONE, check=True, host="127.0.0.1", vendor=None):
        self.gateway = {"vendorName": "Quorvel Test", "productName": "REST master", "serialNumber": "0001",
                        "macAddress": mac}
        self.identification = {"vendorName": "Quorvel Test", "vendorId": 888, "productName": "REST master",
                               "firmwareRevision": "1.2.3", "serialNumber": "0001"}
        self.ports = [Port() for _ in range(ports)]
        self.events = []  # newest first
        self.errors = {}
        self.undefined = []
        # The vendor's own resources: "balluff" (login), "sick" (the /api/ resources and its document).
        self.vendor = vendor
        self.session = "4F2A9C"
        self.users = {"admin": "secret-pw"}
        self.owners = {}  # port-owner resource name -> owner value
        self.find_me = None
        self.restarts = []  # "reboot" or "reset", as the gateway was asked
        self.document = None  # what a SICK master serves at /iolink/v1/openapi; None: 404
        self._checker = _shared_checker() if check else None
        self.http = HttpFake(self.route, host=host, fault=fault)
        self.address = self.http.address

    @property
    def requests(self):
        return self.http.requests

    def paths(self, method=None):
        return [r.path for r in self.requests if method is None or r.method == method]

    def close(self):
        self.http.close()

    def add_event(self, port=None, code=0x1800, mode="APPEARS", text="event", device=False):
        origin = {"masterNumber": 1}
        if port is not None:
            origin["portNumber"] = port + 1
            if device:
                origin["deviceAlias"] = f"master1port{port + 1}"
        record = {"time": "2026-12-17T10:00:%02d.000Z" % (len(self.events) % 60), "severity": "WARNING",
                  "origin": origin, "message": {"code": code, "mode": mode, "text": text}}
        self.events.insert(0, record)
        return record

    # ------------------------------------------------------------------------------ serving

    def route(self, request):
        if self._checker:
            own = {"balluff": ("/api/balluff/",), "sick": ("/api/", PREFIX + "/openapi")}.get(self.vendor, ())
            why = self._checker.problem(request.method, request.path, request.body, own)
            if why:
                self.undefined.append((request.method, request.path, why))
                return 404, json.dumps({"code": 301, "message": "Resource not found"})
        url = urllib.parse.urlsplit(request.path)
        scripted = self.errors.get((request.method, url.path))
        if scripted is not None:
            return closing(*scripted)
        if self.vendor and (url.path.startswith("/api/") or url.path == PREFIX + "/openapi"):
            return closing(*self._vendor(request.method, url.path, json.loads(request.body) if request.body else None))
        if not url.path.startswith(PREFIX + "/"):
            return 404, json.dumps({"code": 301, "message": "Resource not found"})
        parts = url.path[len(PREFIX) + 1:].split("/")
        query = dict(urllib.parse.parse_qsl(url.query))
        body = json.loads(request.body) if request.body else None
        try:
            answer = self._dispatch(request.method, parts, query, body)
        except LookupError:
            return 404, json.dumps({"code": 301, "message": "Resource not found"})
        if answer is None:
            return closing(204, b"")
        if isinstance(answer, tuple):
            return closing(*answer)
        return closing(200, json.dumps(answer))

    def _port(self, text):
        number = int(text)
        if not 1 <= number <= len(self.ports):
            raise LookupError(text)
        return self.ports[number - 1]

    def _device(self, alias):
        m = re.fullmatch(r"master1port(\d+)", alias)
        if not m:
            raise LookupError(alias)
        port = self._port(m.group(1))
        return port

    def _dispatch(self, method, parts, query, body):
        head = parts[0]
        if head == "gateway" and parts[1:] == ["identification"]:
            return self.gateway
        if head == "gateway" and parts[1:] in (["reboot"], ["reset"]) and method == "POST":
            self.restarts.append(parts[1])
            return None
        if head == "gateway" and parts[1:] == ["events"]:
            count = int(query.get("bottom", len(self.events)))
            return self.events[:count]
        if head == "masters" and parts[1] == "1":
            if parts[2:] == ["identification"]:
                return self.identification
            if parts[2:] == ["capabilities"]:
                return {"numberOfPorts": len(self.ports), "maxPowerSupply": {"value": 2, "unit": "A"}}
            if parts[2] == "ports" and len(parts) == 5:
                return self._port_resource(method, self._port(parts[3]), parts[4], body)
        if head == "devices" and len(parts) >= 3:
            return self._device_resource(method, self._device(parts[1]), parts[2:], body)
        raise LookupError("/".join(parts))

    def _port_resource(self, method, port, what, body):
        if what == "status":
            return {"statusInfo": port.status, "iolinkRevision": "1.1"}
        if what == "configuration":
            if method == "POST":
                port.config.update(body)
                return None
            return dict(port.config)
        if what == "datastorage":
            if method == "POST":
                port.datastorage = copy.deepcopy(body)
                return None
            return copy.deepcopy(port.datastorage)
        raise LookupError(what)

    def _device_resource(self, method, port, rest, body):
        device = port.device
        if device is None or port.status != "DEVICE_ONLINE":
            return 404, json.dumps({"code": 308, "message": "IO-Link Device is not accessible"})
        if rest == ["identification"]:
            return {"vendorId": device.vendor_id, "deviceId": device.device_id, "productName": "Test device",
                    "serialNumber": "D1"}
        if rest[0] == "parameters":
            index = int(rest[1])
            sub = int(rest[3]) if len(rest) == 5 else 0
            return self._parameter(method, device, index, sub, body)
        if rest == ["processdata", "getdata", "value"]:
            answer = {"ioLink": {"valid": device.valid, "value": list(device.pd_in)}, "iqValue": device.iq_in}
            return answer
        if rest == ["processdata", "setdata", "value"]:
            answer = {}
            if device.pd_out is not None:
                answer["ioLink"] = {"valid": bool(device.out_valid), "value": list(device.pd_out)}
            if device.iq_out is not None:
                answer["iqValue"] = device.iq_out
            return answer
        if rest == ["processdata", "value"] and method == "POST":
            if "ioLink" in body:
                device.pd_out = bytes(body["ioLink"]["value"])
                device.out_valid = body["ioLink"]["valid"]
            if "iqValue" in body:
                device.iq_out = body["iqValue"]
            return None
        if rest == ["blockparameterization"] and method == "POST":
            return self._block(device, body)
        raise LookupError("/".join(rest))

    def _parameter(self, method, device, index, sub, body):
        if method == "POST":
            device.written.append((index, sub, bytes(body)))
            device.parameters[(index, sub)] = bytes(body)
            return None
        value = device.parameters.get((index, sub))
        if value is None:
            return 400, json.dumps({"code": 311, "message": "IO-Link parameter access error",
                                    "iolinkError": {"code": 0x8011, "message": "Index not available"}})
        return list(value)

    def _block(self, device, body):
        results = []
        for p in body["parameters"]:
            ident = p["identifier"]
            key = (ident["index"], ident.get("subIndex", 0))
            if body["direction"] == "READ":
                value = device.parameters.get(key)
                result = ({"parameterExchangeResult": "READ_SUCCESS", "content": list(value)} if value is not None
                          else {"parameterExchangeResult": "ERROR",
                                "iolinkError": {"code": 0x8011, "message": "Index not available"}})
            else:
                if key in device.parameters:
                    device.parameters[key] = bytes(p["content"])
                    result = {"parameterExchangeResult": "WRITE_SUCCESS"}
                else:
                    result = {"parameterExchangeResult": "ERROR",
                              "iolinkError": {"code": 0x8011, "message": "Index not available"}}
            results.append({"identifier": ident, "result": result})
        return results

    def datastorage_of(self, vendor_id, device_id, content):
        return {"header": {"vendorId": vendor_id, "deviceId": device_id, "ioLinkRevision": "1.1"},
                "content": base64.b64encode(content).decode("ascii")}

    # ------------------------------------------------------------------------------ vendor resources

    def _vendor(self, method, path, body):
        missing = 404, json.dumps({"code": 301, "message": "Resource not found"})
        if self.vendor == "balluff" and path == "/api/balluff/v1/users/login" and method == "POST":
            if self.users.get(body.get("username")) != body.get("password"):
                return 403, json.dumps({"code": 150, "message": "Permission denied"})
            return 200, json.dumps({"JSESSIONID": self.session} if self.session else {"user": body["username"]})
        if self.vendor != "sick":
            return missing
        if path == PREFIX + "/openapi":
            return (200, json.dumps(self.document)) if self.document is not None else missing

        def envelope(data, status=0, message="OK"):
            return 200, json.dumps({"header": {"status": status, "message": message}, "data": data})

        name = path[len("/api/"):]
        if name == "crown/ac/FindMe" and method == "POST":
            self.find_me = body["data"]["Start"]
            return envelope(None)
        m = re.fullmatch(r"PortOwner(\d+)_Fieldbus", name)
        if m and 1 <= int(m.group(1)) <= len(self.ports):
            if method == "POST":
                value = body["data"][name]
                if value not in (0, 1, 2):
                    return envelope(None, 3, "Value out of range")
                self.owners[name] = value
                return envelope({name: value})
            return envelope({name: self.owners.get(name, 1)})
        return missing
