"""A fake Balluff web master: the RIR-IP fake (vendor ID 888) on 127.0.0.x:1999 and its web server on
port 80 of the same address, serving the pages of one page generation (2013, 2016 or 2017).

`pages` maps a path to (status, body); `posts` maps a path to (status, body) answered to a POST.
Every request is kept in `web.requests`.
"""
from peers.http import HttpFake
from peers.rir_ip import RirIpPeer, RirMasterModel

BALLUFF = 888
DID = 0x515042


def _table(labels, values):
    rows = []
    for label, value in zip(labels, values):
        rows += [f"<tr><td>{label}:</td>", f"<td>{value}</td></tr>"]
    return rows


LABELS_2016 = ["Order Code", "Name", "Location", "Contact", "Firmware Revision", "Hardware Revision",
               "Station name", "IP Address", "Subnet Mask", "Gateway Address", "MAC Address", "Link Speed Port 1",
               "Link Speed Port 2"]
LABELS_2013 = ["Order Code", "Module Description", "Module Location", "Firmware Revision", "Hardware Revision",
               "Device name", "IP Address", "Subnet Mask", "Gateway Address", "MAC Address", "Link Speed Port 1",
               "Link Speed Port 2"]


def values(labels):
    fixed = {"Order Code": "BNI0085", "MAC Address": "00:19:31:0A:0B:0C", "Name": "press 4", "Location": "hall",
             "Contact": "ops"}
    return [fixed.get(label, label.lower().replace(" ", "-")) for label in labels]


def start_page(generation, product="BNI IOL-302"):
    lines = ["<html><head>"]
    if generation == 2016 and product is not None:
        lines.append(f'<script>var productName = "{product}";</script>')
    lines.append("</head><body><table>")
    if generation in (2016, 2017):
        lines += _table(LABELS_2016, values(LABELS_2016))
        lines += ["<tr><td>PLC:</td>", '<td id="plcConnection">connected</td></tr>']
    lines.append("</table>\u00e9</body></html>")
    return "\n".join(lines)


def home_page():
    return "\n".join(["<table>", *_table(LABELS_2013, values(LABELS_2013)),
                      "<tr><td>PLC:</td>", '<td id="plcConnection">none</td></tr>', "</table>"])


def log_page(generation, web_version="2.1.0", uptime="123456"):
    label = "System uptime" if generation == 2017 else "System Uptime"
    lines = ["<table>"]
    if web_version is not None:
        lines += ["<tr><td>Web Version</td>", f"<td>{web_version}</td></tr>"]
    else:
        lines += ["<script>function AddSvnRev()", "{", '  rev.textContent = "1.9.";', "}</script>"]
    lines += [f"<tr><td>{label}</td>", f"<td><script>RunTimeManip({uptime})</script></td></tr>",
              "<tr><td>Free flash space:</td>", "<td>1024 kB</td></tr>", "</table>"]
    return "\n".join(lines)


def pages(generation, web_version="2.1.0"):
    out = {"/": (200, start_page(generation)), "/log.htm": (200, log_page(generation, web_version)),
           "/js/SvnRev.js": (200, 'var SvnRevision="123";')}
    if generation == 2013:
        out["/home.htm"] = (200, home_page())
    if generation == 2017:
        out["/js/BniData.js"] = (200, 'Bni.tmpProductName = "BNI XG5";')
    return out


class BalluffPeer:
    def __init__(self, n, generation=2016, web_version="2.1.0"):
        self.rir = RirIpPeer(n, RirMasterModel(vid=BALLUFF, did=DID))
        self.pages = pages(generation, web_version)
        self.posts = {}
        self.web = HttpFake(self.route, host=self.rir.host, port=80)

    @property
    def host(self):
        return self.rir.host

    def route(self, request):
        table = self.pages if request.method == "GET" else self.posts
        status, body = table.get(request.path, (404, "not found"))
        return status, body, "text/html"

    def paths(self, method="GET"):
        return [r.path for r in self.web.requests if r.method == method]

    def close(self):
        self.web.close()
        self.rir.close()
