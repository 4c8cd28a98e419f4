"""The unit's own facts that the tools compute with, in one place: the constants of its
selection rule, the point at which it rates its supply temperature, how it turns a relative
humidity into a humidity ratio, and the texts it writes on its console.

They are the unit's, not the tools' choices: tests/python/unit/test_rule.py holds every value to
the unit itself (the checker's report of a unit model, the unit's psychrometrics through the
checker, and the unit's message headers), so a change in the unit shows up there first.
"""

from __future__ import annotations

import math

# --- The selection rule -------------------------------------------------------------------------
# A candidate point is considered only if its supply air is warmer than this (degC).
MIN_SUPPLY_AIR_TEMP_C = 8.0
# Sensible capacity (kW) = this x supply flow (kg/s) x (return - supply temperature) (K).
AIR_SPECIFIC_HEAT = 1.0

# --- The rated point ----------------------------------------------------------------------------
# The curve variables x1 ... x6 at which the unit rates its supply temperature at every step
# (mode 2's supply-temperature curve, PERFRM_CRV row 7): outdoor 37.78 degC, return 25.55555556
# degC, full design flow, 45 % outdoor air.
RATED_OUTDOOR_TEMP_C = 37.78
RATED_OUTDOOR_W = 0.010058395
RATED_RETURN_TEMP_C = 25.55555556
RATED_RETURN_W = 0.0095145622
RATED_FLOW_FRACTION = 1.0
RATED_OUTDOOR_AIR_FRACTION = 0.45
RATED_POINT = (
    RATED_OUTDOOR_TEMP_C,
    RATED_OUTDOOR_W,
    RATED_RETURN_TEMP_C,
    RATED_RETURN_W,
    RATED_FLOW_FRACTION,
    RATED_OUTDOOR_AIR_FRACTION,
)

# --- Psychrometrics -----------------------------------------------------------------------------
# Every relation of the unit works at this total pressure (kPa), whatever the weather's.
STANDARD_PRESSURE_KPA = 101.325
# Ratio of the molar masses of water vapour and dry air, as the unit has it (PsychroLib and the
# ASHRAE handbook of 2017 use 0.621945).
MOLAR_MASS_RATIO = 0.62198
_CELSIUS_ZERO = 273.15
# Hyland-Wexler coefficients, over ice and over liquid water; the formulas give Pa.
_ICE = (-5674.5359, 6.3925247, -0.009677843, 6.2215701e-07, 2.0747825e-09, -9.484024e-13, 4.1635019)
_WATER = (-5800.2206, 1.3914993, -0.048640239, 4.1764768e-05, -1.4452093e-08, 6.5459673)


def saturation_pressure_kpa(temp_c: float) -> float:
    """Saturation pressure of water vapour as the unit computes it: over ice at or below
    0 degC, over water above, with the unit's order of operations (the unit's boundary is
    0 degC, PsychroLib's the triple point).

    Parameters:
        temp_c: dry-bulb temperature, degC.

    Returns:
        The saturation pressure, kPa.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, equations 5 and 6 (Hyland-Wexler);
        the unit's psychrometrics, held to it by tests/python/unit/test_rule.py.
    """
    t = temp_c + _CELSIUS_ZERO
    if t <= _CELSIUS_ZERO:
        c1, c2, c3, c4, c5, c6, c7 = _ICE
        x = (
            c1 / t
            + c2
            + c3 * t
            + c4 * math.pow(t, 2)
            + c5 * math.pow(t, 3)
            + c6 * math.pow(t, 4)
            + c7 * math.log(t)
        )
    else:
        c8, c9, c10, c11, c12, c13 = _WATER
        x = c8 / t + c9 + c10 * t + c11 * math.pow(t, 2) + c12 * math.pow(t, 3) + c13 * math.log(t)
    return math.exp(x) / 1000.0


