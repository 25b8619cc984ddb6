"""The IO-Link vendor-ID table of IoddMasterDriver: the shipped and the user's copy, parsing, update by download."""
import http.server
import os
import pathlib
import threading

import xml.etree.ElementTree

import pytest

from quorvel.base import Tessaly
from quorvel.base import _CorvaneBase as fw

M = fw.IoddMasterDriver
NAME = "Vendor_ID_Table.xml"
ROOT_NS = "http://www.profibus.com/IM/2003/11/Man_ID"
DOC_NS = "http://www.profibus.com/Document"


def table(version, vendors, namespaced=True, extra=""):
    """A vendor-ID table document in the published layout (or without namespaces)."""
    entries = "".join(
        f'<Manufacturer ID="{vid}"><ManufacturerInfo><ManufacturerName>{name}</ManufacturerName>'
        f'<Info Tag="web_url" URI="x"/></ManufacturerInfo><IM_Info/></Manufacturer>\n'
        for vid, name in vendors.items())
    if namespaced:
        return (f'<?xml version="1.0" encoding="UTF-8"?>\n<Man_ID_Table xmlns="{ROOT_NS}" xmlns:doc="{DOC_NS}">\n'
                f'<doc:DocumentInfo Version="{version}"><doc:DocumentType>Table</doc:DocumentType>'
                f'</doc:DocumentInfo>\n{extra}{entries}</Man_ID_Table>\n')
    return f'<Table>\n<DocumentInfo Version="{version}"/>\n{extra}{entries}</Table>\n'


@pytest.fixture
def vendor_state(monkeypatch):
    """The process-wide table state, restored after the test; the cache starts empty."""
    for name in ("_vendors", "_vendorsVersion", "_userDir", "_vendorUrl"):
        monkeypatch.setattr(M, name, getattr(M, name))
    M.clearVendorList()


@pytest.fixture
def user_dir(tmp_path, vendor_state):
    d = tmp_path / "user"
    d.mkdir()
    M._userDir = str(d)
    return d


def shipped():
    return pathlib.Path(fw.__file__).resolve().parent.parent / NAME


def test_shipped_table_names_the_vendors_of_the_drivers():
    version, vendors = M._readVendorListEx()
    assert version >= 1
    assert {26: "SICK AG", 310: "ifm electronic gmbh", 888: "Balluff"}.items() <= vendors.items()
    assert M._readVendorListEx(path=str(shipped().parent)) == (version, vendors)


@pytest.mark.parametrize("userVersion, userWins", [(0, False), (1, False), (7, True)])
def test_higher_version_wins(user_dir, userVersion, userWins):
    shippedVersion = M._readVendorListEx()[0]
    assert shippedVersion == 1
    (user_dir / NAME).write_text(table(userVersion, {26: "User's SICK"}))
    M._readVendorList()
    assert M._vendorsVersion == (7 if userWins else 1)
    assert (M._vendors[26] == "User's SICK") is userWins


def test_without_user_directory_only_the_shipped_table_counts(vendor_state):
    M._readVendorList()
    assert (M._vendorsVersion, M._vendors) == M._readVendorListEx()


def test_loaded_table_is_kept_until_cleared(user_dir):
    M._readVendorList()
    (user_dir / NAME).write_text(table(9, {1: "New"}))
    M._readVendorList()
    assert M._vendorsVersion == 1
    M.clearVendorList()
    assert (M._vendors, M._vendorsVersion) == ({}, 0)
    M._readVendorList()
    assert (M._vendorsVersion, M._vendors) == (9, {1: "New"})


def test_no_table_file_anywhere(user_dir):
    M._vendorUrl = "https://tables.invalid/downloads/Absent_Table.xml"
    assert M._readVendorListEx() == (0, None) and M._readVendorListEx(path=str(user_dir)) == (0, None)
    M._readVendorList()
    assert (M._vendors, M._vendorsVersion) == (None, 0)


@pytest.mark.parametrize("namespaced", [True, False])
def test_parse_with_and_without_namespaces(tmp_path, namespaced):
    path = tmp_path / "t.xml"
    path.write_text(table(42, {1: "A", 888: "B"}, namespaced=namespaced))
    assert M._readVendorListEx(str(path)) == (42, {1: "A", 888: "B"})


def test_document_info_in_its_namespace_need_not_come_first(tmp_path):
    path = tmp_path / "t.xml"
    text = table(3, {5: "E"}).replace("<doc:DocumentInfo", "<Note/><doc:DocumentInfo")
    path.write_text(text)
    assert M._readVendorListEx(str(path)) == (3, {5: "E"})


@pytest.mark.parametrize("text", [
    '<Table><Note/><DocumentInfo Version="3"/></Table>',
    '<Table/>',
    f'<Man_ID_Table xmlns="{ROOT_NS}"><Other/></Man_ID_Table>',
])
def test_document_info_missing(tmp_path, text):
    path = tmp_path / "t.xml"
    path.write_text(text)
    with pytest.raises(Tessaly.VarnixException) as info:
        M._readVendorListEx(str(path))
    assert info.value.message == "Could not find DocumentInfo in Vendor ID file"


