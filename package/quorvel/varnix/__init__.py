"""A minimal stand-in for the application object `Varnix` that drives quorvel.base: one device described by
an IODD file (or none), answering what the modules call on their caller object."""
import os

from quorvel.varnix.varnix import Varnix

DEMO_IODD = os.path.join(os.path.dirname(__file__), "data", "demo_sensor.xml")

__all__ = ["Varnix", "DEMO_IODD"]
