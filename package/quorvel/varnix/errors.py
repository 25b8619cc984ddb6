"""The system's exceptions as the stand-in raises them (looked up on Tessaly at raise time)."""
from quorvel.base import Tessaly

PARAMETER_VALUE_OUT_OF_RANGE = 0x8030
PARAMETER_LENGTH_OVERRUN = 0x8033


def varnix(message):
    return Tessaly.VarnixException(message)


def outOfRange(message):
    """A value the variable does not allow: the ISDU error a device answers with."""
    return Tessaly.IOLinkException(message, PARAMETER_VALUE_OUT_OF_RANGE)


def lengthOverrun(message):
    return Tessaly.IOLinkException(message, PARAMETER_LENGTH_OVERRUN)


def invalidIodd(fileName, what):
    return Tessaly.InvalidIoddException("%s: %s" % (fileName, what))


class DataStorageDownloadError(Tessaly.VarnixException):
    """A data-storage download in which the device refused entries; `refused` lists them as
    (index, sub-index, IOLinkException). The other entries were written and the download ended."""

    def __init__(self, refused, total):
        self.refused = list(refused)
        details = "; ".join("index %s sub-index %s: %s" % (index, subIdx, e) for index, subIdx, e in refused)
        super().__init__("Data storage download: %d of %d entries refused: %s" % (len(refused), total, details))
