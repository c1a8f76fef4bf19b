"""Quillstream's network controls, driven by name from Python.

    c = quillstream.create("Quillstream.TimeClient.6")
    c.RemotePort = 10037
    c.GetTime("127.0.0.1")

Properties are attributes, methods take keyword arguments by parameter name, indexed properties are
read and written with [] (c.NameServer[0] = "127.0.0.1"), a method with in/out parameters returns
(result, value, ...), events go to callables (c.on("OnRead", handler)); an event's by-reference
argument arrives as a Ref whose .value the handler may set. A failure raises ControlError.
The thread's messages run in pump(timeout); fileno() serves an event loop (loop.add_reader(fileno(), pump)).
"""


class ControlError(Exception):
    """A control's error: number (the control's error number, else the whole result code), message and
    hresult (the result code as reported)."""

    def __init__(self, number, message, hresult):
        super().__init__(f"{message} (error {number})")
        self.number = number
        self.message = message
        self.hresult = hresult


from ._native import Control, Indexer, Ref, controls, create, describe, fileno, pump, register  # noqa: E402

__all__ = ["Control", "ControlError", "Indexer", "Ref", "controls", "create", "describe", "fileno", "pump", "register"]
