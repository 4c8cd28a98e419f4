"""Fits the unit's curves to a user's own performance table and prints PERFRM_CRV rows.

    python -m quillmere_tools.design.fit_command samples.csv [--mode K] [--name NAME]
                                                      [--allow-negative-power]

(or `quillmere-fit-curves`, installed by tools/setup_venv.sh.)

samples.csv has a header line naming its columns; one row per operating point:
    outdoor_temp          outdoor dry-bulb, degC
    outdoor_w             outdoor humidity ratio, kg/kg      (or outdoor_rh, percent)
    return_temp           return dry-bulb, degC
    return_w              return humidity ratio, kg/kg       (or return_rh, percent)
    flow_fraction         supply flow as a fraction of the design flow (X)
    outdoor_air_fraction  outdoor-air fraction of the supply air (Y)
    supply_temp           supply dry-bulb, degC               (curve output 0)
    supply_rh             supply relative humidity, percent   (curve output 1)
    power_w               electrical power, W                 (curve output 2)
A relative humidity column is converted to a humidity ratio as the unit converts its own air
inputs (its psychrometrics at 101.325 kPa, unit/rule.py), so the curve sees what the unit sees. The
three PERFRM_CRV rows of the mode go to standard output, the fit errors to standard error.
The power curve is held at or above zero at the samples unless --allow-negative-power is given.

The printed rows then go through the configuration checker's curve checks (quillmere-check,
built beside the unit): over the samples' range of X and Y at the unit's rating condition,
power below 0 W, supply relative humidity above 100 % and supply air warmer than the air
entering the unit are reported on standard error, and the exit code is then 1.
"""

import argparse
import csv
import os
import sys
import tempfile

import numpy as np

from quillmere_tools import cli_options
from quillmere_tools import interrupts
from quillmere_tools.unit import checker as unit_checker
from quillmere_tools.unit import config_csv
from quillmere_tools.design import curve_fit
from quillmere_tools.unit import polynomial
from quillmere_tools.unit import rule

OUTPUT_COLUMNS = polynomial.OUTPUT_NAMES


class SampleError(ValueError):
    pass


def read_samples(path):
    """Returns (six variable arrays, three output arrays)."""
    with open(path, newline="") as stream:
        reader = csv.DictReader(stream)
        columns = [c.strip() for c in (reader.fieldnames or [])]
        reader.fieldnames = columns
        needed = ["outdoor_temp", "return_temp", "flow_fraction", "outdoor_air_fraction"] + list(
            OUTPUT_COLUMNS
        )
        missing = [c for c in needed if c not in columns]
        for side in ("outdoor", "return"):
            if side + "_w" not in columns and side + "_rh" not in columns:
                missing.append(side + "_w (or %s_rh)" % side)
        if missing:
            raise SampleError("%s: missing column(s): %s" % (path, ", ".join(missing)))
        rows = []
        for line, row in enumerate(reader, start=2):
            try:
                values = {
                    k: float(v) for k, v in row.items() if k in columns and v not in (None, "")
                }
            except ValueError:
                raise SampleError("%s:%d: a value is not a number" % (path, line)) from None
            for side in ("outdoor", "return"):
                if side + "_w" not in values:
                    if side + "_rh" not in values:
                        raise SampleError("%s:%d: no %s humidity" % (path, line, side))
                    values[side + "_w"] = rule.humidity_ratio(
                        values[side + "_temp"], values[side + "_rh"]
                    )
            absent = [c for c in needed if c not in values]
            if absent:
                raise SampleError("%s:%d: empty %s" % (path, line, ", ".join(absent)))
            rows.append(values)
    if len(rows) < polynomial.NUMBER_OF_COEFFICIENTS:
        raise SampleError(
            "%s: %d samples; at least %d are needed for 28 coefficients"
            % (path, len(rows), polynomial.NUMBER_OF_COEFFICIENTS)
        )
    variables = [np.array([r[c] for r in rows]) for c in polynomial.VARIABLE_NAMES]
    outputs = [np.array([r[c] for r in rows]) for c in OUTPUT_COLUMNS]
    return variables, outputs


