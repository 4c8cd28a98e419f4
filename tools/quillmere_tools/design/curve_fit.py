"""Least-squares fit of the unit's 28 curve coefficients to samples of a performance table.

The fit is made bit-for-bit reproducible on any machine: every sum is an exactly rounded
math.fsum of element-wise products (no BLAS, whose blocking depends on the processor), and the
small normal system is solved in plain Python. To keep that system well conditioned the fit is
made in centred and scaled variables z_i = (x_i - c_i) / s_i and the result is then expanded
back into the unit's raw products x_i * x_j.
"""

import math
from dataclasses import dataclass, field

import numpy as np

from quillmere_tools.unit import polynomial

# A pivot of the normal system smaller than this fraction of the largest diagonal entry means
# its term is not determined by the samples (for instance a variable that never changes); that
# term's coefficient is set to zero and reported.
_PIVOT_TOLERANCE = 1e-12
# Constraints allowed when a lower bound is enforced (one is added per re-fit), and how far
# above the bound a constrained point is held, as a fraction of the samples' spread.
_MAX_BOUND_REFITS = 27
_BOUND_MARGIN = 1e-3


@dataclass
class Bound:
    """A limit the fitted curve must respect on check points: values[k] is the limit at point k
    of variables (six arrays); upper says whether the curve must stay at or below it (else at or
    above). A violated point is held margin inside the limit."""

    variables: list
    values: np.ndarray
    upper: bool = False
    margin: float = 0.0

    def violation(self, fitted):
        return (fitted - self.values) if self.upper else (self.values - fitted)


@dataclass
class FitResult:
    coefficients: list  # the 28 raw coefficients B[0..27]
    rms_error: float  # over the samples, in the output's unit
    max_error: float  # largest absolute residual over the samples
    undetermined_terms: list = field(default_factory=list)  # term numbers forced to zero
    bound_refits: int = 0  # re-fits needed to respect the bounds
    minimum_on_checks: float = math.nan  # smallest fitted value on the check points, if any


def _dot(u, v):
    return math.fsum((u * v).tolist())


def _scaling(column):
    low = min(column.tolist())
    high = max(column.tolist())
    centre = 0.5 * (low + high)
    half_range = 0.5 * (high - low)
    return centre, (half_range if half_range > 0.0 else 1.0)


def _scaled_products(variables, scales):
    z = [np.ones_like(np.asarray(variables[0], dtype=np.float64))]
    for column, (centre, scale) in zip(variables, scales):
        z.append((np.asarray(column, dtype=np.float64) - centre) / scale)
    return [z[i] * z[j] for (i, j) in polynomial.TERM_PAIRS]


def _normal_system(columns, targets, weights=None):
    if weights is not None:
        root = np.sqrt(weights)
        columns = [c * root for c in columns]
        targets = targets * root
    n = len(columns)
    gram = [[0.0] * n for _ in range(n)]
    for a in range(n):
        for b in range(a, n):
            gram[a][b] = gram[b][a] = _dot(columns[a], columns[b])
    rhs = [_dot(columns[a], targets) for a in range(n)]
    return gram, rhs


def _determined_terms(gram):
    """Terms whose columns the samples determine: a pivoted Cholesky pass that skips every
    term whose remaining pivot is negligible against the largest diagonal entry."""
    n = len(gram)
    largest = max(gram[a][a] for a in range(n))
    lower = [[0.0] * n for _ in range(n)]
    kept = []
    for a in range(n):
        pivot = gram[a][a] - math.fsum(lower[a][p] * lower[a][p] for p in kept)
        if largest <= 0.0 or pivot <= _PIVOT_TOLERANCE * largest:
            continue
        root = math.sqrt(pivot)
        lower[a][a] = root
        for b in range(a + 1, n):
            lower[b][a] = (gram[b][a] - math.fsum(lower[b][p] * lower[a][p] for p in kept)) / root
        kept.append(a)
    return kept


def _gauss_solve(matrix, vector):
    """Gaussian elimination with partial pivoting on copies; None when singular."""
    n = len(vector)
    m = [row[:] + [vector[r]] for r, row in enumerate(matrix)]
    for col in range(n):
        pivot_row = max(range(col, n), key=lambda r: abs(m[r][col]))
        if m[pivot_row][col] == 0.0:
            return None
        m[col], m[pivot_row] = m[pivot_row], m[col]
        for r in range(col + 1, n):
            factor = m[r][col] / m[col][col]
            if factor != 0.0:
                m[r] = [vr - factor * vc for vr, vc in zip(m[r], m[col])]
    x = [0.0] * n
    for r in reversed(range(n)):
        x[r] = (m[r][n] - math.fsum(m[r][c] * x[c] for c in range(r + 1, n))) / m[r][r]
    return x


def _solve(gram, rhs, kept, equalities=()):
    """Least squares over the kept terms, subject to equality rows (row over all terms, value),
    by the KKT system, with one step of iterative refinement. None when singular."""
    k = len(kept)
    size = k + len(equalities)
    matrix = [[0.0] * size for _ in range(size)]
    vector = [0.0] * size
    for r, a in enumerate(kept):
        for c, b in enumerate(kept):
            matrix[r][c] = gram[a][b]
        vector[r] = rhs[a]
    for e, (row, value) in enumerate(equalities):
        for c, b in enumerate(kept):
            matrix[k + e][c] = matrix[c][k + e] = row[b]
        vector[k + e] = value
    solution = _gauss_solve(matrix, vector)
    if solution is None:
        return None
    residual = [
        vector[r] - math.fsum(matrix[r][c] * solution[c] for c in range(size)) for r in range(size)
    ]
    correction = _gauss_solve(matrix, residual)
    solution = [s + c for s, c in zip(solution, correction)]
    full = [0.0] * len(gram)
    for r, a in enumerate(kept):
        full[a] = solution[r]
    return full


