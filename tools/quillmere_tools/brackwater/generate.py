"""Generates the default unit, resources/BrackwaterConfig/Config.csv, and its fit report
FitErrors.md beside it.

Each mode's physical model (unit_models) is sampled on a fixed grid of the states where the
unit can run: outdoor air inside the climate envelope (physically possible air only: dew point
at or below the dry-bulb), return air as a conditioned zone has it, and the mode's operating
region in X and Y. The 28 coefficients of each of its three curves are fitted by weighted least
squares (curve_fit), the weight highest for return air near the usual 24 degC set point and
where a point can be chosen at all. On a denser check grid of the same states the fit is then
held, point by point, worst first, to what the physics guarantees: supply relative humidity at
most 100 %, power at least the mode's own fans and pump, a cooling mode's supply no warmer than
its inlet air where the physics cools it; the power also never below zero over the wider box of
inputs a master may feed, however implausible. Everything is deterministic: fixed grids, no
random numbers, exactly rounded sums and repr-exact numbers, so a rerun reproduces both files
byte for byte.

    python -m quillmere_tools.brackwater.generate [--out DIR]
"""

import argparse
import dataclasses
import itertools
import math
import os
import sys
from dataclasses import dataclass

import numpy as np

from quillmere_tools import checkout
from quillmere_tools import cli_options
from quillmere_tools.unit import config_csv
from quillmere_tools.unit import rule
from quillmere_tools.design import curve_fit
from quillmere_tools.unit import polynomial
from quillmere_tools.brackwater import rating
from quillmere_tools.brackwater import limits as brackwater_limits
from quillmere_tools.brackwater import physics

DEFAULT_OUT = checkout.DEFAULT_UNIT_DIR


def _linspace(low, high, count):
    return [low + (high - low) * i / (count - 1) for i in range(count)]


@dataclass(frozen=True)
class Grid:
    outdoor_temps: tuple
    dew_points: tuple
    return_temps: tuple
    return_rhs: tuple
    x_count: int
    y_count: int


FIT_GRID = Grid(
    tuple(_linspace(*physics.CLIMATE_OUTDOOR_TEMP, 9)),
    tuple(_linspace(*physics.CLIMATE_OUTDOOR_DEW_POINT, 8)),
    (21.0, 24.0, 27.0),
    tuple(_linspace(*physics.CLIMATE_RETURN_RH, 3)),
    7,
    7,
)
# Check and report grid: offset from the fitting grid in every direction.
CHECK_GRID = Grid(
    tuple(_linspace(11.0, 45.0, 10)),
    tuple(_linspace(-3.5, 25.5, 9)),
    (22.5, 25.5, 28.5),
    (37.0, 58.0),
    6,
    7,
)
# The fans' draw bends with the flow more than a quadratic can: a grid fine in X and Y, coarse
# in the air states, on which the power is also held above the fans and pump.
FAN_CHECK_GRID = Grid((12.0, 28.0, 44.0), (-3.0, 10.0, 22.0), (22.5, 28.5), (37.0, 58.0), 33, 11)
# Mode 3 is mode 2's coil behind mode 1's exchanger, within mode 2's region: it is fitted as
# mode 2 plus its difference from mode 2, so that near their crossover the curves choose
# between the two as the physics does.
FITTED_AS_DIFFERENCE_FROM = {3: 2}
# Modes whose power is their fans and pump only, and the X-Y grid their power is fitted on.
FANS_ONLY_MODES = (0, 1)
FANS_ONLY_GRID = (17, 11)
# The wider box of inputs on which the power must not fall below zero.
BOX_GRID = dict(
    outdoor_temp=(10.0, 46.0, 13),
    outdoor_rh=(5.0, 95.0, 13),
    return_temp=(20.0, 30.0, 5),
    return_rh=(20.0, 70.0, 5),
    x=8,
    y=11,
)

