"""The build backend of `pip install .` (PEP 517, kept in the tree so that building needs nothing
from a package index). It configures the whole source tree with CMake in build/pip (optimised, without
tests or benchmarks), builds the package and the modules it drives, installs them into a staging folder
and packs one wheel: quillstream/ with the native module and the stubs, and quillstream/lib/ with the
platform and control modules, where the native module and the controls' registration find them."""
import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from pathlib import Path

NAME = "quillstream"
TOP = Path(__file__).resolve().parent.parent


def _version():
    for line in (TOP / "CMakeLists.txt").read_text().splitlines():
        if line.startswith("project(") and " VERSION " in line:
            return line.split(" VERSION ")[1].split()[0]
    raise RuntimeError("no project version in CMakeLists.txt")


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\n"
            "Summary: Quillstream's network controls, driven by name from Python\n"
            "Requires-Python: >=3.9\n")


def _tag():
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _run(*command, env=None):
    subprocess.run([str(part) for part in command], check=True, env=env)


def _build_tree(staging):
    build = TOP / "build" / "pip"
    configure = ["cmake", "-S", TOP, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DQS_SANITIZE=OFF",
                 "-DQS_TESTS=OFF", "-DQS_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
                 "-DCMAKE_INSTALL_PREFIX=/usr"]
    env = dict(os.environ)
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    if shutil.which("ccache"):
        configure += ["-DCMAKE_C_COMPILER_LAUNCHER=ccache", "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"]
        env["CCACHE_BASEDIR"] = str(TOP)
    _run(*configure, env=env)
    _run("cmake", "--build", build, "--target", "quillstream_modules", "quillstream", env=env)
    for component in ("runtime", "python"):
        _run("cmake", "--install", build, "--prefix", staging, "--component", component)


def _pack(staging, wheel_directory, version):
    """The wheel from the staging tree: the package folder and, inside it, lib/ with every module."""
    package = next(staging.glob(f"lib/python3*/dist-packages/{NAME}"))
    modules = next(staging.glob(f"lib/**/{NAME}/libqsbase.so")).parent
    files = [(path, f"{NAME}/{path.name}") for path in sorted(package.iterdir()) if path.is_file()]
    files += [(path, f"{NAME}/lib/{path.name}") for path in sorted(modules.glob("*.so"))]
    dist_info = f"{NAME}-{version}.dist-info"
    texts = {f"{dist_info}/METADATA": _metadata(version),
             f"{dist_info}/WHEEL": f"Wheel-Version: 1.0\nGenerator: {NAME}\nRoot-Is-Purelib: false\nTag: {_tag()}\n"}
    name = f"{NAME}-{version}-{_tag()}.whl"
    record = []
    with zipfile.ZipFile(Path(wheel_directory) / name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, arcname in files:
            data = path.read_bytes()
            wheel.writestr(zipfile.ZipInfo.from_file(path, arcname), data, zipfile.ZIP_DEFLATED)
            record.append(_record_line(arcname, data))
        for arcname, text in texts.items():
            wheel.writestr(arcname, text)
            record.append(_record_line(arcname, text.encode()))
        record.append(f"{dist_info}/RECORD,,")
        wheel.writestr(f"{dist_info}/RECORD", "\n".join(record) + "\n")
    return name


def _record_line(arcname, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{arcname},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    staging = TOP / "build" / "pip-staging"
    shutil.rmtree(staging, ignore_errors=True)
    _build_tree(staging)
    return _pack(staging, wheel_directory, _version())
