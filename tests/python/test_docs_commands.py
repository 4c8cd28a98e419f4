"""The docs name only commands that exist and flags that those commands take.

Every `quillmere-NAME` the docs name is a console script of `tools/pyproject.toml` (installed
beside this Python) or the configuration checker; every flag they name is in the `--help` of its
command: the command of the command line or code span it stands in, else one of the commands
the headings above it name, else one of any of them."""

import re
import subprocess
import sys
import tomllib
from pathlib import Path

import pytest

from conftest import REPO_ROOT

ROOT = Path(REPO_ROOT)
DOCS = sorted(
    [ROOT / "README.md", ROOT / "tools" / "README.md", ROOT / "resources" / "README.md"]
    + list((ROOT / "docs").glob("*.md"))
    + list((ROOT / "examples").rglob("*.md"))
)
SCRIPTS = tomllib.loads((ROOT / "tools" / "pyproject.toml").read_text())["project"]["scripts"]
CHECKER = "quillmere-check"
# Names of the quillmere- form that are not commands: default output folders and a file name.
NOT_COMMANDS = {"quillmere-out", "quillmere-eplus-out", "quillmere-tls"}
# Programs other than the console scripts whose flags the docs name, as their command lines
# begin: run_design_day.sh hands its options to quillmere-run.
OTHER_PROGRAMS = {
    "./run_design_day.sh": "quillmere-run",
    "bench/energyplus_years.py": "bench/energyplus_years.py",
    "bench/year_speed.py": "bench/year_speed.py",
    "bench/sweep_speed.py": "bench/sweep_speed.py",
}
NAME = re.compile(r"(?<![\w./-])quillmere-[a-z]+(?:-[a-z]+)*(?![\w-])")
FLAG = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
SPAN = re.compile(r"`([^`]+)`")


def _program(text: str):
    """The command a command line or code span starts with (its console script, the checker, or
    one of OTHER_PROGRAMS), else None; "" for a line of another program (cmake, pip, ...)."""
    words = [w.removeprefix("build/venv/bin/") for w in text.split()]
    if not words or words[0].startswith("--"):
        return None
    if words[0] in ("python", "python3") and len(words) > 1:
        words = words[1:]
    if words[0] in SCRIPTS or words[0] == CHECKER:
        return words[0]
    return OTHER_PROGRAMS.get(words[0], "")


def _named_programs(text: str) -> set:
    """The console scripts, the checker and the benchmark scripts a text names."""
    names = set(NAME.findall(text)) - NOT_COMMANDS
    return names | {p for p in OTHER_PROGRAMS.values() if p.endswith(".py") and p in text}


def _mentions():
    """(doc, line number, flag, the commands it may belong to: a set, or None for any). A flag
    in a command line or a code span that starts with a command is that command's; one in prose
    belongs to a command its paragraph or the headings above it name."""
    for doc in DOCS:
        scopes: list = []  # (heading level, commands the heading names)
        paragraph: list = []  # (line number, line) of the prose paragraph being read
        continued = None  # the program of a code line that ends with a backslash
        fenced = False
        lines = doc.read_text(encoding="utf-8").splitlines() + [""]
        for number, line in enumerate(lines, 1):
            heading = re.match(r"(#+) ", line) if not fenced else None
            code = fenced or line.startswith("    ") or line.startswith("```")
            if paragraph and (heading or code or not line.strip()):
                section = next((names for _, names in reversed(scopes) if names), set())
                named = _named_programs(" ".join(text for _, text in paragraph)) | section
                for at, text in paragraph:
                    for span in SPAN.findall(text):
                        program = _program(span)
                        if program == "":
                            continue
                        for flag in FLAG.findall(span):
                            yield doc, at, flag, {program} if program else (named or None)
                paragraph = []
            if line.startswith("```"):
                fenced = not fenced
                continue
            if heading:
                level = len(heading.group(1))
                scopes = [s for s in scopes if s[0] < level]
                scopes.append((level, _named_programs(line)))
            elif code:
                program = continued if continued is not None else _program(line.strip())
                continued = program if line.rstrip().endswith("\\") else None
                if program == "":
                    continue
                section = next((names for _, names in reversed(scopes) if names), None)
                for flag in FLAG.findall(line):
                    yield doc, number, flag, {program} if program else section
            elif line.strip():
                continued = None
                paragraph.append((number, line))


def _help(program: str) -> str:
    if program == CHECKER:
        command = [str(ROOT / "build" / "release" / CHECKER), "--help"]
    elif program.endswith(".py"):
        command = [sys.executable, str(ROOT / program), "--help"]
    else:
        command = [str(Path(sys.executable).parent / program), "--help"]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, (program, done.stderr)
    return done.stdout


@pytest.fixture(scope="module")
def helps(checker_path):
    programs = set(SCRIPTS) | {CHECKER} | set(OTHER_PROGRAMS.values())
    return {p: set(FLAG.findall(_help(p))) for p in sorted(programs)}


def test_every_command_the_docs_name_is_a_console_script_or_the_checker():
    named = {}
    for doc in DOCS:
        for number, line in enumerate(doc.read_text(encoding="utf-8").splitlines(), 1):
            for name in NAME.findall(line):
                named.setdefault(name, "%s:%d" % (doc.relative_to(ROOT), number))
    unknown = {
        n: where
        for n, where in named.items()
        if n not in SCRIPTS and n != CHECKER and n not in NOT_COMMANDS
    }
    assert unknown == {}
    # The docs name every console script, and each is installed beside this Python.
    assert set(SCRIPTS) <= set(named)
    missing = [s for s in SCRIPTS if not (Path(sys.executable).parent / s).is_file()]
    assert missing == []


def test_every_flag_the_docs_name_is_in_its_command_s_help(helps):
    found = []
    for doc, number, flag, programs in _mentions():
        candidates = programs if programs else set(helps)
        if not any(flag in helps[p] for p in candidates):
            found.append(
                "%s:%d: %s is in the --help of none of %s"
                % (doc.relative_to(ROOT), number, flag, ", ".join(sorted(candidates)))
            )
    assert found == []


def test_every_command_has_help_and_version_and_the_docs_say_so(helps):
    for script in SCRIPTS:
        assert {"--help", "--version"} <= helps[script], script
    readme = (ROOT / "tools" / "README.md").read_text(encoding="utf-8")
    assert "`--help`" in readme and "`--version`" in readme


def test_the_mention_finder_reads_lines_spans_and_sections(tmp_path, monkeypatch):
    doc = tmp_path / "page.md"
    doc.write_text(
        "# Runs: `quillmere-run`\n"
        "Prose with `--step` and `quillmere-size --margin 0.1`, `cmake --build b`.\n"
        "\n"
        "    build/venv/bin/quillmere-sweep f.toml --out o \\\n"
        "        --workers 2\n"
        "    ctest --output-on-failure\n"
        "## Sizing: `quillmere-size`\n"
        "`--day`\n"
    )
    monkeypatch.setattr(sys.modules[__name__], "DOCS", [doc])
    assert [(n, f, p) for _, n, f, p in _mentions()] == [
        (2, "--step", {"quillmere-run", "quillmere-size"}),
        (2, "--margin", {"quillmere-size"}),
        (4, "--out", {"quillmere-sweep"}),
        (5, "--workers", {"quillmere-sweep"}),
        (8, "--day", {"quillmere-size"}),
    ]
