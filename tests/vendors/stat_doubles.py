"""Statistics objects for driver tests: every measure keeps what the driver adds to it."""


class Measure:
    def __init__(self):
        self.samples = []

    def add(self, value):
        self.samples.append(value)


class Stat:
    """The exchange measures of a master's or device's statistics."""

    MEASURES = ("sendReceiveDuration", "sendRepeats", "receiveDuration", "receiveRepeats")

    def __init__(self):
        for name in self.MEASURES:
            setattr(self, name, Measure())


class PortStat(Stat):
    """A port's statistics as `getStat(port)` hands it out, named by its port in failure output."""

    def __init__(self, port):
        super().__init__()
        self.port = port

    def __repr__(self):
        return f"<stat {self.port}>"
