"""The unit's facts in unit/rule.py held to the unit itself: the rule's constants and the rated
supply temperature as a unit model reports them through the checker, the humidity ratios of
the unit's own psychrometrics (through the checker, to the bit), and the console texts and
waits as the unit's message headers define them."""

import json
import re
import subprocess
from pathlib import Path

import pytest

from quillmere_tools.unit import config_csv
from quillmere_tools.unit import polynomial
from quillmere_tools.unit import rule

from conftest import REPO_ROOT

ROOT = Path(REPO_ROOT)


def report(checker_path, config, *args):
    done = subprocess.run(
        [checker_path, "--json", *args, str(config)], capture_output=True, text=True
    )
    return json.loads(done.stdout)


def test_the_rule_s_constants_are_the_unit_model_s(checker_path, default_config_path):
    unit = report(checker_path, default_config_path)["rule"]
    assert (
        unit["min_supply_air_temp"],
        unit["air_specific_heat"],
        unit["standard_pressure_kpa"],
    ) == (rule.MIN_SUPPLY_AIR_TEMP_C, rule.AIR_SPECIFIC_HEAT, rule.STANDARD_PRESSURE_KPA)


def test_the_rated_point_gives_the_unit_s_rated_supply_temperature_to_the_bit(
    checker_path, default_config_path
):
    # All six numbers of the point enter the unit's curve evaluation; any other point would
    # give another value of the default unit's mode-2 supply curve.
    r = report(checker_path, default_config_path)
    curve = config_csv.read_config(default_config_path).curve(2, 0)
    ours = float(polynomial.evaluate(curve, [[v] for v in rule.RATED_POINT])[0])
    assert ours == r["rule"]["rated_supply_air_temp"]
    assert rule.RATED_POINT[:4] == tuple(
        r["rating_condition"][k] for k in ("outdoor_temp", "outdoor_w", "return_temp", "return_w")
    )


@pytest.mark.parametrize(
    "outdoor,back",
    [
        ((35.0, 40.0), (24.0, 50.0)),
        ((-12.5, 80.0), (0.0, 100.0)),
        ((46.0, 5.0), (21.3, 33.3)),
        ((0.01, 65.0), (-0.01, 65.0)),
        ((28.7, 100.0), (31.0, 0.0)),
    ],
    ids=[
        "design day",
        "below freezing and at 0 degC",
        "hot and dry",
        "either side of 0 degC",
        "saturated, dry",
    ],
)
def test_humidity_ratios_are_the_unit_s_to_the_bit(
    checker_path, default_config_path, outdoor, back
):
    state = report(
        checker_path,
        default_config_path,
        "--outdoor",
        "%r,%r" % outdoor,
        "--return",
        "%r,%r" % back,
    )["state"]
    assert rule.humidity_ratio(*outdoor) == state["outdoor_w"]
    assert rule.humidity_ratio(*back) == state["return_w"]


def _header_constants(path: Path) -> dict:
    """The constants of a C++ header: texts (string literals joined, escapes read) and numbers."""
    text = path.read_text()
    found = {}
    for name, literals in re.findall(
        r'constexpr const char\* (k\w+) =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);', text
    ):
        found[name] = "".join(
            bytes(literal, "ascii").decode("unicode_escape")
            for literal in re.findall(r'"((?:[^"\\]|\\.)*)"', literals)
        )
    for name, number in re.findall(r"constexpr long long (k\w+) = (\d+);", text):
        found[name] = int(number)
    return found


CONFIG_MESSAGES = ROOT / "config" / "ConfigMessages.hpp"
MODEL_MESSAGES = ROOT / "model" / "ModelMessages.hpp"


@pytest.mark.parametrize(
    "ours,header,name",
    [
        ("OPEN_FAILED", CONFIG_MESSAGES, "kOpenFailed"),
        ("LINE_TOO_LONG", CONFIG_MESSAGES, "kLineTooLong"),
        ("READ_ERROR", CONFIG_MESSAGES, "kReadError"),
        ("BEYOND_SIZE_LIMIT", CONFIG_MESSAGES, "kBeyondSizeLimit"),
        ("NO_SYSTEM_PARAMETERS", CONFIG_MESSAGES, "kNoSystemParameters"),
        ("NO_B_COEFFICIENT_CURVE", CONFIG_MESSAGES, "kNoBCoefficientCurve"),
        ("NO_ENVIRONMENTAL_CONSTRAINT", CONFIG_MESSAGES, "kNoEnvironmentalConstraint"),
        ("NO_OPERATIONAL_CONSTRAINTS", CONFIG_MESSAGES, "kNoOperationalConstraints"),
        ("X_ROW_WITHOUT_Y_ROW", CONFIG_MESSAGES, "kXRowWithoutYRow"),
        ("INCONSISTENT_SOLUTION_SPACE", MODEL_MESSAGES, "kInconsistentSolutionSpace"),
        ("NO_COOLING", MODEL_MESSAGES, "kNoCooling"),
        ("LIMITS_EXCEEDED", MODEL_MESSAGES, "kLimitsExceeded"),
        ("TESSELLATION_FAILED", MODEL_MESSAGES, "kTessellationFailed"),
        ("INCOMPLETE", MODEL_MESSAGES, "kIncomplete"),
    ],
)
def test_console_texts_are_the_unit_s_byte_for_byte(ours, header, name):
    assert getattr(rule, ours) == _header_constants(header)[name]


def test_the_waits_are_the_unit_s():
    waits = _header_constants(CONFIG_MESSAGES)
    assert rule.OPEN_FAILED_WAIT_S * 1000 == waits["kOpenFailedWaitMs"]
    assert rule.QUERY_FAILED_WAIT_S * 1000 == waits["kQueryFailedWaitMs"]
    assert {seconds for _, seconds in rule.PAUSE_TEXTS} == {
        rule.OPEN_FAILED_WAIT_S,
        rule.QUERY_FAILED_WAIT_S,
    }
