"""The unit's performance-curve polynomial: 28 coefficients over the products x_i * x_j of the
seven curve variables, 0 <= i <= j <= 6, numbered row by row (i ascending, j ascending from i).

The curve variables are, in order: x0 = 1, x1 outdoor dry-bulb temperature (degC), x2 outdoor
humidity ratio (kg/kg), x3 return dry-bulb temperature (degC), x4 return humidity ratio (kg/kg),
x5 supply flow fraction X, x6 outdoor-air fraction Y.
"""

from typing import List, Sequence

import numpy as np
from numpy.typing import ArrayLike

NUMBER_OF_VARIABLES = 7
# (i, j) of coefficient k, in the unit's numbering.
TERM_PAIRS = tuple(
    (i, j) for i in range(NUMBER_OF_VARIABLES) for j in range(i, NUMBER_OF_VARIABLES)
)
NUMBER_OF_COEFFICIENTS = len(TERM_PAIRS)  # 28
TERM_INDEX = {pair: k for k, pair in enumerate(TERM_PAIRS)}

# Names of the six non-constant variables, in curve order (x1 .. x6).
VARIABLE_NAMES = (
    "outdoor_temp",
    "outdoor_w",
    "return_temp",
    "return_w",
    "flow_fraction",
    "outdoor_air_fraction",
)

# Curve outputs, in the unit's output numbering.
OUTPUT_NAMES = ("supply_temp", "supply_rh", "power_w")


def with_constant(variables: Sequence[ArrayLike]) -> List[np.ndarray]:
    """The curve variables x0 ... x6: the six variables under a row of ones.

    Parameters:
        variables: six equal-length sequences or arrays, in curve order (VARIABLE_NAMES: outdoor
            dry-bulb degC, outdoor humidity ratio kg/kg, return dry-bulb degC, return humidity
            ratio kg/kg, flow fraction X -, outdoor-air fraction Y -).

    Returns:
        A list of seven float64 arrays, x0 = 1 first.

    Raises:
        ValueError: not six variables.
    """
    columns = [np.asarray(v, dtype=np.float64) for v in variables]
    if len(columns) != NUMBER_OF_VARIABLES - 1:
        raise ValueError(
            "expected %d curve variables, got %d" % (NUMBER_OF_VARIABLES - 1, len(columns))
        )
    return [np.ones_like(columns[0])] + columns


def evaluate(coefficients: Sequence[float], variables: Sequence[ArrayLike]) -> np.ndarray:
    """Evaluates a curve on arrays of the six variables exactly as the unit does: each term is
    (x_i * x_j) * B[k], and the sum starts at term 0 with every next term added in front
    (term + sum). Element-wise IEEE operations, so every element gets the unit's value to the
    bit.

    Parameters:
        coefficients: the curve's 28 coefficients B[0] ... B[27], in the unit's term order
            (TERM_PAIRS); their units are the output's over those of the term's variables.
        variables: the six curve variables, as with_constant takes them.

    Returns:
        The curve's output at every element: supply dry-bulb degC, supply relative humidity
        percent or electrical power W, as the curve is (OUTPUT_NAMES).

    Raises:
        ValueError: not 28 coefficients, or not six variables.

    References:
        docs/configuration.md, the PERFRM_CRV rows and their term order.
    """
    b = [float(c) for c in coefficients]
    if len(b) != NUMBER_OF_COEFFICIENTS:
        raise ValueError("a curve has %d coefficients, got %d" % (NUMBER_OF_COEFFICIENTS, len(b)))
    x = with_constant(variables)
    total = None
    for k, (i, j) in enumerate(TERM_PAIRS):
        term = (x[i] * x[j]) * b[k]
        total = term if total is None else term + total
    return total
