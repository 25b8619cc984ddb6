"""RIR-IP discovery beside a connected master that keeps sending: what arrives unasked does not keep an
attempt going, nor the family's lock held."""
import threading

from peers.rir_ip import event_telegram

GUARD = 30.0  # a deadline for the test only; the discovery needs three receive time-outs of 0.15 s
DISCOVERY = 0x96


def test_events_of_a_connected_master_do_not_hold_a_directed_discovery_or_its_read(
        rir_ip_base, rir_ip_net, rir_ip_master, rir_ip_peer):
    """Each event restarted the receive, so a silent host's discovery lasted as long as a neighbour kept
    sending (a minute, with the family's lock held and the neighbour's read waiting for it)."""
    silent = rir_ip_net.add(9)
    silent.model.silent.add(DISCOVERY)
    value = rir_ip_master.read(1, 64)
    sender, stop = rir_ip_peer.keep_sending(event_telegram(1, 0x1800), every=0.1, count=int(GUARD * 20))
    done, results = threading.Event(), {}

    def discover():
        results["found"] = rir_ip_base.discover(silent.host)
        done.set()

    def read():
        silent.wait_requests(1, DISCOVERY)  # the discovery holds the lock from here
        results["read"] = rir_ip_master.read(1, 64)

    threads = [threading.Thread(target=f, daemon=True) for f in (discover, read)]
    try:
        for t in threads:
            t.start()
        ended = done.wait(GUARD)
        threads[1].join(GUARD)
        still_sending = sender.is_alive()
    finally:
        stop.set()
        for t in threads:
            t.join(GUARD)
    assert ended and still_sending  # ended by its own attempts while the events went on
    assert results["found"] == []
    assert len(silent.requests(DISCOVERY)) == rir_ip_base._discoverRetries
    assert results["read"] == value
    assert rir_ip_base.events[rir_ip_peer.host][1]  # the events that came meanwhile were filed
