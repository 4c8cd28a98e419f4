"""Operating maps of a unit's Config.csv: for each mode its region in the plane of flow fraction
X and outdoor-air fraction Y with the corners and every grid point of the unit, and filled
contour maps of sensible cooling capacity, electrical power and supply temperature at one
outdoor and return state, with the points the unit selects at a few loads marked.

    quillmere-maps CONFIG.csv [--out DIR] [--outdoor T RH] [--return T RH]
                              [--loads W ...] [--design-flow F] [--min-ventilation V]

The grid points, the curve coefficients as the unit reads them, the humidity ratios of the state
and the selected points come from the configuration checker (quillmere-check --json), which runs
the unit's own code; the maps evaluate the curves with the unit's term order. Writes
DIR/mode_<k>.png for every mode and DIR/overview.png. Exit code 0 done, 1 some mode could not be
drawn or the checker found errors, 2 bad input (unreadable file, checker not found).
"""

from __future__ import annotations

import argparse
import os
import sys
from typing import Optional, Sequence

from quillmere_tools import interrupts
from quillmere_tools import cli_options
from quillmere_tools import extras
from quillmere_tools.design import maps
from quillmere_tools.unit import checker as unit_checker


@interrupts.one_line_on_signals("quillmere-maps", "the maps written before it are whole")
def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="quillmere-maps",
        description=__doc__.split("\n\n")[0],
        epilog=__doc__.split("\n\n", 2)[2],
    )
    parser.add_argument("config", help="the unit's Config.csv")
    cli_options.add_version(parser)
    cli_options.add_out_folder(
        parser, os.path.join("out", "maps"), contents="mode_<k>.png and overview.png"
    )
    parser.add_argument(
        "--outdoor",
        nargs=2,
        type=float,
        default=[35.0, 40.0],
        metavar=("T", "RH"),
        help="outdoor air, degC and percent (default: %(default)s)",
    )
    parser.add_argument(
        "--return",
        dest="return_air",
        nargs=2,
        type=float,
        default=[24.0, 50.0],
        metavar=("T", "RH"),
        help="return air, degC and percent (default: %(default)s)",
    )
    parser.add_argument(
        "--loads",
        nargs="*",
        type=float,
        default=[20000.0, 50000.0, 80000.0],
        metavar="W",
        help="cooling loads whose selected points are marked, W (default: %(default)s)",
    )
    cli_options.add_design_flow(parser, 7.0)
    parser.add_argument(
        "--min-ventilation",
        type=float,
        default=0.5,
        help="minimum outdoor air flow, kg/s (default: %(default)g)",
    )
    cli_options.add_checker(parser, "no map is drawn (exit code 2)")
    args = parser.parse_args(argv)

    if not os.path.isfile(args.config):
        print("quillmere-maps: %s: no such file" % args.config, file=sys.stderr)
        return 2
    try:
        extras.require("matplotlib", "quillmere-maps")
    except extras.MissingDependency as error:
        print("quillmere-maps: %s" % error, file=sys.stderr)
        return 2
    extra = [
        "--outdoor",
        "%r,%r" % tuple(args.outdoor),
        "--return",
        "%r,%r" % tuple(args.return_air),
        "--design-flow",
        repr(args.design_flow),
        "--min-ventilation",
        repr(args.min_ventilation),
    ]
    if args.loads:
        extra += ["--loads", ",".join(repr(v) for v in args.loads)]
    try:
        report = unit_checker.run_checker(args.config, args.checker, extra)
    except unit_checker.CheckerError as error:
        print("quillmere-maps: %s" % error, file=sys.stderr)
        return 2
    if any(f["code"] == "file-unreadable" for f in report["findings"]):
        print("quillmere-maps: %s: the file cannot be read" % args.config, file=sys.stderr)
        return 2

    state = maps.state_of(report)
    selections = report["selections"]
    os.makedirs(args.out, exist_ok=True)
    problems = 0
    built = report["unit"]["modes_tessellated"]
    for mode in report["modes"]:
        reason = maps.drawable(mode, report["modes"], built)
        if reason:
            print(
                "quillmere-maps: %s: mode %d not drawn: %s" % (args.config, mode["mode"], reason),
                file=sys.stderr,
            )
            problems += 1
            continue
        path = os.path.join(args.out, "mode_%d.png" % mode["mode"])
        maps.draw_mode(mode, state, selections, path)
        print("wrote %s" % path)
    overview = os.path.join(args.out, "overview.png")
    maps.draw_overview(report["modes"], state, selections, overview, built)
    print("wrote %s" % overview)
    for s in selections:
        print(
            "load %g W: mode %d at X %.3f, Y %.3f, %.0f W of cooling for %.2f kW%s"
            % (
                s["load_w"],
                s["mode"],
                s["x"],
                s["y"],
                -s["qsensible_w"],
                s["power_kw"],
                "" if s["load_met"] else " (load not met)",
            )
        )
    errors = [f for f in report["findings"] if f["severity"] == "error"]
    if errors:
        print(
            "quillmere-maps: the checker reports %d error(s) in %s; run quillmere-check on it"
            % (len(errors), args.config),
            file=sys.stderr,
        )
    return 1 if problems or errors else 0


if __name__ == "__main__":
    sys.exit(main())
