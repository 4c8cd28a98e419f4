"""The flags several commands share read the same in each (cli_options.py), every option states
its default at most once, and --version gives the tools' one version number."""

import os
import re
import subprocess
import sys
import tomllib
from pathlib import Path

import pytest

import quillmere_tools
from conftest import REPO_ROOT

SCRIPTS = sorted(
    tomllib.loads((Path(REPO_ROOT) / "tools" / "pyproject.toml").read_text())["project"]["scripts"]
)
# Flags of the same name that mean another thing in these commands: the file quillmere-size and
# quillmere-scale-unit write, the scaled unit's own design flow, and the design flow of the
# configuration checker's --loads steps (quillmere-check, the C++ program, has its own help).
# quillmere-eplus declares its flags itself for now.
OWN_MEANING = {
    ("quillmere-check", "--design-flow"),
    ("quillmere-size", "--out"),
    ("quillmere-scale-unit", "--out"),
    ("quillmere-scale-unit", "--design-flow"),
}
SHARED = (
    "--fmu",
    "--config",
    "--checker",
    "--design-flow",
    "--unit-flow",
    "--min-outdoor-air",
    "--setpoint",
    "--sensible-gain",
    "--latent-gain",
    "--ventilate-always",
    "--no-plots",
    "--no-progress",
)


def _help(script: str) -> str:
    env = dict(os.environ, COLUMNS="1000")
    done = subprocess.run(
        [str(Path(sys.executable).parent / script), "--help"],
        capture_output=True,
        text=True,
        env=env,
        timeout=120,
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


def _options(text: str) -> dict:
    """{flag: its help text} of an argparse --help: an option's line and the deeper indented
    lines under it."""
    options, current = {}, None
    for line in text.splitlines():
        entry = re.match(r"  (?:-\w, )?(--[a-z][a-z-]*)(.*)", line)
        if entry:
            current = entry.group(1)
            rest = re.split(r"\s{2,}", entry.group(2).strip(), maxsplit=1)
            options[current] = rest[1] if len(rest) > 1 else ""
        elif current and line.startswith("    "):
            options[current] = (options[current] + " " + line.strip()).strip()
        else:
            current = None
    return options


@pytest.fixture(scope="module")
def helps():
    return {script: _options(_help(script)) for script in SCRIPTS}


def test_every_option_states_its_default_at_most_once_and_never_as_none(helps):
    found = [
        "%s %s: %s" % (script, flag, text)
        for script, options in helps.items()
        for flag, text in options.items()
        if text.count("(default") > 1 or "(default: None)" in text
    ]
    assert found == []


def test_a_shared_flag_reads_the_same_in_every_command(helps):
    texts = {}
    for script, options in helps.items():
        if script == "quillmere-eplus":
            continue
        for flag in SHARED:
            if flag in options and (script, flag) not in OWN_MEANING:
                texts.setdefault(flag, {})[script] = options[flag].split("(default")[0]
    assert set(texts) == set(SHARED)
    differing = {flag: by for flag, by in texts.items() if len(set(by.values())) > 1}
    assert differing == {}
    # The run and the sizing share the unit's and the zone's flags.
    assert len(texts["--setpoint"]) >= 2 and len(texts["--checker"]) >= 5


def test_the_checker_s_default_is_said_as_it_is_found(helps):
    # The checker is never looked for beside an input and there is no built-in check: the
    # help names the order it is found in and what the command does without one.
    text = helps["quillmere-scale-unit"]["--checker"]
    assert "next to the source" not in text and "built-in" not in text
    assert "$QUILLMERE_CHECK" in text and "build/release" in text and "PATH" in text
    assert "scaled unchecked" in text
    assert "no map is drawn" in helps["quillmere-maps"]["--checker"]


def test_version_is_the_package_s_in_every_command():
    assert re.fullmatch(r"\d+\.\d+\.\d+", quillmere_tools.__version__)
    for script in SCRIPTS:
        done = subprocess.run(
            [str(Path(sys.executable).parent / script), "--version"],
            capture_output=True,
            text=True,
            timeout=120,
        )
        assert done.returncode == 0, (script, done.stderr)
        assert done.stdout.strip() == "%s %s" % (script, quillmere_tools.__version__)


def test_the_package_s_version_is_the_one_the_commands_give():
    project = tomllib.loads((Path(REPO_ROOT) / "tools" / "pyproject.toml").read_text())["project"]
    if "version" in project:
        assert project["version"] == quillmere_tools.__version__
    else:
        assert "version" in project.get("dynamic", [])
