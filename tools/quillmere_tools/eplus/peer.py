"""The DX peers: the same building with EnergyPlus's own packaged DX equipment in place of the
unit on each coupled zone, sized like the unit run there.

A peer is a ZoneHVAC:PackagedTerminalAirConditioner (a packaged unit: outdoor-air mixer,
supply fan, DX coil; its electric heating coil is never available) with either a Coil:Cooling:DX:SingleSpeed (dx-single-speed) or a
Coil:Cooling:DX:VariableSpeed of ten speeds (dx-variable-speed), cycling fan. Its figures are
taken from the default unit's physical model (brackwater/physics.py), so that it is the same
compressor and coil without the unit's modes:

- gross total capacity 123.0 kW and the gross sensible heat ratio at the AHRI point, at the
  design flow of 7 kg/s (5.83 m3/s of standard air), both capacity and air flow scaled with the
  design flow of the unit run on the zone (a sized unit's: the same zone design load, the
  unit's rated capacity per flow; `sized`);
- gross COP = capacity / (compressor + condenser fans) at the AHRI point; the supply fan is
  the unit's: 700 Pa at a total efficiency of 0.62 (1130 W per m3/s at full flow), on the same
  fan law, power share 0.35 X + 0.65 X^3 at flow fraction X;
- capacity and EIR against entering wet-bulb and outdoor dry-bulb: the physical model's
  linear capacity and power laws, the EIR fitted as a biquadratic;
- the variable-speed coil's speeds at 10 % ... 100 % of capacity and flow, each speed's COP
  from the model's part-speed power (compressor EIR 1 - 0.3 s + 0.3 s^2, condenser fans with
  s^3); the single-speed coil's cycling loss is the model's degradation coefficient 0.15;
- outdoor air: the unit's minimum outdoor air (the zone's design outdoor air for a sized
  unit) whenever the fan runs.

Heating is the same ideal heating as in the unit's run (an ideal-loads duct to the model's
heating set point, its cooling off), so that only cooling differs.
"""

from __future__ import annotations

import numpy as np

from quillmere_tools.brackwater import physics
from quillmere_tools.brackwater import rating
from quillmere_tools.eplus import model as eplus_model
from quillmere_tools.eplus.idf import make
from quillmere_tools.eplus.results import BuildingFigures, building_figures, column_or_nan
from quillmere_tools.eplus.simulate import Series

PEERS = {
    "dx-single-speed": "Coil:Cooling:DX:SingleSpeed",
    "dx-variable-speed": "Coil:Cooling:DX:VariableSpeed",
}
MODEL = "model"  # --peer model: the model's own HVAC, unchanged (coupled_run.run_model_peer)
UNIT = "Peer DX unit"
HEATING = "Peer heating"
SPEEDS = 10


def _rated(p=physics.BRACKWATER) -> dict:
    point = rating.standard_rating(p)
    flow = p.design_supply_flow / physics.STANDARD_AIR_DENSITY
    wet_bulb = physics.AHRI_ENTERING_WET_BULB
    compressor = physics.compressor_and_condenser_power(p, 1.0, wet_bulb, physics.AHRI_OUTDOOR_TEMP)
    return {
        "capacity_w": point.gross_total_kw * 1000.0,
        "shr": point.gross_sensible_kw / point.gross_total_kw,
        "cop": point.gross_total_kw / compressor,
        "flow_m3_s": flow,
        "fan_pa": p.supply_fan_pressure,
        "fan_efficiency": p.fan_efficiency,
    }


