#!/usr/bin/env python3
"""Year benchmarks of the unit in EnergyPlus (not tests: each takes seconds to a minute).

    build/venv/bin/python bench/energyplus_years.py [--out out/eplus-years] [--jobs 6] [--only climates|control]

Each case runs the command's code (coupled_run.run) in a worker process of its own.

climates: the example office for a year in Tampa, Golden and Chicago (and San Francisco and
Sterling with --all), the unit beside EnergyPlus's variable- and single-speed DX peers, at 12
steps an hour. control: the load request in Tampa at 6, 12 and 60 steps an hour: the
predicted load alone (feed-forward 1, no PI, no look-ahead), the default PI request with the
gains and set point as they are (--look-ahead 0) and the default request (the gains and set
point taken ahead by the loop's lag), beside the variable-speed DX peer. Writes years.md and
control.md in the output folder, from each run's comparison.csv.
"""

import argparse
import csv
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MODEL = ROOT / "examples" / "energyplus" / "office.idf"
PEERS = ["--peer", "dx-variable-speed", "--peer", "dx-single-speed"]
# The one-zone office's tables in docs/energyplus.md were made with the default 7 kg/s unit as
# given and the request with the convective gains ahead, before a sized unit and the whole load
# ahead became the defaults: the cases keep them (a case's own options come after and win).
AS_DOCUMENTED = ["--design-flow", "7", "--load-feedforward", "0", "--gain-feedforward", "1"]
PREDICTED_ALONE = [
    "--feedforward",
    "1",
    "--kp",
    "0",
    "--ti",
    "0",
    "--gain-feedforward",
    "0",
    "--look-ahead",
    "0",
]


def run(name, args, out, fmu):
    """One case, run in this process (coupled_run.run from the command's own options); its
    console output goes to NAME.log."""
    import contextlib

    from quillmere_tools.eplus import command, coupled_run

    folder = out / name
    argv = (
        [
            str(MODEL),
            "--fmu",
            str(fmu),
            "--period",
            "year",
            "--out",
            str(folder),
            "--no-plots",
        ]
        + AS_DOCUMENTED
        + args
    )
    with (
        open(out / (name + ".log"), "w") as log,
        contextlib.redirect_stdout(log),
        contextlib.redirect_stderr(log),
    ):
        code = coupled_run.run(command.options_from(command.build_parser().parse_args(argv)))
    return _results(name, code, folder)


def _results(name, code, folder):
    rows = []
    if (folder / "comparison.csv").is_file():
        with open(folder / "comparison.csv") as stream:
            rows = list(csv.reader(stream))[1:]
    modes = ""
    if (folder / "comparison.md").is_file():
        modes = "; ".join(
            line
            for line in (folder / "comparison.md").read_text().splitlines()
            if "hours by mode" in line
        )
    return name, code, rows, modes


def table(results, headers):
    lines = ["| case | " + " | ".join(headers) + " |", "|---|" + "---|" * len(headers)]
    for name, code, rows, _ in results:
        for row in rows:
            cells = [row[0]] + [
                "%.3f" % float(v)
                if headers[i] in ("starts/day", "RMS step K")
                else "%.1f" % float(v)
                for i, v in enumerate(row[1:], start=1)
            ]
            lines.append(
                "| %s%s | %s |"
                % (name, "" if code == 0 else " (exit %d)" % code, " | ".join(cells))
            )
    lines.append("")
    lines += ["- %s: %s" % (name, modes) for name, _, _, modes in results if modes]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default="out/eplus-years")
    parser.add_argument("--jobs", type=int, default=6)
    # The FMU ./run_design_day.sh builds.
    parser.add_argument("--fmu", default=str(ROOT / "build" / "product" / "Quillmere.fmu"))
    parser.add_argument("--only", choices=["climates", "control"])
    parser.add_argument("--all", action="store_true", help="all five climates")
    args = parser.parse_args()
    out = Path(args.out).absolute()
    out.mkdir(parents=True, exist_ok=True)
    climates = ["tampa", "golden", "chicago"] + (["sanfrancisco", "sterling"] if args.all else [])
    cases = {}
    if args.only in (None, "climates"):
        cases.update(
            {"year-%s" % c: ["--weather", c, "--steps-per-hour", "12"] + PEERS for c in climates}
        )
    if args.only in (None, "control"):
        for steps in (6, 12, 60):
            cases["control-%d-predicted" % steps] = [
                "--weather",
                "tampa",
                "--steps-per-hour",
                str(steps),
            ] + PREDICTED_ALONE
            cases["control-%d-pi-now" % steps] = [
                "--weather",
                "tampa",
                "--steps-per-hour",
                str(steps),
                "--look-ahead",
                "0",
            ]
            cases["control-%d-pi" % steps] = ["--weather", "tampa", "--steps-per-hour", str(steps)]
            cases["control-%d-dx" % steps] = [
                "--weather",
                "tampa",
                "--steps-per-hour",
                str(steps),
                "--no-unit",
                "--peer",
                "dx-variable-speed",
            ]
    # Each case in a worker process of its own (the runs print, and EnergyPlus's children are
    # theirs), the command's code run in that process.
    with ProcessPoolExecutor(args.jobs) as pool:
        names = list(cases)
        results = list(
            pool.map(
                run, names, [cases[n] for n in names], [out] * len(names), [args.fmu] * len(names)
            )
        )
    from quillmere_tools.eplus.results import HEADERS as headers

    years = [r for r in results if r[0].startswith("year")]
    control = [r for r in results if r[0].startswith("control")]
    if years:
        (out / "years.md").write_text(table(years, headers))
        print(table(years, headers))
    if control:
        (out / "control.md").write_text(table(control, headers))
        print(table(control, headers))
    return 0 if all(code == 0 for _, code, _, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main())