def test_entries_empty_repeated_and_incomplete(tmp_path):
    path = tmp_path / "t.xml"
    path.write_text(
        '<Table><DocumentInfo Version="1"/>'
        '<Manufacturer ID="1"><ManufacturerInfo><ManufacturerName>First</ManufacturerName></ManufacturerInfo>'
        '</Manufacturer>'
        '<Manufacturer ID="2"><ManufacturerInfo><ManufacturerName/></ManufacturerInfo></Manufacturer>'
        '<Manufacturer><ManufacturerInfo><ManufacturerName>No ID</ManufacturerName></ManufacturerInfo></Manufacturer>'
        '<Manufacturer ID="3"><ManufacturerInfo/></Manufacturer>'
        '<Manufacturer ID="4"/>'
        '<Manufacturer ID="1"><ManufacturerInfo><ManufacturerName>Later</ManufacturerName></ManufacturerInfo>'
        '</Manufacturer></Table>')
    # an empty name maps to None, a later entry replaces an earlier one, incomplete entries are left out
    assert M._readVendorListEx(str(path)) == (1, {1: "Later", 2: None})


@pytest.mark.parametrize("text, error", [
    ("not xml at all", Exception),
    (table("v1", {}), ValueError),
    (table(1, {}).replace("</Man_ID_Table>", '<Manufacturer ID="x"/></Man_ID_Table>'), ValueError),
])
def test_bad_documents_leave_the_cache_alone(user_dir, text, error):
    M._readVendorList()
    before = (M._vendors, M._vendorsVersion)
    (user_dir / NAME).write_text(text)
    with pytest.raises(error):
        M._readVendorListEx(path=str(user_dir))
    assert (M._vendors, M._vendorsVersion) == before


def test_an_entity_bomb_is_refused_by_the_parser(tmp_path):
    """Ten levels of ten references each would expand to 10**10 characters: the parser refuses it."""
    levels = ['<!ENTITY e0 "aaaaaaaaaa">'] + [
        f'<!ENTITY e{n} "{("&e%d;" % (n - 1)) * 10}">' for n in range(1, 10)]
    bomb = ('<?xml version="1.0"?>\n<!DOCTYPE t [' + "".join(levels) + ']>\n'
            '<t><DocumentInfo Version="1"/><Manufacturer ID="1"><ManufacturerInfo><ManufacturerName>&e9;'
            '</ManufacturerName></ManufacturerInfo></Manufacturer></t>')
    path = tmp_path / "t.xml"
    path.write_text(bomb)
    with pytest.raises(xml.etree.ElementTree.ParseError, match="amplification"):
        M._readVendorListEx(str(path))


def test_a_table_declaring_a_small_entity_is_read(tmp_path):
    path = tmp_path / "t.xml"
    path.write_text('<?xml version="1.0"?>\n<!DOCTYPE t [<!ENTITY co " GmbH">]>\n'
                    '<t><DocumentInfo Version="4"/><Manufacturer ID="9"><ManufacturerInfo>'
                    '<ManufacturerName>Maker&co;</ManufacturerName></ManufacturerInfo></Manufacturer></t>')
    assert M._readVendorListEx(str(path)) == (4, {9: "Maker GmbH"})


def test_delete_user_copy(user_dir):
    assert M.deleteUserVendorList() is None  # nothing there: nothing happens
    (user_dir / NAME).write_text(table(7, {}))
    M._readVendorList()
    M.deleteUserVendorList()
    assert not (user_dir / NAME).exists() and M._vendorsVersion == 7  # the cache is not touched
    M._userDir = None
    assert M.deleteUserVendorList() is None


def test_real_published_table():
    for parent in pathlib.Path(__file__).resolve().parents:
        real = parent / "shared" / "data" / NAME
        if real.is_file():
            break
    else:
        pytest.skip("published vendor-ID table not available")
    version, vendors = M._readVendorListEx(str(real))
    assert version > 1 and len(vendors) > 400
    assert (vendors[888], vendors[310], vendors[26], vendors[1]) == (
        "Balluff", "ifm electronic gmbh", "SICK AG", "Pepperl+Fuchs")
    assert all(isinstance(k, int) for k in vendors)


# ---------------------------------------------------------------------------------------------
# Update by download


class TableServer(http.server.HTTPServer):
    """Serves `body` with `status` for every GET on loopback."""

    def __init__(self):
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.status, self.body, self.requests = 200, b"", []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.server.requests.append(self.path)
            self.send_response(self.server.status)
            self.send_header("Content-Length", str(len(self.server.body)))
            self.end_headers()
            self.wfile.write(self.server.body)

        def log_message(self, *args):
            pass

    def url(self, name=NAME):
        return f"http://127.0.0.1:{self.server_address[1]}/downloads/{name}"


@pytest.fixture
def table_server(vendor_state):
    srv = TableServer()
    thread = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.05}, name="table server")
    thread.start()
    M._vendorUrl = srv.url()
    yield srv
    srv.shutdown()
    srv.server_close()
    thread.join(5)


