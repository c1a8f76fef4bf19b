"""gen_stubs.py OUT.pyi MODULE...: registers the control modules (into the registry store QS_REGISTRY
names), reads each registered control's member tables and writes the package's type stubs: one class per
control, with create() typed by ProgID."""
import sys  # run with -P: the package is the built one of PYTHONPATH, not this folder's sources

import quillstream

TYPES = {"long": "int", "integer": "int", "byte": "int", "boolean": "bool", "single": "float",
         "double": "float", "string": "str", "date": "datetime.datetime", "object": "Control"}


def py_type(name):
    if name.endswith("()"):
        return "bytes" if name == "byte()" else "list[Any]"
    return TYPES.get(name, "Any")


def class_name(progid):
    return progid.split(".")[1] if progid.count(".") >= 1 else progid.replace(".", "_")


def method_stub(row):
    params, required_out = [], False
    outs = [py_type(p["type"]) for p in row["params"] if p["out"]]
    for p in row["params"]:
        optional = p["optional"] or p["out"]
        params.append(f"{p['name']}: {py_type(p['type'])}" + (" = ..." if optional else ""))
    result = py_type(row["type"]) if row["type"] else "None"
    if outs:
        result = f"tuple[{', '.join(([result] if row['type'] else []) + outs)}]"
        if not row["type"] and len(outs) == 1:
            result = outs[0]
    # The text goes into a string literal: its backslashes (\Deleted) and quotes stay as written.
    text = row["doc"].replace("\\", "\\\\").replace('"', '\\"')
    doc = f"        \"\"\"{text}\"\"\"\n" if text else ""
    head = f"    def {row['name']}(self{''.join(', ' + p for p in params)}) -> {result}:"
    return head + ("\n" + doc + "        ...\n" if doc else " ...\n")


def control_stub(name, table):
    lines = [f"class {name}(Control):\n"]
    seen = set()
    for row in table["members"]:
        if row["name"] in seen and row["kind"] == "put":
            continue
        seen.add(row["name"])
        if row["kind"] == "method":
            lines.append(method_stub(row))
        elif row["params"]:
            lines.append(f"    {row['name']}: Indexer\n")
        else:
            lines.append(f"    {row['name']}: {py_type(row['type'])}\n")
    events = ", ".join(f'"{row["name"]}"' for row in table["events"])
    if events:
        lines.append(f"    def on(self, event: Literal[{events}], handler: Callable[..., object]) -> None: ...\n")
    return "".join(lines)


HEADER = '''# Generated from the control modules' member tables by gen_stubs.py.
import datetime
from typing import Any, Callable, Literal, overload

class ControlError(Exception):
    number: int
    message: str
    hresult: int

class Ref:
    value: Any

class Indexer:
    def __getitem__(self, key: Any) -> Any: ...
    def __setitem__(self, key: Any, value: Any) -> None: ...

class Control:
    def __getattr__(self, name: str) -> Any: ...
    def __setattr__(self, name: str, value: Any) -> None: ...
    def on(self, event: str, handler: Callable[..., object]) -> None: ...

def controls() -> list[str]: ...
def describe(control: Control) -> dict[str, Any]: ...
def fileno() -> int: ...
def pump(timeout: float | None = 0.0) -> bool: ...
def register(module: str, unregister: bool = False) -> str: ...
'''


def main(out, modules):
    for module in modules:
        quillstream.register(module)
    parts, overloads, written = [HEADER], [], set()
    for progid in sorted(p for p in quillstream.controls() if p.startswith("Quillstream.")):
        name = class_name(progid)
        if name not in written:  # the versioned and the version-independent ProgID name one class
            written.add(name)
            parts.append("\n" + control_stub(name, quillstream.describe(quillstream.create(progid))))
        overloads.append(f'@overload\ndef create(progid: Literal["{progid}"]) -> {name}: ...\n')
    overloads.append("@overload\ndef create(progid: str) -> Control: ...\n")
    parts.append("\n" + "".join(overloads))
    with open(out, "w") as f:
        f.write("".join(parts))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