def _temperature_curves(p=physics.BRACKWATER) -> tuple:
    """Biquadratic coefficients (a, b, c, d, e, f) in entering wet-bulb x and outdoor dry-bulb y
    of capacity and EIR, normalised at the AHRI point."""
    cap = (
        1.0
        - p.capacity_per_k_wet_bulb * physics.AHRI_ENTERING_WET_BULB
        - p.capacity_per_k_outdoor * physics.AHRI_OUTDOOR_TEMP,
        p.capacity_per_k_wet_bulb,
        0.0,
        p.capacity_per_k_outdoor,
        0.0,
        0.0,
    )
    x, y = np.meshgrid(np.linspace(12.0, 26.0, 15), np.linspace(10.0, 46.0, 19))
    x, y = x.ravel(), y.ravel()
    capacity = cap[0] + cap[1] * x + cap[3] * y
    power = (
        1.0
        + p.power_per_k_wet_bulb * (x - physics.AHRI_ENTERING_WET_BULB)
        + p.power_per_k_outdoor * (y - physics.AHRI_OUTDOOR_TEMP)
    )
    terms = np.column_stack([np.ones_like(x), x, x * x, y, y * y, x * y])
    eir = np.linalg.lstsq(terms, power / capacity, rcond=None)[0]
    return cap, tuple(float(v) for v in eir)


def _speed_cops(rated: dict, p=physics.BRACKWATER) -> list:
    cops = []
    for k in range(1, SPEEDS + 1):
        s = k / SPEEDS
        power = physics.compressor_and_condenser_power(
            p, s, physics.AHRI_ENTERING_WET_BULB, physics.AHRI_OUTDOOR_TEMP
        )
        cops.append(s * rated["capacity_w"] / 1000.0 / power)
    return cops


def _curves() -> list:
    cap, eir = _temperature_curves()
    names = ("a", "b", "c", "d", "e", "f")
    biquadratic = lambda name, c: make(
        "Curve:Biquadratic",
        (name, "Name"),
        *[(v, "Coefficient%d %s" % (i + 1, n)) for i, (v, n) in enumerate(zip(c, names))],
        (12.0, "Minimum Value of x"),
        (26.0, "Maximum Value of x"),
        (10.0, "Minimum Value of y"),
        (46.0, "Maximum Value of y"),
    )
    return [
        biquadratic("Peer capacity f(T)", cap),
        biquadratic("Peer EIR f(T)", eir),
        make(
            "Curve:Quadratic",
            ("Peer f(flow) one", "Name"),
            (1.0, "Coefficient1 Constant"),
            (0.0, "Coefficient2 x"),
            (0.0, "Coefficient3 x**2"),
            (0.0, "Minimum Value of x"),
            (1.5, "Maximum Value of x"),
        ),
        make(
            "Curve:Quadratic",
            ("Peer part load fraction", "Name"),
            (1.0 - physics.BRACKWATER.cycling_degradation, "Coefficient1 Constant"),
            (physics.BRACKWATER.cycling_degradation, "Coefficient2 x"),
            (0.0, "Coefficient3 x**2"),
            (0.0, "Minimum Value of x"),
            (1.0, "Maximum Value of x"),
        ),
        make(
            "Curve:Cubic",
            ("Peer fan power f(speed)", "Name"),
            (0.0, "Coefficient1 Constant"),
            (physics.BRACKWATER.fixed_pressure_share, "Coefficient2 x"),
            (0.0, "Coefficient3 x**2"),
            (1.0 - physics.BRACKWATER.fixed_pressure_share, "Coefficient4 x**3"),
            (0.0, "Minimum Value of x"),
            (1.0, "Maximum Value of x"),
        ),
    ]