def fit_samples(variables, outputs, non_negative_power=True):
    fits = []
    for output, targets in enumerate(outputs):
        bound = 0.0 if (output == 2 and non_negative_power) else None
        fits.append(curve_fit.fit_curve(variables, targets, lower_bound=bound))
    return fits


def curve_rows(fits, mode, name):
    return [
        ",".join(
            [config_csv.curve_key(mode, output), name]
            + [config_csv.format_number(c) for c in fit.coefficients]
        )
        for output, fit in enumerate(fits)
    ]


def check_rows(rows, variables, name, checker_path=None):
    """The checker's curve findings on the printed rows, as one mode whose region is the
    rectangle the samples span in X and Y. Returns the findings (dicts of the checker's JSON)."""
    xs, ys = variables[4], variables[5]
    x0, x1, y0, y1 = (float(np.min(xs)), float(np.max(xs)), float(np.min(ys)), float(np.max(ys)))
    fmt = config_csv.format_number
    lines = (
        [config_csv.HEADER, "SYSTEM_INPUTS,Parameters,1.0,0.0,0.0"]
        + list(rows)
        + [
            "OP_CON_X0,%s,%s" % (name, ",".join(fmt(v) for v in (x0, x1, x1, x0))),
            "OP_CON_Y0,%s,%s" % (name, ",".join(fmt(v) for v in (y0, y0, y1, y1))),
            "ENV_CON_0,%s,-50.0,60.0,0.0,1.0" % name,
        ]
    )
    with tempfile.TemporaryDirectory(prefix="quillmere-fit-") as folder:
        path = os.path.join(folder, "Config.csv")
        with open(path, "w", encoding="ascii", newline="\n") as stream:
            stream.write("\n".join(lines) + "\n")
        report = unit_checker.run_checker(path, checker_path)
    return [f for f in report["findings"] if f["code"] in unit_checker.CURVE_CODES]


@interrupts.one_line_on_signals("quillmere-fit-curves")
def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Fit the unit's three curves of one mode to a CSV of samples.",
        epilog=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    cli_options.add_version(parser)
    parser.add_argument("samples", help="CSV of samples (columns below)")
    parser.add_argument(
        "--mode", type=int, default=0, help="mode number for the row keys (default 0)"
    )
    parser.add_argument("--name", default="Mode", help="ModeName field of the rows (default Mode)")
    parser.add_argument(
        "--allow-negative-power",
        action="store_true",
        help="do not hold the power curve at or above zero",
    )
    cli_options.add_checker(parser, "the curve checks are skipped, and said so")
    parser.add_argument("--no-check", action="store_true", help="skip the curve checks")
    args = parser.parse_args(argv)
    if "," in args.name:
        parser.error("--name must not contain a comma")
    try:
        variables, outputs = read_samples(args.samples)
        fits = fit_samples(variables, outputs, not args.allow_negative_power)
    except (OSError, ValueError) as error:
        print("fit_curves: %s" % error, file=sys.stderr)
        return 1
    rows = curve_rows(fits, args.mode, args.name)
    for row in rows:
        print(row)
    for output, fit in enumerate(fits):
        note = ""
        if fit.undetermined_terms:
            note += "; %d term(s) not determined by the samples, set to 0" % len(
                fit.undetermined_terms
            )
        if fit.bound_refits:
            note += "; held at or above 0 at %d sample(s)" % fit.bound_refits
        print(
            "output %d %s: RMS error %.6g, maximum error %.6g%s"
            % (output, OUTPUT_COLUMNS[output], fit.rms_error, fit.max_error, note),
            file=sys.stderr,
        )
    if args.no_check:
        return 0
    try:
        findings = check_rows(rows, variables, args.name, args.checker)
    except (OSError, unit_checker.CheckerError) as error:
        print("fit_curves: curve checks skipped: %s" % error, file=sys.stderr)
        return 0
    for finding in findings:
        print("fit_curves: check: %s: %s" % (finding["key"], finding["message"]), file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