RETURN_WEIGHT_CENTRE = 24.0
RETURN_WEIGHT_WIDTH = 2.0  # K, standard deviation of the Gaussian weight
RETURN_RH_WEIGHT_CENTRE = 50.0  # % RH
RETURN_RH_WEIGHT_WIDTH = 10.0
UNUSABLE_WEIGHT = 0.25
RH_LIMIT = 100.0
RH_MARGIN = 0.5  # % RH inside the limit where a check point is held
# Stated tolerance of the fitted supply RH above 100 % between check points.
RH_TOLERANCE = 1.0
# Stated tolerance of a cooling mode's fitted supply above its inlet air where the physics cools
# it by less than this (K); where it cools by more, the fit is never warmer than the inlet.
SUPPLY_TOLERANCE = 0.2
# How far above the fans and pump a held power point is put, as a fraction of the spread of
# the mode's power: enough that one held point lifts its neighbours along the other variables.
POWER_MARGIN = 0.005

CLASSES = ("hot-dry", "hot-humid", "mild")


def climate_class(outdoor_temp, dew_point):
    """The climate class of an outdoor state: mild below 27 degC; above, hot-humid from a dew
    point of 16 degC, hot-dry below it."""
    if outdoor_temp < 27.0:
        return "mild"
    return "hot-humid" if dew_point >= 16.0 else "hot-dry"


def in_envelope(outdoor_temp, dew_point):
    if dew_point > outdoor_temp:
        return False
    w = physics.humidity_ratio_at_dew_point(dew_point)
    return physics.wet_bulb(outdoor_temp, w) <= physics.CLIMATE_OUTDOOR_WET_BULB_MAX


def outdoor_states(grid):
    """(dry-bulb, dew point, humidity ratio) of the grid's outdoor states inside the envelope."""
    return [
        (t, d, physics.humidity_ratio_at_dew_point(d))
        for t, d in itertools.product(grid.outdoor_temps, grid.dew_points)
        if in_envelope(t, d)
    ]


@dataclass
class Samples:
    variables: list  # six arrays
    classes: np.ndarray  # climate class name of each sample


def envelope_samples(envelope, grid):
    xs = _linspace(min(envelope.corners_x), max(envelope.corners_x), grid.x_count)
    ys = _linspace(min(envelope.corners_y), max(envelope.corners_y), grid.y_count)
    region = [
        (x, y)
        for x, y in itertools.product(xs, ys)
        if physics.inside_region(envelope.corners_x, envelope.corners_y, x, y)
    ]
    rows, classes = [], []
    for (to, dew, wo), tr, rhr in itertools.product(
        outdoor_states(grid), grid.return_temps, grid.return_rhs
    ):
        wr = physics.humidity_ratio(tr, rhr)
        for x, y in region:
            rows.append((to, wo, tr, wr, x, y))
            classes.append(climate_class(to, dew))
    return Samples([np.array(c, dtype=np.float64) for c in zip(*rows)], np.array(classes))


def box_samples(envelope):
    states = []
    for to, rho, tr, rhr in itertools.product(
        *(
            _linspace(*BOX_GRID[k])
            for k in ("outdoor_temp", "outdoor_rh", "return_temp", "return_rh")
        )
    ):
        states.append((to, physics.humidity_ratio(to, rho), tr, physics.humidity_ratio(tr, rhr)))
    xs = _linspace(min(envelope.corners_x), max(envelope.corners_x), BOX_GRID["x"])
    ys = _linspace(min(envelope.corners_y), max(envelope.corners_y), BOX_GRID["y"])
    rows = [s + (x, y) for s in states for x in xs for y in ys]
    return [np.array(c, dtype=np.float64) for c in zip(*rows)]


def sample_mode(mode, variables, parameters=physics.BRACKWATER):
    outputs = [
        physics.evaluate_mode(mode, *point, p=parameters)
        for point in zip(*(v.tolist() for v in variables))
    ]
    return [np.array(column, dtype=np.float64) for column in zip(*outputs)]


def fixed_draw(mode, variables, parameters=physics.BRACKWATER):
    return np.array(
        [
            physics.mode_fixed_draw(mode, x, y, parameters)
            for x, y in zip(variables[4].tolist(), variables[5].tolist())
        ],
        dtype=np.float64,
    )


def inlet_temp(variables):
    """The untreated mixed air: what a cooling mode takes in."""
    return variables[5] * variables[0] + (1.0 - variables[5]) * variables[2]


