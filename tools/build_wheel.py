"""Builds the wheel of the unit and its tools from a product build folder:

    python tools/build_wheel.py BUILD_DIR     (run_design_day.sh: build/product)

writes BUILD_DIR/quillmere-VERSION-py3-none-manylinux2014_x86_64.whl, holding the package
quillmere_tools, every FMU the build packs (BUILD_DIR/fmus.txt, which fmu/CMakeLists.txt writes),
the configuration checker built with zig for glibc 2.17 (BUILD_DIR/linux64/quillmere-check) and
the default unit's Config.csv as its FMU carries it and its FitErrors.md, all in
quillmere_tools/product/; and
BUILD_DIR/constraints.txt, the exact tested set (requirements.txt) for
`pip install WHEEL -c constraints.txt`.

The Python code runs on any Python 3.11 or later (py3-none); the programs in the wheel, the
checker and the FMU's linux64 library, need glibc 2.17 and the manylinux2014 system libraries
only, and carry their C++ runtime (tests/wheel/test_wheel.sh checks that).

The wheel is built with this Python's setuptools and wheel (requirements.txt pins them), from a
copy of the package in BUILD_DIR/wheel-stage, so the checkout gets nothing. It is rebuilt only
when an input is newer than it. Prints the wheel's path; exit 2 with one line when an input is
missing.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

TOOLS = Path(__file__).resolve().parent
sys.path.insert(0, str(TOOLS))

from quillmere_tools import __version__  # noqa: E402
from quillmere_tools.unit import product  # noqa: E402

PLATFORM_TAG = "manylinux2014_x86_64"
WHEEL_NAME = "quillmere-%s-py3-none-%s.whl" % (__version__, PLATFORM_TAG)
CONFIG_MEMBER = "resources/BrackwaterConfig/Config.csv"
FIT_ERRORS = TOOLS.parent / "resources" / "BrackwaterConfig" / "FitErrors.md"
# What the staged copy needs besides the package itself.
PROJECT_FILES = ("pyproject.toml", "setup.cfg", "README.md")


def product_files(build: Path) -> dict[str, Path]:
    """The files of the product build that go into quillmere_tools/product/, by name there."""
    listed = build / "fmus.txt"
    if not listed.is_file():
        raise SystemExit("build_wheel: %s: not there (is %s a configured build?)" % (listed, build))
    names = listed.read_text().split()
    if product.FMU_NAME not in names:
        raise SystemExit("build_wheel: %s: does not list %s" % (listed, product.FMU_NAME))
    files = {name: build / name for name in names}
    checker = build / "linux64" / product.CHECKER_NAME
    for needed in [*files.values(), checker]:
        if not needed.is_file():
            raise SystemExit(
                "build_wheel: %s: not built (the product build with zig makes it: "
                "./run_design_day.sh)" % needed
            )
    files[product.CHECKER_NAME] = checker
    return files


def _newest(paths) -> float:
    return max((p.stat().st_mtime for p in paths), default=0.0)


def _inputs(files: dict[str, Path]) -> list[Path]:
    sources = [p for p in (TOOLS / "quillmere_tools").rglob("*") if p.is_file()]
    sources = [p for p in sources if "__pycache__" not in p.parts]
    own = [TOOLS / name for name in PROJECT_FILES] + [TOOLS / "requirements.txt", Path(__file__)]
    own.append(next(iter(files.values())).parent / "fmus.txt")
    own.append(FIT_ERRORS)
    return sources + own + list(files.values())


def _stage(build: Path, files: dict[str, Path]) -> Path:
    stage = build / "wheel-stage"
    shutil.rmtree(stage, ignore_errors=True)
    stage.mkdir(parents=True)
    for name in PROJECT_FILES:
        shutil.copy2(TOOLS / name, stage / name)
    (stage / "build-metadata").mkdir()
    shutil.copytree(
        TOOLS / "quillmere_tools",
        stage / "quillmere_tools",
        ignore=shutil.ignore_patterns("__pycache__", "*.pyc"),
    )
    own = stage / "quillmere_tools" / "product"
    (own / "BrackwaterConfig").mkdir(parents=True)
    for name, path in files.items():
        shutil.copy2(path, own / name)
    with zipfile.ZipFile(files[product.FMU_NAME]) as fmu:
        (own / "BrackwaterConfig" / "Config.csv").write_bytes(fmu.read(CONFIG_MEMBER))
    # How well the default unit's curves fit (quillmere-compressor-alternations reads it).
    shutil.copy2(FIT_ERRORS, own / "BrackwaterConfig" / "FitErrors.md")
    return stage


def _constraints(build: Path) -> None:
    pins = (TOOLS / "requirements.txt").read_text()
    (build / "constraints.txt").write_text(
        "# The exact set quillmere %s is tested with (tools/requirements.txt of its source):\n"
        "#   pip install %s -c constraints.txt\n%s" % (__version__, WHEEL_NAME, pins)
    )


def build_wheel(build: Path) -> Path:
    """Builds (when out of date) and returns BUILD_DIR's wheel."""
    files = product_files(build)
    wheel = build / WHEEL_NAME
    if wheel.is_file() and wheel.stat().st_mtime >= _newest(_inputs(files)):
        _constraints(build)
        return wheel
    stage = _stage(build, files)
    out = stage / "dist"
    subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--quiet", "--disable-pip-version-check"]
        + ["--no-deps", "--no-build-isolation", "--no-index", "--wheel-dir", str(out), str(stage)],
        check=True,
        cwd=stage,
    )
    (pure,) = out.glob("quillmere-%s-py3-none-any.whl" % __version__)
    # The programs in it make it a platform wheel: the tag says which platform they meet.
    subprocess.run(
        [sys.executable, "-m", "wheel", "tags", "--remove", "--platform-tag", PLATFORM_TAG]
        + [str(pure)],
        check=True,
        stdout=subprocess.DEVNULL,
    )
    for old in build.glob("quillmere-*.whl"):
        old.unlink()
    os.replace(out / WHEEL_NAME, wheel)
    shutil.rmtree(stage)
    _constraints(build)
    return wheel


def main(argv: list[str] | None = None) -> int:
    arguments = sys.argv[1:] if argv is None else argv
    if len(arguments) != 1:
        print("usage: build_wheel.py BUILD_DIR", file=sys.stderr)
        return 2
    try:
        print(build_wheel(Path(arguments[0]).resolve()))
    except SystemExit as refusal:
        print(refusal, file=sys.stderr)
        return 2
    except subprocess.CalledProcessError as failed:
        print("build_wheel: %s ended with exit code %d" % (" ".join(failed.cmd), failed.returncode))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
