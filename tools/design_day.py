#!/usr/bin/env python3
"""Design-day co-simulation of the Quillmere unit with a simple zone.

Every communication step (5 minutes by default) the zone asks the unit for the sensible load
that holds its cooling set point of 24 degC; the unit, running its full model (all modes, all
operating points) on the outdoor air and the zone air as return air, answers with the heat it
delivers, its mode and its electrical power, and the zone moves on with that heat.

Writes DIR/design_day.csv (every step's inputs and outputs), DIR/design_day.png (outdoor, zone
and supply temperatures, mode and electrical power over the day) and DIR/unit_console.txt (what
the unit wrote to standard output), and prints a summary: hours and energy in each mode, peak
power and the steps whose load was not met.
"""

import argparse
import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from quillmere_tools import design_day_weather, zone_model  # noqa: E402

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FMU = os.path.join(REPO_ROOT, "build", "release", "Quillmere.fmu")

# The unit runs its full model, sized by its design supply flow.
DESIGN_SUPPLY_FLOW = 7.0      # kg/s, SystemSize with SizingMethod 1
MIN_VENTILATION_AIR = 0.5     # kg/s
DAY_SECONDS = 86400.0
MODE_LABELS = {-1: "off", 0: "0 ventilation", 1: "1 indirect evaporative", 2: "2 vapour compression",
               3: "3 evaporative + compression"}

CSV_COLUMNS = ("time_s", "hour", "outdoor_temp", "outdoor_rh", "zone_temp", "zone_rh", "SensibleLoad",
               "QSensible", "QLatent", "SupplyAirMassFlow", "SupplyAirTemp", "SupplyAirRelHum",
               "VentilationAir", "FMUmode", "ElectricalPowerUse", "load_met")


def run(unit, weather, zone, step):
    """Runs the day; returns one dict per step (the CSV rows)."""
    rows = []
    steps = int(round(DAY_SECONDS / step))
    for n in range(steps):
        time = n * step
        hour = time / 3600.0
        outdoor_temp, outdoor_rh = weather.at(hour)
        load = zone.sensible_load(hour, outdoor_temp, step)
        zone_temp, zone_rh = zone.temp, zone.relative_humidity()
        outputs = unit.step(step, {
            "OutdoorAirTemp": outdoor_temp, "ReturnAirTemp": zone_temp,
            "OutdoorAirRelHum": outdoor_rh, "ReturnAirRelHum": zone_rh, "SensibleLoad": load,
            "SimplifiedModelSwitch": 0.0, "SystemSize": DESIGN_SUPPLY_FLOW, "SizingMethod": 1.0,
            "MinVentilationAir": MIN_VENTILATION_AIR})
        zone.advance(hour, outdoor_temp, outputs["QSensible"], step)
        row = dict(time_s=time, hour=hour, outdoor_temp=outdoor_temp, outdoor_rh=outdoor_rh,
                   zone_temp=zone_temp, zone_rh=zone_rh, SensibleLoad=load, **outputs)
        # Met when the unit delivered at least the cooling asked for (both are negative).
        row["load_met"] = 1 if outputs["QSensible"] <= load else 0
        rows.append(row)
    return rows


def write_csv(rows, path):
    with open(path, "w", newline="") as stream:
        writer = csv.writer(stream)
        writer.writerow(CSV_COLUMNS)
        for row in rows:
            writer.writerow([repr(float(row[c])) if isinstance(row[c], float) else row[c] for c in CSV_COLUMNS])


def summarize(rows, step):
    """Per mode: hours and energy (kWh); the peak power (kW) and the unmet steps."""
    per_mode = {}
    for row in rows:
        mode = int(round(row["FMUmode"]))
        hours, energy = per_mode.get(mode, (0.0, 0.0))
        per_mode[mode] = (hours + step / 3600.0, energy + row["ElectricalPowerUse"] * step / 3600.0)
    unmet = [row for row in rows if not row["load_met"]]
    peak = max(rows, key=lambda r: r["ElectricalPowerUse"])
    return per_mode, peak, unmet