def _coil(kind: str, rated: dict) -> list:
    if kind == "dx-single-speed":
        return [
            make(
                "Coil:Cooling:DX:SingleSpeed",
                ("Peer DX coil", "Name"),
                ("", "Availability Schedule Name"),
                (rated["capacity_w"], "Gross Rated Total Cooling Capacity {W}"),
                (rated["shr"], "Gross Rated Sensible Heat Ratio"),
                (rated["cop"], "Gross Rated Cooling COP"),
                (rated["flow_m3_s"], "Rated Air Flow Rate {m3/s}"),
                ("", "2017 Rated Evaporator Fan Power Per Volume Flow Rate"),
                ("", "2023 Rated Evaporator Fan Power Per Volume Flow Rate"),
                ("Peer fan outlet", "Air Inlet Node Name"),
                ("Peer cooling coil outlet", "Air Outlet Node Name"),
                ("Peer capacity f(T)", "Total Cooling Capacity Function of Temperature Curve Name"),
                ("Peer f(flow) one", "Total Cooling Capacity Function of Flow Fraction Curve Name"),
                ("Peer EIR f(T)", "Energy Input Ratio Function of Temperature Curve Name"),
                ("Peer f(flow) one", "Energy Input Ratio Function of Flow Fraction Curve Name"),
                ("Peer part load fraction", "Part Load Fraction Correlation Curve Name"),
            )
        ]
    pairs = [
        ("Peer DX coil", "Name"),
        ("", "Availability Schedule Name"),
        ("Peer fan outlet", "Indoor Air Inlet Node Name"),
        ("Peer cooling coil outlet", "Indoor Air Outlet Node Name"),
        (SPEEDS, "Number of Speeds"),
        (SPEEDS, "Nominal Speed Level"),
        (
            rated["capacity_w"],
            "Gross Rated Total Cooling Capacity At Selected Nominal Speed Level {W}",
        ),
        (rated["flow_m3_s"], "Rated Air Flow Rate At Selected Nominal Speed Level {m3/s}"),
        (0, "Nominal Time for Condensate to Begin Leaving the Coil"),
        (0, "Initial Moisture Evaporation Rate Divided by Steady-State AC Latent Capacity"),
        (2.5, "Maximum Cycling Rate"),
        (60, "Latent Capacity Time Constant"),
        (60, "Fan Delay Time"),
        ("Peer part load fraction", "Energy Part Load Fraction Curve Name"),
        ("", "Condenser Air Inlet Node Name"),
        ("AirCooled", "Condenser Type"),
        (0, "Evaporative Condenser Pump Rated Power Consumption"),
        (0, "Crankcase Heater Capacity"),
        ("", "Crankcase Heater Capacity Function of Temperature Curve Name"),
        (10, "Maximum Outdoor Dry-Bulb Temperature for Crankcase Heater Operation"),
        (-25, "Minimum Outdoor Dry-Bulb Temperature for Compressor Operation"),
        ("", "Supply Water Storage Tank Name"),
        ("", "Condensate Collection Water Storage Tank Name"),
        (0, "Basin Heater Capacity"),
        (2, "Basin Heater Setpoint Temperature"),
        ("", "Basin Heater Operating Schedule Name"),
    ]
    # the COPs are per flow, the same for every member of the family: from the rated unit
    for k, cop in enumerate(_speed_cops(_rated()), start=1):
        s = k / SPEEDS
        pairs += [
            (
                s * rated["capacity_w"],
                "Speed %d Reference Unit Gross Rated Total Cooling Capacity {W}" % k,
            ),
            (rated["shr"], "Speed %d Reference Unit Gross Rated Sensible Heat Ratio" % k),
            (cop, "Speed %d Reference Unit Gross Rated Cooling COP" % k),
            (s * rated["flow_m3_s"], "Speed %d Reference Unit Rated Air Flow Rate {m3/s}" % k),
            ("", "2017 Speed %d Rated Evaporator Fan Power Per Volume Flow Rate" % k),
            ("", "2023 Speed %d Rated Evaporator Fan Power Per Volume Flow Rate" % k),
            ("", "Speed %d Reference Unit Rated Condenser Air Flow Rate" % k),
            ("", "Speed %d Reference Unit Rated Pad Effectiveness of Evap Precooling" % k),
            (
                "Peer capacity f(T)",
                "Speed %d Total Cooling Capacity Function of Temperature Curve Name" % k,
            ),
            (
                "Peer f(flow) one",
                "Speed %d Total Cooling Capacity Function of Air Flow Fraction Curve Name" % k,
            ),
            ("Peer EIR f(T)", "Speed %d Energy Input Ratio Function of Temperature Curve Name" % k),
            (
                "Peer f(flow) one",
                "Speed %d Energy Input Ratio Function of Air Flow Fraction Curve Name" % k,
            ),
        ]
    return [make("Coil:Cooling:DX:VariableSpeed", *pairs)]