def humidity_ratio(temp_c: float, rel_hum_pct: float) -> float:
    """The humidity ratio the unit takes for air of this temperature and relative humidity, to
    the bit: as it converts its outdoor and return air inputs, at STANDARD_PRESSURE_KPA and
    with the unit's MOLAR_MASS_RATIO.

    Parameters:
        temp_c: dry-bulb temperature, degC.
        rel_hum_pct: relative humidity, percent.

    Returns:
        The humidity ratio, kg/kg of dry air.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1: the humidity ratio from the vapour
        pressure, p_w = phi * p_ws.
    """
    phi = rel_hum_pct / 100
    p_ws = saturation_pressure_kpa(temp_c)
    return MOLAR_MASS_RATIO * phi * p_ws / (STANDARD_PRESSURE_KPA - phi * p_ws)


# --- Console texts ------------------------------------------------------------------------------
# Byte for byte as the unit writes them, its spellings included.
OPEN_FAILED = "tried to open and failed"
LINE_TOO_LONG = "error line longer than 1999 characters skipped in config file \n"
READ_ERROR = "error reading config file, rows after this point lost \n"
BEYOND_SIZE_LIMIT = "error config file larger than 1 MiB, rows after this point ignored \n"
NO_SYSTEM_PARAMETERS = "error no SystemPerformanceParameters read from config file \n"
NO_B_COEFFICIENT_CURVE = "error in call to request B coefficient curve\n"
NO_ENVIRONMENTAL_CONSTRAINT = "error in call to request environmental constraint\n"
NO_OPERATIONAL_CONSTRAINTS = "error no operational contraints read from config file \n"
X_ROW_WITHOUT_Y_ROW = "error operational constraint X row without Y row in config file \n"
INCONSISTENT_SOLUTION_SPACE = "Error in CModeSolutionSpace for mose "
NO_COOLING = "Model was not able to provide cooling."
LIMITS_EXCEEDED = "Environmental conditions exceeded model limits./n"
TESSELLATION_FAILED = (
    "An exception occurred in Tessellate. Exception Nr. "  # then the number and a line feed
)
INCOMPLETE = "unit model incomplete: "  # a start-up cut short

# How long the unit holds the calling thread after a text (s).
OPEN_FAILED_WAIT_S = 40
QUERY_FAILED_WAIT_S = 100

# Text the unit writes before each of its pauses, and how long it then holds the thread.
PAUSE_TEXTS = (
    (OPEN_FAILED, OPEN_FAILED_WAIT_S),
    (NO_SYSTEM_PARAMETERS, QUERY_FAILED_WAIT_S),
    (NO_B_COEFFICIENT_CURVE, QUERY_FAILED_WAIT_S),
    (NO_ENVIRONMENTAL_CONSTRAINT, QUERY_FAILED_WAIT_S),
    (NO_OPERATIONAL_CONSTRAINTS, QUERY_FAILED_WAIT_S),
    (X_ROW_WITHOUT_Y_ROW, QUERY_FAILED_WAIT_S),
)
# The kind of fault each of those texts reports: the unit pauses for the first fault of each kind
# in a unit model (one instantiation) and writes the later ones without a pause.
PAUSE_KINDS = {
    OPEN_FAILED: "open",
    NO_SYSTEM_PARAMETERS: "system parameters",
    NO_B_COEFFICIENT_CURVE: "curve rows",
    NO_ENVIRONMENTAL_CONSTRAINT: "limit rows",
    NO_OPERATIONAL_CONSTRAINTS: "operating regions",
    X_ROW_WITHOUT_Y_ROW: "operating regions",
}
# The texts that mean the unit reported an error: every pause, rows of its file lost or ignored, a
# region it refused (it builds no mode from there on), a start-up cut short, an inconsistent grid.
ERROR_TEXTS = tuple(text for text, _ in PAUSE_TEXTS) + (
    READ_ERROR,
    BEYOND_SIZE_LIMIT,
    TESSELLATION_FAILED,
    INCOMPLETE,
    INCONSISTENT_SOLUTION_SPACE,
)
