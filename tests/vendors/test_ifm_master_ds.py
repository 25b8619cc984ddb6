"""Data storage and the streaming set-up of the ifm master against the ifm master model."""
import threading
import time

import pytest
from ifm_scripted import ScriptedIfm, log, model, reply, stats  # noqa: F401

from quorvel.base import Tessaly
from quorvel.base import _Corvane as corvane
from quorvel.base import _CorvaneBase as fw

Cmd = fw.IoddMasterDriver.DataStorageCmd
IMAGE = (0x0136, 0x0A0B0C, 0x11223344, [(16, 0), (2, 0)], {16: {0: b"ifm electronic"}, 2: {0: b"\x05"}}, None)


class DsIfm(ScriptedIfm):
    def __init__(self, model):
        super().__init__(model)
        self._commThreadLock = threading.Lock()
        self.paused = []

    def disableEventChecking(self):
        self.paused.append(("off", self._commThreadLock.locked()))

    def enableEventChecking(self):
        self.paused.append(("on", self._commThreadLock.locked()))


@pytest.fixture
def ifm(model, stats, log, monkeypatch):
    monkeypatch.setattr(time, "sleep", lambda s: None)
    return DsIfm(model)


def blob_requests(ifm, name):
    return [s for s in ifm.link.sent() if s["adr"].endswith("/" + name)]


def test_round_trip_in_chunks(ifm):
    ifm.setDataStorage(1, *IMAGE)
    image = ifm.link.model.dsBlobs[1]
    assert image == corvane.RirMasterDriver._genDataStorageData(*IMAGE)
    assert blob_requests(ifm, "start_stream_set")[0]["data"] == {"size": len(image)}
    chunks = blob_requests(ifm, "stream_set")
    assert len(chunks) == (len(image) + 3) // 4 and all(len(c["data"]["value"]) <= 8 for c in chunks)
    got = ifm.getDataStorage(1)
    assert got[:5] == IMAGE[:5]
    reads = blob_requests(ifm, "getblobdata")
    assert [r["data"] for r in reads][-1] == {"pos": (len(reads) - 1) * 4, "length": len(image) - (len(reads) - 1) * 4}
    assert ifm.paused == [("off", True), ("on", True)] * 2


def test_an_empty_buffer(ifm):
    assert ifm.getDataStorage(0) == (0, 0, 0, [], {}, 0)
    assert blob_requests(ifm, "getblobdata") == []


def test_a_master_without_chunked_access_is_not_supported(ifm):
    ifm._masterInfo = {"Product Name": "AL1100", "Firmware Version": "1.0"}
    ifm.link.model.codes["/iolinkmaster/port[1]/datastorage/chunksize/getdata"] = 404
    with pytest.raises(Tessaly.NotSupportedError, match="at 127.0.0.9: ifm AL1100, fw 1.0"):
        ifm.getDataStorage(0)
    assert ifm.paused == [("off", True), ("on", True)]  # resumed after the failure too


@pytest.mark.parametrize("chunk", [0, -4, "4", None])
def test_a_chunk_size_that_is_no_positive_number_is_refused(ifm, chunk):
    ifm.link.model.values["/iolinkmaster/port[1]/datastorage/chunksize"] = chunk
    for call in (lambda: ifm.getDataStorage(0), lambda: ifm.setDataStorage(0, *IMAGE)):
        with pytest.raises(Tessaly.DriverException, match="invalid data storage chunk size"):
            call()
    assert blob_requests(ifm, "getblobdata") == blob_requests(ifm, "start_stream_set") == []


def test_oversize_data_storage_is_refused(ifm):
    ifm.link.model.values["/iolinkmaster/port[1]/datastorage/size"] = 10 ** 9
    with pytest.raises(Tessaly.DriverException, match="refused"):
        ifm.getDataStorage(0)
    assert blob_requests(ifm, "getblobdata") == []


def test_a_large_image_within_its_length_field_is_moved_whole(ifm):
    ifm.link.model.values["/iolinkmaster/port[1]/datastorage/chunksize"] = 1024
    image = bytes(range(256)) * 36  # 9216 bytes
    ifm._writeDataStorage(0, image)
    assert ifm.link.model.dsBlobs[0] == image
    count, chunks = ifm._readDataStorage(0)
    assert count == 9 and b"".join(chunks[i] for i in range(count)) == image