def sized(rated: dict, design_flow_kg_s: float, p=physics.BRACKWATER) -> dict:
    """The rated figures of the peer of a unit scaled to this design flow: the unit's family
    (unit/family.py) keeps everything per flow, so capacity and air flow scale with the flow and
    the COPs, the sensible heat ratio and the fan's pressure (its power per flow) stay."""
    share = design_flow_kg_s / p.design_supply_flow
    return {
        **rated,
        "capacity_w": rated["capacity_w"] * share,
        "flow_m3_s": rated["flow_m3_s"] * share,
    }


def peer_objects(prepared, kind: str) -> list:
    """The prepared copy of the model with the peer on its zone, sized like the unit run there
    (prepared.parameters' design flow and minimum outdoor air)."""
    return list(prepared.objects) + zone_peer_objects(
        prepared.model.zone,
        kind,
        prepared.parameters.design_flow_kg_s,
        prepared.parameters.min_outdoor_air_kg_s,
    )


TAG_PREFIX = "Peer"


def tagged(objects: list, zone_tag: str) -> list:
    """The objects of one zone's peer with "Peer <tag>" for "Peer" in every name (several zones,
    each with a peer of its own)."""
    import re

    from quillmere_tools.eplus.idf import IdfObject

    if not zone_tag:
        return list(objects)
    pattern = re.compile(r"(?<![A-Za-z0-9_])Peer(?= )")
    return [
        IdfObject(
            o.kind, [pattern.sub("Peer " + zone_tag, f) for f in o.fields], o.line, list(o.comments)
        )
        for o in objects
    ]


def zone_view(series: Series, zone_tag: str, tags: tuple) -> Series:
    """The series as a one-zone peer run of this zone would have it."""
    if not zone_tag:
        return series
    own = "PEER %s " % zone_tag.upper()
    others = ["PEER %s " % t.upper() for t in tags if t != zone_tag]
    values = {}
    for (key, name), column in series.values.items():
        if any(key.startswith(o) for o in others):
            continue
        values[("PEER " + key[len(own) :] if key.startswith(own) else key, name)] = column
    return Series(series.times, series.step_s, values)