def _expand_to_raw(scaled_coefficients, scales):
    """Rewrites sum a_k z_i z_j with z_i = beta_i + alpha_i x_i (z_0 = x_0 = 1) as sum B_k x_i x_j."""
    linear = [((1.0, 0), None)]  # z_0 = 1 * x_0
    for index, (centre, scale) in enumerate(scales, start=1):
        linear.append(((-centre / scale, 0), (1.0 / scale, index)))
    contributions = [[] for _ in range(polynomial.NUMBER_OF_COEFFICIENTS)]
    for k, (i, j) in enumerate(polynomial.TERM_PAIRS):
        a = scaled_coefficients[k]
        if a == 0.0:
            continue
        for left in linear[i]:
            if left is None:
                continue
            for right in linear[j]:
                if right is None:
                    continue
                p, q = sorted((left[1], right[1]))
                contributions[polynomial.TERM_INDEX[(p, q)]].append(a * left[0] * right[0])
    return [math.fsum(c) for c in contributions]


def fit_curve(
    variables,
    targets,
    lower_bound=None,
    check_variables=None,
    exact_points=(),
    weights=None,
    bounds=(),
):
    """Fits the 28 coefficients of one curve output to samples.

    variables: the six curve variables x1..x6 (sequence of equal-length arrays);
    targets: the output at each sample.
    lower_bound: if given, the fitted curve must not fall below it on the check points
        (check_variables, six arrays; the samples themselves when omitted). Where it does, those
        points are held just above the bound one by one (worst first) and the fit is made again
        under these constraints, until the curve respects the bound.
    exact_points: (six variables, value) pairs the curve must pass through, for instance the
        rated point from which the unit sizes its design flow.
    weights: if given, one non-negative weight per sample (weighted least squares); the
        reported errors stay unweighted.
    bounds: further Bound limits, enforced the same way as the lower bound, worst violation
        first across all of them.
    """
    variables = [np.asarray(v, dtype=np.float64) for v in variables]
    targets = np.asarray(targets, dtype=np.float64)
    if len(variables) != polynomial.NUMBER_OF_VARIABLES - 1:
        raise ValueError("expected six curve variables")
    if any(v.shape != targets.shape for v in variables) or targets.ndim != 1 or targets.size == 0:
        raise ValueError("variables and targets must be non-empty arrays of one length")
    if not all(np.all(np.isfinite(v)) for v in variables) or not np.all(np.isfinite(targets)):
        raise ValueError("samples must be finite numbers")
    if weights is not None:
        weights = np.asarray(weights, dtype=np.float64)
        if (
            weights.shape != targets.shape
            or not np.all(weights >= 0.0)
            or not np.any(weights > 0.0)
        ):
            raise ValueError("weights must be one non-negative number per sample, not all zero")

    scales = [_scaling(v) for v in variables]
    sample_columns = _scaled_products(variables, scales)

    if lower_bound is not None and check_variables is None:
        check_variables = variables
    if check_variables is not None:
        check_variables = [np.asarray(v, dtype=np.float64) for v in check_variables]

    gram, rhs = _normal_system(sample_columns, targets, weights)
    kept = _determined_terms(gram)
    dropped = [a for a in range(len(gram)) if a not in kept]
    equalities = []
    for point, value in exact_points:
        columns = _scaled_products([np.array([float(v)]) for v in point], scales)
        equalities.append(([float(c[0]) for c in columns], float(value)))
    scaled = _solve(gram, rhs, kept, equalities)
    if scaled is None:
        raise ValueError("the exact points cannot all be met by one curve")
    raw = _expand_to_raw(scaled, scales)

    limits = list(bounds)
    if lower_bound is not None:
        spread = max(targets.tolist()) - min(targets.tolist())
        limits.insert(
            0,
            Bound(
                check_variables,
                np.full(check_variables[0].shape, float(lower_bound)),
                upper=False,
                margin=_BOUND_MARGIN * (spread if spread > 0.0 else 1.0),
            ),
        )
    refits = 0
    if limits:
        # Active set: while the curve breaks a limit somewhere on the check points, the worst
        # such point is held a little inside the limit and the fit is made again under all
        # constraints gathered so far.
        limit_columns = [
            _scaled_products([np.asarray(v, dtype=np.float64) for v in b.variables], scales)
            for b in limits
        ]
        while refits < min(_MAX_BOUND_REFITS, len(kept) - 1):
            worst_limit, worst_point, worst_violation = None, 0, 0.0
            for index, limit in enumerate(limits):
                violation = limit.violation(polynomial.evaluate(raw, limit.variables))
                point = int(np.argmax(violation))
                if violation[point] > worst_violation:
                    worst_limit, worst_point, worst_violation = (
                        index,
                        point,
                        float(violation[point]),
                    )
            if worst_limit is None:
                break
            limit = limits[worst_limit]
            aim = float(limit.values[worst_point]) + (
                -limit.margin if limit.upper else limit.margin
            )
            equalities.append(([float(c[worst_point]) for c in limit_columns[worst_limit]], aim))
            constrained = _solve(gram, rhs, kept, equalities)
            if constrained is None:
                break
            scaled = constrained
            raw = _expand_to_raw(scaled, scales)
            refits += 1

    residual = polynomial.evaluate(raw, variables) - targets
    squares = (residual * residual).tolist()
    result = FitResult(
        coefficients=raw,
        rms_error=math.sqrt(math.fsum(squares) / len(squares)),
        max_error=max(abs(r) for r in residual.tolist()),
        undetermined_terms=dropped,
        bound_refits=refits,
    )
    if check_variables is not None:
        result.minimum_on_checks = min(polynomial.evaluate(raw, check_variables).tolist())
    return result
