"""FingerClient asynchronously, its events run by pump() and by an asyncio loop watching fileno(); the
WhoisClient in blocking mode with Read's in/out buffer coming back as (count, buffer)."""
import asyncio
import time

import pytest

import quillstream
from conftest import closed_port, peer_port

DEADLINE = 30  # seconds; the answers come at once, this only bounds a fault
ANSWER_START = b"Login: fingertest     \t\t\tName: Finger Test User\r\n"


def finger(on_done):
    """A FingerClient asking for fingertest, collecting the answer; on_done() runs when it closes."""
    c = quillstream.create("Quillstream.FingerClient.6")
    c.Blocking = False
    answer, events = bytearray(), []

    def read():
        # The whole buffer comes back; the count says how much of it arrived.
        count, block = c.Read(bytes(4096))
        answer.extend(block[:max(count, 0)])
        return count

    def closed():
        events.append("OnDisconnect")
        while read() > 0:
            pass
        on_done()

    c.on("OnConnect", lambda: events.append("OnConnect"))
    c.on("OnRead", read)
    c.on("OnDisconnect", closed)
    c.on("OnError", lambda number, text: (events.append(f"OnError {number}"), on_done()))
    assert c.Connect("127.0.0.1", peer_port("QS_PEER_FINGER_PORT"), "fingertest") == 0
    return c, answer, events


def test_finger_events_through_pump():
    done = []
    c, answer, events = finger(lambda: done.append(True))
    end = time.monotonic() + DEADLINE
    while not done and time.monotonic() < end:
        quillstream.pump(0.5)
    assert events[0] == "OnConnect" and events[-1] == "OnDisconnect", events
    assert bytes(answer).startswith(ANSWER_START)


def test_finger_events_through_asyncio():
    async def run():
        loop = asyncio.get_running_loop()
        finished = loop.create_future()
        c, answer, events = finger(lambda: finished.done() or finished.set_result(True))
        loop.add_reader(quillstream.fileno(), quillstream.pump)
        try:
            await asyncio.wait_for(finished, DEADLINE)
        finally:
            loop.remove_reader(quillstream.fileno())
        return answer, events

    answer, events = asyncio.run(run())
    assert events[0] == "OnConnect" and events[-1] == "OnDisconnect", events
    assert bytes(answer).startswith(ANSWER_START)


def test_exception_in_an_event_handler_comes_out_of_pump():
    c = quillstream.create("Quillstream.FingerClient.6")
    c.Blocking = False

    def fail():
        raise RuntimeError("from the handler")

    c.on("OnConnect", fail)
    c.Connect("127.0.0.1", peer_port("QS_PEER_FINGER_PORT"), "fingertest")
    end = time.monotonic() + DEADLINE
    with pytest.raises(RuntimeError, match="from the handler"):
        while time.monotonic() < end:
            quillstream.pump(0.5)
    quillstream.pump(0)  # raised once only


def test_whois_blocking_read_returns_count_and_buffer():
    c = quillstream.create("Quillstream.WhoisClient.6")
    c.Keyword = "AS64500"
    assert c.Connect("127.0.0.1", peer_port("QS_PEER_WHOIS_PORT")) == 0
    assert c.Connected is True
    count, text = c.Read("", Length=300)
    assert count == len(text) == 173
    assert text.startswith("% Scripted whois peer of the Quillstream tests\n\naut-num:        AS64500\n")
    assert c.Read("", 300) == (0, "")
    count, block = c.Read(bytes(16))  # a byte buffer comes back as bytes
    assert (count, type(block)) == (0, bytes)
    c.Disconnect()


def test_refused_connection_raises_control_error():
    c = quillstream.create("Quillstream.FingerClient.6")
    c.ThrowError = True
    c.Blocking = True
    c.Timeout = 5
    errors = []
    c.on("OnError", lambda number, text: errors.append(number))
    with pytest.raises(quillstream.ControlError) as raised:
        c.Connect("127.0.0.1", closed_port())
    assert (raised.value.number, raised.value.message) == (10061, "The connection has been refused by the remote host")
    assert raised.value.hresult == 0x800A274D
    assert errors == [10061]