def sample_weights(variables, supply):
    """Weights of the fitting samples: highest for return air near the usual set point, and
    full only where the point can be chosen at all, its physical supply warmer than the
    unit's 8 degC floor and cooler than the return air; elsewhere the curve needs only to keep
    the point unchosen."""
    return_rh = np.array(
        [
            physics.relative_humidity_percent(t, w)
            for t, w in zip(variables[2].tolist(), variables[3].tolist())
        ]
    )
    near_set_point = np.exp(
        -0.5 * ((variables[2] - RETURN_WEIGHT_CENTRE) / RETURN_WEIGHT_WIDTH) ** 2
        - 0.5 * ((return_rh - RETURN_RH_WEIGHT_CENTRE) / RETURN_RH_WEIGHT_WIDTH) ** 2
    )
    usable = (supply > rule.MIN_SUPPLY_AIR_TEMP_C) & (supply < variables[2])
    return near_set_point * np.where(usable, 1.0, UNUSABLE_WEIGHT)


@dataclass
class ModeFit:
    fits: list  # FitResult per output
    checks: Samples
    physics: list  # physical outputs on the check grid
    fitted: list  # fitted outputs on the check grid
    draw: np.ndarray  # fans and pump on the check grid, W
    cools: np.ndarray  # check points where the physics supplies air cooler than its inlet


def fit_fans_only_power(mode, envelope, parameters=physics.BRACKWATER):
    """The power of a mode that runs only fans and a pump depends on X and Y alone; fitted on an
    X-Y grid at one air state, every term of the air states is undetermined there and so is
    zero, and the curve is held above the draw on a grid twice as fine."""

    def grid(count_x, count_y):
        xs = _linspace(min(envelope.corners_x), max(envelope.corners_x), count_x)
        ys = _linspace(min(envelope.corners_y), max(envelope.corners_y), count_y)
        points = [(x, y) for x in xs for y in ys]
        air = [
            np.full(len(points), value)
            for value in (
                rule.RATED_RETURN_TEMP_C,
                rule.RATED_RETURN_W,
                rule.RATED_RETURN_TEMP_C,
                rule.RATED_RETURN_W,
            )
        ]
        return air + [np.array([p[0] for p in points]), np.array([p[1] for p in points])]

    samples = grid(FANS_ONLY_GRID[0], FANS_ONLY_GRID[1])
    checks = grid(2 * FANS_ONLY_GRID[0] - 1, 2 * FANS_ONLY_GRID[1] - 1)
    targets = fixed_draw(mode, samples, parameters)
    spread = max(targets.tolist()) - min(targets.tolist())
    return curve_fit.fit_curve(
        samples,
        targets,
        bounds=[
            curve_fit.Bound(
                checks,
                fixed_draw(mode, checks, parameters),
                upper=False,
                margin=POWER_MARGIN * spread,
            )
        ],
    )


