"""Fake masters on loopback sockets and pseudo-terminals, the faults they can inject, and the
conformance flow every family runs against its peer."""