@pytest.fixture
def server(user_dir, table_server):
    return table_server


def leftovers(directory):
    return sorted(p.name for p in directory.iterdir() if p.name != NAME)


def test_newer_download_is_installed_and_loaded(server, user_dir):
    server.body = table(197, {888: "Balluff GmbH", 42: "Someone"}).encode()
    assert M._updateVendorList() is True
    assert server.requests == ["/downloads/" + NAME]
    assert (user_dir / NAME).read_bytes() == server.body and leftovers(user_dir) == []
    assert M._vendorsVersion == 197 and M._vendors[888] == "Balluff GmbH"


def test_check_only_reports_without_installing(server, user_dir):
    server.body = table(197, {1: "x"}).encode()
    assert M._updateVendorList(checkOnly=True) is True
    assert list(user_dir.iterdir()) == []
    assert M._vendorsVersion == 1  # an empty cache was loaded, from the shipped table


def test_download_of_the_loaded_version_installs_nothing(server, user_dir):
    (user_dir / NAME).write_text(table(5, {1: "mine"}))
    server.body = table(5, {1: "theirs"}).encode()
    assert M._updateVendorList() is False
    assert "mine" in (user_dir / NAME).read_text() and leftovers(user_dir) == []


@pytest.mark.parametrize("status, body, error, message", [
    # the status is not examined: an error page fails as a document that is no table
    (404, b"<html>not found</html>", Tessaly.VarnixException, "Could not find DocumentInfo in Vendor ID file"),
    (200, b"<html><body>maintenance</body></html>", Tessaly.VarnixException,
     "Could not find DocumentInfo in Vendor ID file"),
    (200, table(300, {1: "cut"}).encode()[:120], Exception, None),
])
def test_failed_download_keeps_the_user_copy(server, user_dir, status, body, error, message):
    (user_dir / NAME).write_text(table(5, {1: "mine"}))
    server.status, server.body = status, body
    with pytest.raises(error) as info:
        M._updateVendorList()
    if message:
        assert info.value.message == message
    assert "mine" in (user_dir / NAME).read_text() and leftovers(user_dir) == []


def test_unreachable_server(user_dir):
    with socket_closed() as url:
        M._vendorUrl = url
        with pytest.raises(Tessaly.VarnixException) as info:
            M._updateVendorList()
    assert info.value.message.startswith("Failed to download vendor ID table: ")
    assert list(user_dir.iterdir()) == []


class socket_closed:
    """A loopback URL on which nothing listens."""

    def __enter__(self):
        import socket

        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{self.sock.getsockname()[1]}/{NAME}"

    def __exit__(self, *exc):
        self.sock.close()


@pytest.fixture
def system_tmp(tmp_path, monkeypatch):
    """The system's temporary directory, redirected to a directory of the test."""
    import tempfile

    d = tmp_path / "systmp"
    d.mkdir()
    monkeypatch.setenv("TMPDIR", str(d))
    monkeypatch.setattr(tempfile, "tempdir", None)
    return d


@pytest.mark.parametrize("version, newer", [(197, True), (1, False)])
def test_check_only_without_user_directory_works_in_the_temporary_directory(table_server, system_tmp, version,
                                                                            newer):
    table_server.body = table(version, {1: "x"}).encode()
    assert M._userDir is None
    assert M._updateVendorList(checkOnly=True) is newer
    assert table_server.requests == ["/downloads/" + NAME]
    assert M._vendorsVersion == 1  # the shipped table was loaded, nothing installed


def test_installing_without_user_directory_is_refused_after_the_download(table_server, system_tmp):
    table_server.body = table(197, {1: "x"}).encode()
    with pytest.raises(Tessaly.VarnixException) as info:
        M._updateVendorList()
    assert info.value.message == "No user directory set for the vendor ID table"
    assert M._vendorsVersion == 1 and M._vendors[888] == "Balluff"


def test_download_of_an_old_table_without_user_directory_installs_nothing(table_server, system_tmp):
    table_server.body = table(1, {1: "x"}).encode()
    assert M._updateVendorList() is False


def test_download_goes_to_the_system_temp_dir_under_a_name_of_its_own(server, user_dir, system_tmp, monkeypatch):
    # A fixed name in a shared directory could be planted (a link to another file) by another user:
    # the download takes a fresh name there, and removes it when done also when nothing is installed
    # (with a fresh name each time, every check would leave a file behind).
    planted = system_tmp / NAME
    planted.write_text("not to be overwritten")
    seen = []
    real = M._readVendorListEx

    def spy(file=None, path=None):
        if file:
            seen.append(pathlib.Path(file))
        return real(file, path)

    monkeypatch.setattr(M, "_readVendorListEx", staticmethod(spy))
    server.body = table(2, {1: "x"}).encode()
    assert M._updateVendorList(checkOnly=True) is True
    assert [p.parent for p in seen] == [system_tmp] and seen[0].name != NAME
    assert planted.read_text() == "not to be overwritten"
    assert sorted(os.listdir(system_tmp)) == [NAME] and os.listdir(user_dir) == []