def fit_mode(mode, parameters=physics.BRACKWATER, base=None):
    """Fits one mode. With a base (the number and the fit of a mode whose region covers this
    one's), the mode is fitted as the base's curves plus its difference from the base: the two
    fits then rank the modes as their physics does, to the accuracy of the difference alone,
    which is what decides between them."""
    envelope = physics.ENVELOPES[mode]
    samples = envelope_samples(envelope, FIT_GRID)
    targets = sample_mode(mode, samples.variables, parameters)
    weights = sample_weights(samples.variables, targets[0])
    checks = envelope_samples(envelope, CHECK_GRID)
    physical = sample_mode(mode, checks.variables, parameters)
    draw = fixed_draw(mode, checks.variables, parameters)
    inlet = inlet_temp(checks.variables)
    cools = physical[0] < inlet
    fits, base_targets = [], None
    for output in range(3):
        bounds, exact = [], []
        if output == 0:
            if mode != 0 and np.any(cools):
                cooled = [v[cools] for v in checks.variables]
                bounds.append(curve_fit.Bound(cooled, inlet[cools], upper=True))
            if mode == 2:
                # The unit sizes its design flow from this curve at the rated point: hold it
                # to the physical model there.
                exact = [(rule.RATED_POINT, physics.rated_supply_temp(parameters))]
        elif output == 1:
            bounds.append(
                curve_fit.Bound(
                    checks.variables, np.full(draw.shape, RH_LIMIT), upper=True, margin=RH_MARGIN
                )
            )
        elif mode in FANS_ONLY_MODES:
            fits.append(fit_fans_only_power(mode, envelope, parameters))
            continue
        else:
            box = box_samples(envelope)
            fans = envelope_samples(envelope, FAN_CHECK_GRID).variables
            spread = max(targets[2].tolist()) - min(targets[2].tolist())
            held = [np.concatenate((a, b)) for a, b in zip(checks.variables, fans)]
            bounds.append(
                curve_fit.Bound(
                    held,
                    np.concatenate((draw, fixed_draw(mode, fans, parameters))),
                    upper=False,
                    margin=POWER_MARGIN * spread,
                )
            )
            bounds.append(
                curve_fit.Bound(
                    box, np.zeros(box[0].shape), upper=False, margin=POWER_MARGIN * spread
                )
            )
        if base is None:
            fits.append(
                curve_fit.fit_curve(
                    samples.variables,
                    targets[output],
                    exact_points=exact,
                    weights=weights,
                    bounds=bounds,
                )
            )
            continue
        base_mode, base_fit = base
        if base_targets is None:
            base_targets = sample_mode(base_mode, samples.variables, parameters)
        base_curve = base_fit.fits[output].coefficients
        shifted = [
            curve_fit.Bound(
                b.variables,
                b.values - polynomial.evaluate(base_curve, b.variables),
                upper=b.upper,
                margin=b.margin,
            )
            for b in bounds
        ]
        difference = curve_fit.fit_curve(
            samples.variables,
            targets[output] - base_targets[output],
            weights=weights,
            bounds=shifted,
        )
        fits.append(
            dataclasses.replace(
                difference,
                coefficients=[a + b for a, b in zip(base_curve, difference.coefficients)],
            )
        )
    fitted = [polynomial.evaluate(f.coefficients, checks.variables) for f in fits]
    return ModeFit(fits, checks, physical, fitted, draw, cools)


def fit_unit(parameters=physics.BRACKWATER):
    """Fits every mode. Returns (curves[mode][output], mode fits)."""
    mode_fits = []
    for mode in range(len(physics.ENVELOPES)):
        base_mode = FITTED_AS_DIFFERENCE_FROM.get(mode)
        base = None if base_mode is None else (base_mode, mode_fits[base_mode])
        mode_fits.append(fit_mode(mode, parameters, base))
    return [[f.coefficients for f in m.fits] for m in mode_fits], mode_fits


def system_inputs(curves, parameters=physics.BRACKWATER):
    """SYSTEM_INPUTS: design supply air flow (kg/s), rated sensible capacity (kW) and rated
    electrical power (kW), both of mode 2's curves at the rated conditions and full flow; the
    capacity as the unit counts it, flow * 1.0 * (return - supply)."""
    rated = [np.array([v]) for v in rule.RATED_POINT]
    supply = float(polynomial.evaluate(curves[2][0], rated)[0])
    power = float(polynomial.evaluate(curves[2][2], rated)[0]) / 1000.0
    flow = parameters.design_supply_flow
    return [flow, rule.AIR_SPECIFIC_HEAT * flow * (rule.RATED_RETURN_TEMP_C - supply), power]


def _percentile_95(values):
    """95th percentile of absolute values, by the nearest-rank rule (no interpolation)."""
    ordered = sorted(abs(v) for v in values)
    return ordered[max(0, math.ceil(0.95 * len(ordered)) - 1)]


def _rms(values):
    return math.sqrt(math.fsum(v * v for v in values) / len(values))


def class_errors(mode_fit, output):
    """{class: (samples, RMS, 95th percentile)} of fitted minus physical on the check grid."""
    error = mode_fit.fitted[output] - mode_fit.physics[output]
    out = {}
    for name in CLASSES:
        chosen = error[mode_fit.checks.classes == name].tolist()
        out[name] = (len(chosen), _rms(chosen), _percentile_95(chosen))
    return out


def rated_power(parameters=physics.BRACKWATER):
    """Mode 2's physical power at the rated conditions, W: the scale of its power errors."""
    return physics.evaluate_mode(2, *rule.RATED_POINT, p=parameters)[2]


