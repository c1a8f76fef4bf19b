"""An event's by-reference argument: the SshClient's OnHostKey handler answers through Accept.value."""
import os

import pytest

import quillstream
from conftest import peer_port


@pytest.mark.parametrize("accept, result", [(None, 0), (False, 12110)])
def test_host_key_handler_answers_through_the_reference(accept, result):
    port = peer_port("QS_PEER_SSH_PORT")
    c = quillstream.create("Quillstream.SshClient.6")
    c.Timeout = 20
    seen = []

    def host_key(key_type, fingerprint, answer):
        seen.append((fingerprint.startswith("SHA256:"), answer.value))
        if accept is not None:
            answer.value = accept

    c.on("OnHostKey", host_key)
    assert c.Connect("127.0.0.1", port, os.environ["QS_PEER_SSH_USER"], os.environ["QS_PEER_SSH_PASSWORD"]) == result
    assert seen == [(True, True)]
    assert c.Connected is (result == 0)
    c.Disconnect()
