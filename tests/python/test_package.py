"""What the package does without a server: registration, member access by name, Python-side errors,
errors of the control raised as ControlError, and the stubs made from the member tables."""
import os

import pytest

import quillstream


def test_registration_and_creation(registered):
    for progid in ["Quillstream.TimeClient.6", "Quillstream.DnsClient.6", "Quillstream.FingerClient.6",
                   "Quillstream.WhoisClient.6", "Quillstream.SshClient.6"]:
        assert progid in registered
    with pytest.raises(quillstream.ControlError) as raised:
        quillstream.create("Quillstream.NoSuchControl.6")
    assert raised.value.hresult == 0x800401F3
    assert raised.value.message == "Invalid class string"


def test_properties_by_name_in_any_case():
    c = quillstream.create("Quillstream.WhoisClient.6")
    c.Keyword = "AS64500"
    assert c.keyword == "AS64500"
    c.timeout = 7
    assert c.Timeout == 7
    c.Blocking = False
    assert c.Blocking is False
    assert "Search" in dir(c)
    assert isinstance(c.Version, str)


def test_python_side_errors():
    c = quillstream.create("Quillstream.WhoisClient.6")
    with pytest.raises(AttributeError):
        c.NoSuchProperty
    with pytest.raises(AttributeError):
        c.NoSuchProperty = 1
    with pytest.raises(TypeError, match="no parameter"):
        c.Connect(NoSuchParameter=1)
    with pytest.raises(TypeError, match="twice"):
        c.Connect("127.0.0.1", RemoteHost="127.0.0.1")
    with pytest.raises(TypeError, match="at most"):
        c.Search(1, 2, 3)
    with pytest.raises(TypeError):
        c.Keyword = object()
    with pytest.raises(ValueError):
        c.on("NoSuchEvent", print)
    with pytest.raises(ValueError):
        quillstream.pump(-1)


@pytest.mark.parametrize("name, value, number, message", [
    ("SearchType", 7, 380, "Invalid property value"),
    ("Timeout", "soon", None, "Type mismatch"),
])
def test_control_errors_carry_number_and_message(name, value, number, message):
    c = quillstream.create("Quillstream.WhoisClient.6")
    with pytest.raises(quillstream.ControlError) as raised:
        setattr(c, name, value)
    if number is not None:
        assert raised.value.number == number
        assert raised.value.hresult == 0x800A0000 + number
    assert raised.value.message == message
    assert message in str(raised.value)


def test_stubs_describe_every_control():
    stubs = os.path.join(os.path.dirname(quillstream.__file__), "__init__.pyi")
    with open(stubs) as f:
        text = f.read()
    compile(text, stubs, "exec")
    assert "class DnsClient(Control):" in text
    assert "    def Query(self, RecordName: Any, RecordType: Any = ..., RecordData: Any = ..., Reserved: Any = ...) -> tuple[Any, Any]:" in text
    assert "    MailExchange: Indexer\n" in text
    assert 'def create(progid: Literal["Quillstream.TimeClient.6"]) -> TimeClient: ...' in text