def limits_of(curves, parameters=physics.BRACKWATER):
    """Each mode's outdoor limits against the states its curves are trusted at, checked
    (limits.check_limits) on the check grid's return air and region."""
    grid = brackwater_limits.PointGrid(
        CHECK_GRID.return_temps, CHECK_GRID.return_rhs, CHECK_GRID.x_count, CHECK_GRID.y_count
    )
    report = [
        brackwater_limits.mode_limits(mode, curves[mode], grid, parameters)
        for mode in range(len(curves))
    ]
    brackwater_limits.check_limits(report)
    return report


def fit_report(mode_fits, parameters=physics.BRACKWATER, limits=None):
    units = ("K", "% RH", "W")
    lines = [
        "# Fit errors of the default unit",
        "",
        "Generated by `python -m quillmere_tools.brackwater.generate`; do not edit.",
        "Fitted curves minus the physical models on the check grid, a grid of the climate envelope",
        "offset from the fitting grid (outdoor %g-%g degC, dew point %g-%g degC and at most the dry-bulb,"
        % (
            CHECK_GRID.outdoor_temps[0],
            CHECK_GRID.outdoor_temps[-1],
            CHECK_GRID.dew_points[0],
            CHECK_GRID.dew_points[-1],
        ),
        "wet-bulb at most %g degC; return %s degC at %s %% RH; each mode's region in X and Y)."
        % (
            physics.CLIMATE_OUTDOOR_WET_BULB_MAX,
            "/".join("%g" % t for t in CHECK_GRID.return_temps),
            "/".join("%g" % r for r in CHECK_GRID.return_rhs),
        ),
        "Classes: mild below 27 degC outdoor; above it hot-humid from a 16 degC dew point, hot-dry below.",
        "95th percentile of the absolute error by nearest rank.",
        "",
        "| mode | name | output | class | samples | RMS error | 95th percentile | unit |",
        "|---|---|---|---|---|---|---|---|",
    ]
    for mode, mode_fit in enumerate(mode_fits):
        for output in range(3):
            for name, (count, rms, p95) in class_errors(mode_fit, output).items():
                lines.append(
                    "| %d | %s | %d %s | %s | %d | %.4g | %.4g | %s |"
                    % (
                        mode,
                        physics.MODE_NAMES[mode],
                        output,
                        polynomial.OUTPUT_NAMES[output],
                        name,
                        count,
                        rms,
                        p95,
                        units[output],
                    )
                )
    lines += [
        "",
        "Power errors against mode 2's physical power at the rated conditions, %.0f W:"
        % rated_power(parameters),
        "",
        "| mode | class | power RMS, % of rated | supply RMS, K |",
        "|---|---|---|---|",
    ]
    for mode in (2, 3):
        power = class_errors(mode_fits[mode], 2)
        supply = class_errors(mode_fits[mode], 0)
        for name in CLASSES:
            lines.append(
                "| %d | %s | %.2f | %.3f |"
                % (mode, name, 100.0 * power[name][1] / rated_power(parameters), supply[name][1])
            )
    lines += [
        "",
        "Checks on the check grid: highest fitted supply RH (the fit is held at or below %g %%;"
        % RH_LIMIT,
        "between check points it may exceed that by at most %g %% RH), least margin of the fitted power"
        % RH_TOLERANCE,
        "over the mode's own fans and pump, most the fitted supply lies above the inlet air where the",
        "physics cools it (between check points at most %g K where the physics cools by less than that),"
        % SUPPLY_TOLERANCE,
        "and how many check points the fit had to be held at per output.",
        "",
        "| mode | name | highest supply RH % | least power over fans and pump W | "
        "supply above inlet K | held points T/RH/P |",
        "|---|---|---|---|---|---|",
    ]
    for mode, mode_fit in enumerate(mode_fits):
        inlet = inlet_temp(mode_fit.checks.variables)
        above = (mode_fit.fitted[0] - inlet)[mode_fit.cools] if mode != 0 else np.array([])
        lines.append(
            "| %d | %s | %.2f | %.1f | %s | %s |"
            % (
                mode,
                physics.MODE_NAMES[mode],
                max(mode_fit.fitted[1].tolist()),
                min((mode_fit.fitted[2] - mode_fit.draw).tolist()),
                ("%.3f" % max(0.0, max(above.tolist()))) if above.size else "-",
                "/".join(str(f.bound_refits) for f in mode_fit.fits),
            )
        )
    if limits is not None:
        lines += ["", brackwater_limits.limit_report(limits)]
    lines += ["", rating_report(parameters)]
    return "\n".join(lines) + "\n"