def test_a_chunk_with_a_line_break_is_read_as_its_base64_text(ifm):
    ifm.link.script.extend([reply(200, {"value": 16}), reply(200, {"value": 12}),
                            reply(200, {"data": "AAECAwQF\r\nBgcICQoL"})])
    assert ifm._readDataStorage(0) == (1, {0: bytes(range(12))})


@pytest.mark.parametrize("chunk, error", [({"pos": 0}, KeyError), ({"data": "QUJDRA="}, ValueError)])
def test_a_chunk_without_data_or_not_base64_fails_with_the_lookup_or_decoding_error(ifm, chunk, error):
    ifm.link.script.extend([reply(200, {"value": 8}), reply(200, {"value": 8}), reply(200, chunk)])
    with pytest.raises(error):
        ifm.getDataStorage(0)
    assert ifm.paused == [("off", True), ("on", True)] and not ifm._commThreadLock.locked()


def test_a_failing_middle_chunk_ends_the_transfer_and_frees_the_master(ifm):
    four = reply(200, {"data": "AAAAAA=="})
    ifm.link.script.extend([reply(200, {"value": 4}), reply(200, {"value": 20}), four, four, reply(503)])
    with pytest.raises(Tessaly.RequestException) as info:
        ifm.getDataStorage(0)
    assert info.value.code == 503 and len(blob_requests(ifm, "getblobdata")) == 3
    ifm.link.script.extend([reply(200, {"value": 4}), reply(200), reply(200), reply(200), reply(532)])
    with pytest.raises(Tessaly.RequestException) as info:
        ifm.setDataStorage(0, *IMAGE)
    assert info.value.code == 532 and len(blob_requests(ifm, "stream_set")) == 3
    assert ifm.paused == [("off", True), ("on", True)] * 2 and not ifm._commThreadLock.locked()


@pytest.mark.parametrize("service, message", [("start_stream_set", "text 8011"),
                                               ("stream_set", "IO-Link error code 0x8011")])
def test_only_the_announcement_words_its_io_link_error_from_the_application(ifm, service, message):
    adr = "/iolinkmaster/port[2]/datastorage/" + service
    ifm.link.model.codes[adr] = 531
    ifm.link.model.errors[adr] = "8011"
    iodd = type("App", (), {"_getErrorText": staticmethod(lambda code: "text %x" % code)})()
    with pytest.raises(Tessaly.IOLinkException) as info:
        ifm.setDataStorage(1, *IMAGE, iodd=iodd)
    assert info.value.code == 0x8011 and info.value.message == message
    assert ifm.paused == [("off", True), ("on", True)]


def test_commands(ifm):
    assert ifm.dataStorageCommand(2, Cmd.UPLOAD) is None
    assert ifm.link.sent()[-1]["data"] == {"index": 2, "subindex": 0, "value": "05"}
    for cmd in (Cmd.DOWNLOAD, Cmd.CLEAR):
        with pytest.raises(Tessaly.NotSupportedError, match="Data Storage command not supported by ifm masters"):
            ifm.dataStorageCommand(0, cmd)


@pytest.mark.parametrize("system, timed", [("Linux", 1), ("Windows", 50)])
def test_streaming_runs_on_a_timer(ifm, monkeypatch, system, timed):
    import platform
    monkeypatch.setattr(platform, "system", lambda: system)
    assert ifm.getStreamingSpec() == (2147483647, 1, 2147483647, timed)
    assert ifm.streamProcessDataStartCmd(0, 100) == (-1, pytest.approx(100.0))
    with pytest.raises(Tessaly.DriverException, match="Hardware streaming not implemented yet"):
        ifm.streamProcessDataStartCmd(0, 100, timedSampling=False)
    for call in (lambda: ifm.parseStreamProcessDataCmd(b"", True), ifm.streamProcessDataStopCmd):
        with pytest.raises(Tessaly.NotImplementedYet):
            call()
