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