def zone_peer_objects(
    zone: str, kind: str, design_flow_kg_s: float, min_outdoor_air_kg_s: float
) -> list:
    """The peer's objects on one zone, sized like a unit of this design flow."""
    rated = sized(_rated(), design_flow_kg_s)
    air, ret = eplus_model.zone_nodes(zone)
    outdoor_air_m3_s = min_outdoor_air_kg_s / physics.STANDARD_AIR_DENSITY
    objects = (
        _curves()
        + _coil(kind, rated)
        + [
            make(
                "Schedule:Constant",
                ("Peer cycling fan", "Name"),
                ("Peer fraction", "Schedule Type Limits Name"),
                (0, "Hourly Value"),
            ),
            make(
                "Schedule:Constant",
                ("Peer off", "Name"),
                ("Peer fraction", "Schedule Type Limits Name"),
                (0, "Hourly Value"),
            ),
            make(
                "ScheduleTypeLimits",
                ("Peer fraction", "Name"),
                (0, "Lower Limit Value"),
                (1, "Upper Limit Value"),
                ("Continuous", "Numeric Type"),
            ),
            make("OutdoorAir:NodeList", ("Peer outdoor air", "Node or NodeList Name 1")),
            make(
                "OutdoorAir:Mixer",
                ("Peer mixer", "Name"),
                ("Peer mixed air", "Mixed Air Node Name"),
                ("Peer outdoor air", "Outdoor Air Stream Node Name"),
                ("Peer relief air", "Relief Air Stream Node Name"),
                ("Peer return", "Return Air Stream Node Name"),
            ),
            make(
                "Fan:OnOff",
                ("Peer supply fan", "Name"),
                ("", "Availability Schedule Name"),
                (rated["fan_efficiency"], "Fan Total Efficiency"),
                (rated["fan_pa"], "Pressure Rise {Pa}"),
                (rated["flow_m3_s"], "Maximum Flow Rate {m3/s}"),
                (1.0, "Motor Efficiency"),
                (1.0, "Motor In Airstream Fraction"),
                ("Peer mixed air", "Air Inlet Node Name"),
                ("Peer fan outlet", "Air Outlet Node Name"),
                ("Peer fan power f(speed)", "Fan Power Ratio Function of Speed Ratio Curve Name"),
            ),
            # the packaged unit's heating coil is required by the object but never runs: heating is
            # the ideal-loads duct's, as in the unit's run
            make(
                "Coil:Heating:Electric",
                ("Peer heating coil", "Name"),
                ("Peer off", "Availability Schedule Name"),
                (1.0, "Efficiency"),
                (1000.0, "Nominal Capacity {W}"),
                ("Peer cooling coil outlet", "Air Inlet Node Name"),
                ("Peer supply inlet", "Air Outlet Node Name"),
            ),
            make(
                "ZoneHVAC:PackagedTerminalAirConditioner",
                (UNIT, "Name"),
                ("", "Availability Schedule Name"),
                ("Peer return", "Air Inlet Node Name"),
                ("Peer supply inlet", "Air Outlet Node Name"),
                ("OutdoorAir:Mixer", "Outdoor Air Mixer Object Type"),
                ("Peer mixer", "Outdoor Air Mixer Name"),
                (rated["flow_m3_s"], "Cooling Supply Air Flow Rate {m3/s}"),
                (rated["flow_m3_s"], "Heating Supply Air Flow Rate {m3/s}"),
                (0.0, "No Load Supply Air Flow Rate {m3/s}"),
                ("No", "No Load Supply Air Flow Rate Control Set To Low Speed"),
                (outdoor_air_m3_s, "Cooling Outdoor Air Flow Rate {m3/s}"),
                (outdoor_air_m3_s, "Heating Outdoor Air Flow Rate {m3/s}"),
                (0.0, "No Load Outdoor Air Flow Rate {m3/s}"),
                ("Fan:OnOff", "Supply Air Fan Object Type"),
                ("Peer supply fan", "Supply Air Fan Name"),
                ("Coil:Heating:Electric", "Heating Coil Object Type"),
                ("Peer heating coil", "Heating Coil Name"),
                (PEERS[kind], "Cooling Coil Object Type"),
                ("Peer DX coil", "Cooling Coil Name"),
                ("BlowThrough", "Fan Placement"),
                ("Peer cycling fan", "Supply Air Fan Operating Mode Schedule Name"),
            ),
            make(
                "ZoneHVAC:IdealLoadsAirSystem",
                (HEATING, "Name"),
                ("", "Availability Schedule Name"),
                ("Peer heating inlet", "Zone Supply Air Node Name"),
                ("Peer heating exhaust", "Zone Exhaust Air Node Name"),
                ("", "System Inlet Air Node Name"),
                (50, "Maximum Heating Supply Air Temperature {C}"),
                (13, "Minimum Cooling Supply Air Temperature {C}"),
                (0.0156, "Maximum Heating Supply Air Humidity Ratio"),
                (0.0077, "Minimum Cooling Supply Air Humidity Ratio"),
                ("NoLimit", "Heating Limit"),
                ("", ""),
                ("", ""),
                ("NoLimit", "Cooling Limit"),
                ("", ""),
                ("", ""),
                ("", "Heating Availability Schedule Name"),
                ("Peer off", "Cooling Availability Schedule Name"),
                ("None", "Dehumidification Control Type"),
                (0.7, "Cooling Sensible Heat Ratio"),
                ("None", "Humidification Control Type"),
            ),
            make(
                "ZoneHVAC:EquipmentList",
                ("Peer equipment", "Name"),
                ("SequentialLoad", "Load Distribution Scheme"),
                ("ZoneHVAC:PackagedTerminalAirConditioner", "Zone Equipment 1 Object Type"),
                (UNIT, "Zone Equipment 1 Name"),
                (1, "Zone Equipment 1 Cooling Sequence"),
                (2, "Zone Equipment 1 Heating or No-Load Sequence"),
                ("", ""),
                ("", ""),
                ("ZoneHVAC:IdealLoadsAirSystem", "Zone Equipment 2 Object Type"),
                (HEATING, "Zone Equipment 2 Name"),
                (2, "Zone Equipment 2 Cooling Sequence"),
                (1, "Zone Equipment 2 Heating or No-Load Sequence"),
                ("", ""),
                ("", ""),
            ),
            make(
                "NodeList",
                ("Peer inlets", "Name"),
                ("Peer supply inlet", "Node 1 Name"),
                ("Peer heating inlet", "Node 2 Name"),
            ),
            make(
                "NodeList",
                ("Peer exhausts", "Name"),
                ("Peer return", "Node 1 Name"),
                ("Peer heating exhaust", "Node 2 Name"),
            ),
            make(
                "ZoneHVAC:EquipmentConnections",
                (zone, "Zone Name"),
                ("Peer equipment", "Zone Conditioning Equipment List Name"),
                ("Peer inlets", "Zone Air Inlet Node or NodeList Name"),
                ("Peer exhausts", "Zone Air Exhaust Node or NodeList Name"),
                (air, "Zone Air Node Name"),
                (ret, "Zone Return Air Node or NodeList Name"),
            ),
        ]
    )
    from quillmere_tools.eplus.coupling import REPORTED, ZONE_REPORTED, SUPPLY_REPORTED

    wanted = (
        list(REPORTED)
        + [(zone, v) for v in ZONE_REPORTED]
        + [(HEATING, v) for v in SUPPLY_REPORTED]
    )
    wanted += [
        (UNIT, "Zone Packaged Terminal Air Conditioner %s" % v)
        for v in ("Electricity Rate", "Sensible Cooling Rate", "Latent Cooling Rate")
    ]
    wanted += [
        ("Peer DX coil", "Cooling Coil Runtime Fraction"),
        ("Peer DX coil", "Cooling Coil Electricity Rate"),
        ("Peer supply fan", "Fan Electricity Rate"),
        ("Peer outdoor air", "System Node Mass Flow Rate"),
    ]
    objects += [
        make(
            "Output:Variable",
            (k, "Key Value"),
            (v, "Variable Name"),
            ("Timestep", "Reporting Frequency"),
        )
        for k, v in wanted
    ]
    return objects


