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

from . import polynomial

# A pivot of the normal system smaller than this fraction of the largest diagonal entry means
# its term is not determined by the samples (for instance a variable that never changes); that
# term's coefficient is set to zero and reported.
_PIVOT_TOLERANCE = 1e-12
# Re-fits allowed when a lower bound is enforced; each one adds the violating check points
# with four times the previous weight.
_MAX_BOUND_REFITS = 12


@dataclass
class FitResult:
    coefficients: list          # the 28 raw coefficients B[0..27]
    rms_error: float            # over the samples, in the output's unit
    max_error: float            # largest absolute residual over the samples
    undetermined_terms: list = field(default_factory=list)  # term numbers forced to zero
    bound_refits: int = 0       # re-fits needed to respect the lower bound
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


def _solve_normal_system(columns, targets, weights):
    """Weighted least squares by the normal equations, Cholesky with dropping of undetermined
    terms, followed by one step of iterative refinement. Returns (solution, dropped terms)."""
    n = len(columns)
    weighted = [c * weights for c in columns]
    gram = [[0.0] * n for _ in range(n)]
    for a in range(n):
        for b in range(a, n):
            gram[a][b] = gram[b][a] = _dot(weighted[a], columns[b])
    rhs = [_dot(weighted[a], targets) for a in range(n)]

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
    dropped = [a for a in range(n) if a not in kept]

    def solve(vector):
        y = {}
        for a in kept:
            y[a] = (vector[a] - math.fsum(lower[a][p] * y[p] for p in kept if p < a)) / lower[a][a]
        x = {}
        for a in reversed(kept):
            x[a] = (y[a] - math.fsum(lower[p][a] * x[p] for p in kept if p > a)) / lower[a][a]
        return [x.get(a, 0.0) for a in range(n)]

    solution = solve(rhs)
    # One refinement step: the residual of the normal system, formed exactly, corrects the
    # solution for the rounding of the factorisation.
    correction_rhs = [rhs[a] - math.fsum(gram[a][b] * solution[b] for b in range(n)) for a in range(n)]
    correction = solve(correction_rhs)
    solution = [s + c if a in kept else 0.0 for a, (s, c) in enumerate(zip(solution, correction))]
    return solution, dropped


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


def fit_curve(variables, targets, lower_bound=None, check_variables=None, check_targets=None):
    """Fits the 28 coefficients of one curve output to samples.

    variables: the six curve variables x1..x6 (sequence of equal-length arrays);
    targets: the output at each sample.
    lower_bound: if given, the fitted curve must not fall below it on the check points
        (check_variables, six arrays; the samples themselves when omitted). Where it does, those
        points are added to the fit with growing weight, aiming at check_targets (the true
        output there, when known) or at the bound, until the curve respects the bound.
    """
    variables = [np.asarray(v, dtype=np.float64) for v in variables]
    targets = np.asarray(targets, dtype=np.float64)
    if len(variables) != polynomial.NUMBER_OF_VARIABLES - 1:
        raise ValueError("expected six curve variables")
    if any(v.shape != targets.shape for v in variables) or targets.ndim != 1 or targets.size == 0:
        raise ValueError("variables and targets must be non-empty arrays of one length")
    if not all(np.all(np.isfinite(v)) for v in variables) or not np.all(np.isfinite(targets)):
        raise ValueError("samples must be finite numbers")

    scales = [_scaling(v) for v in variables]
    sample_columns = _scaled_products(variables, scales)

    if lower_bound is not None and check_variables is None:
        check_variables, check_targets = variables, None
    if check_variables is not None:
        check_variables = [np.asarray(v, dtype=np.float64) for v in check_variables]
        check_targets = (np.full(check_variables[0].shape, float(lower_bound))
                         if check_targets is None else np.asarray(check_targets, dtype=np.float64))

    rows = np.zeros(0, dtype=np.int64)  # check points added to the fit so far
    weight = 1.0
    refits = 0
    while True:
        columns = [np.concatenate([c, cc[rows]]) for c, cc in
                   zip(sample_columns, _scaled_products([v[rows] for v in check_variables], scales))] \
            if rows.size else sample_columns
        fit_targets = np.concatenate([targets, check_targets[rows]]) if rows.size else targets
        weights = np.concatenate([np.ones_like(targets), np.full(rows.size, weight)]) \
            if rows.size else np.ones_like(targets)
        scaled, dropped = _solve_normal_system(columns, fit_targets, weights)
        raw = _expand_to_raw(scaled, scales)
        if lower_bound is None:
            break
        on_checks = polynomial.evaluate(raw, check_variables)
        violating = np.nonzero(on_checks < lower_bound)[0]
        if violating.size == 0 or refits == _MAX_BOUND_REFITS:
            break
        rows = np.union1d(rows, violating)
        weight = weight * 4.0 if refits else float(targets.size) / max(rows.size, 1)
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
