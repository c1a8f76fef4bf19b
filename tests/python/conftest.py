"""Shared by the quillstream tests: the control modules registered into this run's own registry file
(QS_REGISTRY) and the ports of the local test servers."""
import os
import socket

import pytest

import quillstream

MODULES = ["libtimeclient6.so", "libdnsclient6.so", "libfingerclient6.so", "libwhoisclient6.so", "libsshclient6.so"]


@pytest.fixture(scope="session", autouse=True)
def registered():
    assert os.environ.get("QS_REGISTRY"), "the tests register into a registry file of their own"
    for module in MODULES:
        quillstream.register(module)
    return quillstream.controls()


def peer_port(variable):
    """The port of a local test server; the test is skipped when the server is not running."""
    port = os.environ.get(variable)
    if not port:
        pytest.skip(f"test server not running ({variable})")
    return int(port)


def closed_port():
    """A loopback port nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def pytest_sessionfinish(session, exitstatus):
    # ctest counts a run that skipped for want of a server as skipped, not passed.
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if exitstatus == 0 and reporter is not None and reporter.stats.get("skipped"):
        session.exitstatus = 77
