"""DnsClient against the local NSD (never the machine's own resolver configuration) and TimeClient
against the local time server, driven only by name."""
import datetime

import pytest

import quillstream
from conftest import peer_port


@pytest.fixture
def dns():
    c = quillstream.create("Quillstream.DnsClient.6")
    c.RemotePort = peer_port("QS_PEER_DNS_PORT")
    c.NameServer[0] = "127.0.0.1"
    return c


def test_host_properties_and_indexed_mail_exchangers(dns):
    assert dns.NameServer[0] == "127.0.0.1"
    dns.HostAddress = "127.0.0.10"
    assert dns.HostName == "example.test"
    assert dns.MailExchanges == 3
    assert [dns.MailExchange[i] for i in range(3)] == ["first.example.test", "second.example.test",
                                                       "mx20.example.test"]
    with pytest.raises(quillstream.ControlError) as raised:
        dns.MailExchange[4]
    assert raised.value.number == 381


@pytest.mark.parametrize("args, kwargs, answer", [
    (("example.test", 6), {}, (0, "ns1.example.test")),
    ((), {"RecordName": "www.example.test", "RecordType": 13}, (0, "x86-64 Linux")),
    (("txt.example.test",), {"recordtype": 16, "RecordData": "replaced"}, (0, "\x05hello")),
    (("127.0.0.13", 12), {}, (0, "first.example.test")),
])
def test_query_returns_result_and_record_data(dns, args, kwargs, answer):
    assert dns.Query(*args, **kwargs) == answer


def test_lookup_failure_is_an_event_or_an_error(dns):
    seen = []
    dns.on("OnError", lambda number, text: seen.append((number, text)))
    dns.ThrowError = False
    assert dns.Query("nosuch.example.test", 1) == (11002, "")
    assert seen == [(11002, "The specified hostname could not be found")]
    dns.ThrowError = True
    with pytest.raises(quillstream.ControlError) as raised:
        dns.Query("nosuch.example.test", 1)
    assert (raised.value.number, raised.value.message) == (11002, "The specified hostname could not be found")
    assert dns.LastError == 11002


def test_time_from_the_local_server():
    c = quillstream.create("Quillstream.TimeClient.6")
    c.RemotePort = peer_port("QS_PEER_TIME_PORT")
    c.Timeout = 5
    text = c.GetTime("127.0.0.1")
    served = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    assert abs((served - datetime.datetime.now()).total_seconds()) < 120
    assert c.SystemDate == text.split()[0]
    assert c.LastError == 0

