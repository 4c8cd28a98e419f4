"""quillmere-size: the smallest unit of a family that meets a design day's sensible loads.

The family is the unit (the FMU's own, or --config) scaled to other design flows
(quillmere-scale-unit). The day's loads are those of the lumped zone held at its set point
(the zone of quillmere-run, the same options); the unit at design flow F must give at least
(1 + margin) times the load at every step, at the state of that step (return air at the set
point and --return-rh), with the minimum outdoor air of that hour. The size is rounded up to
--flow-step; its rated figures (tons, net EER, IEER) are given for the default unit's family.
The chosen unit is then run over the day (as quillmere-run --unit-flow F) as a check.

Exit codes: 0 sized; 1 sized, but the check run reports errors or steps without cooling; 2 bad
input, or no unit of the family meets the loads.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path
from typing import Optional

from quillmere_tools import cli_options
from quillmere_tools import interrupts
from quillmere_tools.input_error import InputError
from quillmere_tools.run import engine
from quillmere_tools import unit_rating
from quillmere_tools.run import weather as run_weather
from quillmere_tools.run import weather_catalogue
from quillmere_tools.run import zone as run_zone
from quillmere_tools.sizing import size
from quillmere_tools.unit import family

PROGRAM = "quillmere-size"


def build_parser() -> argparse.ArgumentParser:
    parser = cli_options.command_parser(PROGRAM, __doc__)
    unit = cli_options.unit_group(parser)
    cli_options.add_fmu(unit)
    cli_options.add_config(unit)
    cli_options.add_min_outdoor_air(unit, 0.5)
    parser.add_argument(
        "--day",
        default="builtin",
        help="the design day: %s ('list' describes every weather name), or a typical year "
        "or a weather file with --period (default: %%(default)s)"
        % ", ".join(e.name for e in weather_catalogue.CATALOGUE if e.is_design_day),
    )
    parser.add_argument(
        "--period", help="the day(s) of a weather file, MM-DD or MM-DD..MM-DD (default: all of it)"
    )
    parser.add_argument(
        "--margin",
        type=float,
        default=0.10,
        help="capacity above the load at every step, as a share (default: %(default)g, 10 %%)",
    )
    parser.add_argument(
        "--flow-step",
        type=float,
        default=0.1,
        help="the family's sizes are multiples of this design flow, kg/s (default: %(default)g)",
    )
    parser.add_argument("--step", type=float, default=300.0, help="step, s (default: %(default)g)")
    parser.add_argument(
        "--return-rh",
        type=float,
        default=50.0,
        help="zone (return air) relative humidity at which capacity is counted, %% (default: %(default)g)",
    )
    cli_options.add_zone_options(
        parser,
        run_zone.ZoneOptions(),
        ("--setpoint", "--sensible-gain", "--latent-gain", "--ventilate-always"),
    )
    parser.add_argument(
        "--out",
        help="also write the chosen unit: a Config.csv, or an FMU when the name ends in .fmu",
    )
    parser.add_argument(
        "--no-check-run", action="store_true", help="do not run the chosen unit over the day"
    )
    return parser


def _rated_text(result: size.SizingResult, default_family: bool) -> str:
    if not default_family:
        return (
            "rated figures: tons and net EER are known for the default unit's family only; SYSTEM_INPUTS "
            "scaled: design flow %.2f kg/s" % result.chosen_flow_kg_s
        )
    figures = size.default_family_figures(result.chosen_flow_kg_s)
    return (
        unit_rating.rating_text(result.chosen_flow_kg_s)
        + "\nIEER %.1f (estimate; the family's EER and IEER are the same at every size); rated "
        "sensible capacity as the unit counts it (SYSTEM_INPUTS number 2, at the unit's own sizing "
        "point, not the rating point) %.1f kW" % (figures.ieer, figures.rated_sensible_kw)
    )


@interrupts.one_line_on_signals("quillmere-size")
def main(argv: Optional[list] = None) -> int:
    args = build_parser().parse_args(argv)
    if args.day == "list":
        print(weather_catalogue.listing())
        return 0
    named = weather_catalogue.find(args.day) if args.day in run_weather.NAMED_SOURCES else None
    if named is not None and not named.is_design_day and not args.period:
        # A whole year is no design day: sizing on it would take the year's hottest hour and
        # call it the design day's.
        print(
            "%s: --day %s: %s is a typical year (%s), not a design day: give the day(s) of it "
            "with --period MM-DD or MM-DD..MM-DD, or a design day (%s)"
            % (
                PROGRAM,
                args.day,
                named.name,
                named.source,
                ", ".join(e.name for e in weather_catalogue.CATALOGUE if e.is_design_day),
            ),
            file=sys.stderr,
        )
        return 2
    fmu = Path(args.fmu).absolute()
    config = Path(args.config).absolute() if args.config else None
    day = args.day if args.day in run_weather.NAMED_SOURCES else str(Path(args.day).absolute())
    zone = run_zone.ZoneOptions(
        setpoint_c=args.setpoint,
        sensible_gain_w=args.sensible_gain,
        latent_gain_w=args.latent_gain,
        ventilate_always=args.ventilate_always,
    )
    check = engine.RunOptions(
        fmu=fmu,
        weather=day,
        period=args.period,
        step_s=args.step,
        config=config,
        min_outdoor_air_kg_s=args.min_outdoor_air,
        zone=zone,
    )
    try:
        engine.check_inputs(check)
        if not (0.0 <= args.return_rh <= 100.0):
            raise InputError(
                "--return-rh %g: give a relative humidity of 0 to 100 %%" % args.return_rh
            )
        data, shown, _ = family.read_source(config if config is not None else fmu)
        rated = family.rated_flow(family.read_unit(data, shown), shown)
        loads = size.design_loads(zone, day, args.period, args.step, args.min_outdoor_air)
        result = size.size_family(
            fmu,
            data if config is not None else None,
            rated,
            loads,
            args.setpoint,
            args.return_rh,
            args.margin,
            args.flow_step,
        )
        default_family = size.is_default_family(data, shown)
        if args.out:
            family.scale(
                config if config is not None and not args.out.endswith(".fmu") else fmu,
                result.chosen_flow_kg_s,
                Path(args.out).absolute(),
            )
    except InputError as error:
        print("%s: %s" % (PROGRAM, error), file=sys.stderr)
        return 2
    peak, binding = loads.peak(), result.binding_step
    when = lambda k: run_weather.clock_text(float(loads.hours[k]))
    print(
        "%s: peak sensible load %.1f kW at %s (outdoor %.1f degC; zone held at %g degC)"
        % (
            (
                "design day %s" % loads.weather_name
                if named is not None and named.is_design_day
                else "%s %s" % (loads.weather_name, args.period or "")
            ).rstrip(),
            loads.load_w[peak] / 1000.0,
            when(peak),
            loads.outdoor_temp[peak],
            args.setpoint,
        )
    )
    print(
        "smallest unit of the family (rated %g kg/s) with %g %% margin at every step: %.3f kg/s; decided at %s "
        "(load %.1f kW, outdoor %.1f degC)"
        % (
            rated,
            100.0 * args.margin,
            result.design_flow_kg_s,
            when(binding),
            loads.load_w[binding] / 1000.0,
            loads.outdoor_temp[binding],
        )
    )
    print(
        "chosen: %g kg/s (multiples of %g kg/s), scale %.4g of the rated unit; capacity %.1f kW there (%.1f %% above "
        "its load), %.1f kW at the peak (%.1f %% above)"
        % (
            result.chosen_flow_kg_s,
            args.flow_step,
            result.chosen_flow_kg_s / rated,
            result.capacity_w / 1000.0,
            100.0 * (result.capacity_w / loads.load_w[binding] - 1.0),
            result.peak_capacity_w / 1000.0,
            100.0 * (result.peak_capacity_w / loads.load_w[peak] - 1.0),
        )
    )
    print(_rated_text(result, default_family))
    if args.out:
        print("the chosen unit: %s" % Path(args.out).absolute())
    if args.no_check_run:
        return 0
    import dataclasses

    run = engine.run(
        dataclasses.replace(check, unit_flow_kg_s=result.chosen_flow_kg_s), show=lambda line: None
    )
    s = run.summary
    print(
        "check run of the chosen unit over the day: %.1f kWh, peak %.1f kW, unmet hours %.2f (above %.2f, below "
        "%.2f), share of load met %.3f, compressor-mode starts per day %.1f"
        % (
            s.total_energy_kwh,
            s.peak_demand_kw,
            s.unmet_hours,
            s.hours_above_cooling_setpoint,
            s.hours_below_heating_setpoint,
            s.load_met_share,
            s.compressor_starts_per_day,
        )
    )
    if run.no_cooling or engine.unit_errors(run):
        print(
            "%s: the check run: %s"
            % (PROGRAM, run.no_cooling or "the unit reported errors on its console"),
            file=sys.stderr,
        )
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