def format_summary(rows, step):
    per_mode, peak, unmet = summarize(rows, step)
    lines = ["%-30s %8s %12s" % ("mode", "hours", "energy kWh")]
    for mode in sorted(per_mode):
        hours, energy = per_mode[mode]
        lines.append("%-30s %8.2f %12.2f" % (MODE_LABELS.get(mode, str(mode)), hours, energy))
    total_energy = sum(e for _, e in per_mode.values())
    lines.append("%-30s %8.2f %12.2f" % ("total", sum(h for h, _ in per_mode.values()), total_energy))
    lines.append("peak electrical power: %.2f kW at %s" % (peak["ElectricalPowerUse"], _clock(peak["hour"])))
    lines.append("modes chosen: %d" % len([m for m in per_mode if m >= 0]))
    lines.append("steps whose load was not met: %d of %d%s" % (
        len(unmet), len(rows), (" (" + ", ".join(_clock(r["hour"]) for r in unmet[:12])
                                 + (", ..." if len(unmet) > 12 else "") + ")") if unmet else ""))
    return "\n".join(lines)


def _clock(hour):
    minutes = int(round(hour * 60.0))
    return "%02d:%02d" % (minutes // 60, minutes % 60)


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    hours = [r["hour"] for r in rows]
    fig, (temps, modes, power) = plt.subplots(3, 1, sharex=True, figsize=(10, 9))
    temps.plot(hours, [r["outdoor_temp"] for r in rows], label="outdoor")
    temps.plot(hours, [r["zone_temp"] for r in rows], label="zone")
    supply = [r["SupplyAirTemp"] if r["FMUmode"] >= 0 else float("nan") for r in rows]
    temps.plot(hours, supply, label="supply", linewidth=0.8)
    temps.set_ylabel("temperature, degC")
    temps.legend(loc="upper left")
    temps.grid(True, alpha=0.3)
    modes.step(hours, [r["FMUmode"] for r in rows], where="post")
    modes.set_yticks(sorted(MODE_LABELS))
    modes.set_yticklabels([MODE_LABELS[m] for m in sorted(MODE_LABELS)])
    modes.set_ylabel("chosen mode")
    modes.grid(True, alpha=0.3)
    power.plot(hours, [r["ElectricalPowerUse"] for r in rows], label="electrical power, kW")
    power.plot(hours, [-r["SensibleLoad"] / 1000.0 for r in rows], label="load asked, kW", linewidth=0.8)
    power.plot(hours, [-r["QSensible"] / 1000.0 for r in rows], label="cooling delivered, kW", linewidth=0.8)
    power.set_ylabel("kW")
    power.set_xlabel("hour of the day")
    power.set_xlim(0, 24)
    power.legend(loc="upper left")
    power.grid(True, alpha=0.3)
    fig.suptitle("Quillmere design day")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=design_day_weather.__doc__)
    parser.add_argument("--fmu", default=os.environ.get("QUILLMERE_FMU", DEFAULT_FMU),
                        help="the unit's FMU (default: $QUILLMERE_FMU or %(default)s)")
    parser.add_argument("--config", help="run a copy of the FMU with this Config.csv instead of its own")
    parser.add_argument("--weather", help="weather CSV (columns time_h, outdoor_temp, outdoor_rh; see below)"
                                          "; default: the built-in hot design day")
    parser.add_argument("--step", type=float, default=300.0, help="communication step in seconds (default 300)")
    parser.add_argument("--out", default="design-day-out", help="output folder (default: %(default)s)")
    args = parser.parse_args(argv)
    if not args.step > 0.0 or args.step > DAY_SECONDS:
        parser.error("--step must be above 0 and at most one day")
    if not os.path.isfile(args.fmu):
        parser.error("no FMU at %s (build it, or give --fmu)" % args.fmu)
    if args.config and not os.path.isfile(args.config):
        parser.error("no configuration at %s" % args.config)
    return args


def main(argv=None, unit_factory=None):
    args = parse_args(argv)
    try:
        weather = (design_day_weather.read_weather(args.weather) if args.weather
                   else design_day_weather.design_day())
    except (OSError, ValueError) as error:
        print("design_day: %s" % error, file=sys.stderr)
        return 2
    os.makedirs(args.out, exist_ok=True)
    console = os.path.join(args.out, "unit_console.txt")
    open(console, "w").close()
    if unit_factory is None:
        from quillmere_tools.fmu_unit import FmuUnit
        unit_factory = FmuUnit
    unit = unit_factory(args.fmu, args.config, console)
    try:
        rows = run(unit, weather, zone_model.Zone(), args.step)
    finally:
        unit.close()
    write_csv(rows, os.path.join(args.out, "design_day.csv"))
    plot(rows, os.path.join(args.out, "design_day.png"))
    print(format_summary(rows, args.step))
    print("results in %s" % os.path.abspath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