def rating_report(parameters=physics.BRACKWATER):
    rated = rating.standard_rating(parameters)
    ieer, points = rating.ieer(parameters)
    lines = [
        "## Rated figures of mode 2 (AHRI 340/360)",
        "",
        "Standard rating point: 35 degC outdoor, 26.67/19.44 degC entering, full flow.",
        "",
        "| figure | unit | minimum, ASHRAE 90.1-2019 (240-760 kBtu/h) |",
        "|---|---|---|",
        "| gross total capacity | %.1f kW (%.1f tons) | |"
        % (rated.gross_total_kw, rated.gross_total_kw / physics.KW_PER_TON),
        "| gross sensible capacity | %.1f kW | |" % rated.gross_sensible_kw,
        "| net total capacity | %.1f kW (%.0f kBtu/h) | |"
        % (rated.net_total_kw, rated.net_total_kw / physics.W_PER_BTUH),
        "| net sensible capacity | %.1f kW | |"
        % (rated.gross_sensible_kw + rated.net_total_kw - rated.gross_total_kw),
        "| sensible heat ratio (gross) | %.3f | |"
        % (rated.gross_sensible_kw / rated.gross_total_kw),
        "| supply air per ton | %.0f cfm/ton | |"
        % rating.cfm_per_ton(parameters, rated.gross_total_kw),
        "| supply fan | %.2f kW, %.3f W/cfm | |"
        % (
            physics.supply_fan_power(parameters, 1.0),
            physics.supply_fan_power(parameters, 1.0)
            * 1000.0
            / (parameters.design_supply_flow / physics.STANDARD_AIR_DENSITY * physics.CFM_PER_M3S),
        ),
        "| net power | %.2f kW | |" % rated.power_kw,
        "| net EER | %.2f Btu/(W h) | %.1f |" % (rated.net_eer, rating.MINIMUM_EER),
        "| IEER | %.2f Btu/(W h) | %.1f |" % (ieer, rating.MINIMUM_IEER),
        "",
        "| IEER point | outdoor degC | flow fraction | compressor speed | net capacity kW | power kW | net EER |",
        "|---|---|---|---|---|---|---|",
    ]
    for point in points:
        lines.append(
            "| %.0f %% | %.2f | %.3f | %.3f | %.2f | %.2f | %.2f |"
            % (
                100.0 * point.load_fraction,
                point.outdoor_temp,
                point.flow_fraction,
                point.compressor_speed,
                point.net_total_kw,
                point.power_kw,
                point.net_eer,
            )
        )
    return "\n".join(lines)


def generate(out_dir):
    curves, mode_fits = fit_unit()
    limits_report = limits_of(curves)
    os.makedirs(out_dir, exist_ok=True)
    regions = [(e.corners_x, e.corners_y) for e in physics.ENVELOPES]
    limits = [(e.temp_low, e.temp_high, e.rh_low, e.rh_high) for e in physics.ENVELOPES]
    config_csv.write_config(
        os.path.join(out_dir, "Config.csv"),
        system_inputs(curves),
        physics.MODE_NAMES,
        curves,
        regions,
        limits,
    )
    with open(os.path.join(out_dir, "FitErrors.md"), "w", encoding="ascii", newline="\n") as stream:
        stream.write(fit_report(mode_fits, limits=limits_report))
    return curves, mode_fits


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Generate the default unit's Config.csv and FitErrors.md."
    )
    cli_options.add_version(parser)
    cli_options.add_out_folder(parser, DEFAULT_OUT, contents="Config.csv and FitErrors.md")
    args = parser.parse_args(argv)
    generate(args.out)
    print("wrote %s" % os.path.join(args.out, "Config.csv"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