def peer_figures(kind: str, series: Series, zone: str, wall_s: float) -> BuildingFigures:
    power_kw = (
        column_or_nan(series, UNIT, "Zone Packaged Terminal Air Conditioner Electricity Rate")
        / 1000.0
    )
    on = column_or_nan(series, "Peer DX coil", "Cooling Coil Runtime Fraction") > 0.0
    outdoor = column_or_nan(series, "Peer outdoor air", "System Node Mass Flow Rate")
    figures = building_figures(kind, series, zone, HEATING, power_kw, on, outdoor, wall_s)
    step_h = series.step_s / 3600.0
    figures.sensible_kwh = (
        float(
            np.nansum(
                column_or_nan(
                    series, UNIT, "Zone Packaged Terminal Air Conditioner Sensible Cooling Rate"
                )
            )
        )
        * step_h
        / 1000.0
    )
    figures.latent_kwh = (
        float(
            np.nansum(
                column_or_nan(
                    series, UNIT, "Zone Packaged Terminal Air Conditioner Latent Cooling Rate"
                )
            )
        )
        * step_h
        / 1000.0
    )
    figures.mode_hours = {
        "coil on": float(
            np.nansum(column_or_nan(series, "Peer DX coil", "Cooling Coil Runtime Fraction"))
        )
        * step_h
    }
    return figures
