"""The zone the unit conditions: one lumped node for heat and one for moisture.

Heat: a capacitance C (air, furnishings, light structure) exchanges heat with outdoors through
a conductance UA (walls, roof and infiltration together), and receives internal sensible gains,
solar gains and the unit's delivered sensible heat QSensible (negative for cooling). Explicit
Euler over one step:

    T' = T + dt / C * (UA * (T_out - T) + gains + QSensible)

Each step the zone asks for the sensible heat rate that lands it exactly on the cooling set
point at the end of the step (negative W; 0 when it would stay at or below the set point), so
a delivered heat equal to the request lands it there.

Moisture: the zone air (with the moisture its furnishings buffer, as one mass M of air) gains
the internal latent gain (divided by the latent heat of vaporisation, 2.45 MJ/kg), exchanges
air with outdoors by infiltration m_inf, and receives the unit's supply air m_s at its humidity
ratio W_s while the same mass leaves at the zone's. Implicit Euler (stable at any step):

    M * (W' - W) / dt = m_s * W_s + m_inf * W_out + G_lat / h_fg - (m_s + m_inf) * W'

Humidity ratios are computed from relative humidity at the weather's pressure (psychrolib).

Heating: an ideal heater (no plant, no limit) holds the zone at its heating set point, 20 degC
in occupied hours and 15 degC (the set-back) in the others: after the unit's step it adds the
heat that lands the zone exactly on that set point at the end of the step, if it would end
below it. Its energy is the zone's, not the unit's. Without heating the zone floats (and its
hours below the heating set point are unmet hours).

Gains follow a schedule: occupied hours (08:00-18:00 by default) on working days (Monday to
Friday; every day of a design day) bring the full internal sensible and latent gains, other
hours a fraction of them (0 by default). The unit's minimum outdoor air is asked for in
occupied hours only, unless the zone is ventilated always. Solar gains are `solar_peak_w`
times the global horizontal irradiance over 1000 W/m2 where the weather has irradiance, else
half a sine between 06:00 and 19:00 peaking at `solar_peak_w`.

What the model ignores: heating plant (the heater is ideal), wall and roof thermal storage
apart from the one capacitance, the sensible heat of infiltration beyond UA, radiant exchange,
condensation on surfaces, and any heat of the unit's fans beyond what QSensible says.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Optional

import psychrolib

psychrolib.SetUnitSystem(psychrolib.SI)

LATENT_HEAT_J_KG = 2.45e6  # of vaporisation near room temperature
REFERENCE_IRRADIANCE = 1000.0  # W/m2 at which the solar gain reaches solar_peak_w


@dataclass(frozen=True)
class ZoneOptions:
    setpoint_c: float = 24.0  # cooling set point, degC
    sensible_gain_w: float = 30000.0  # internal sensible gains in occupied hours, W
    latent_gain_w: float = 6000.0  # internal latent gains in occupied hours, W
    unoccupied_gain_fraction: float = 0.0  # share of both gains outside occupied hours
    occupied_from_h: float = 8.0  # occupied hours of a working day, h
    occupied_to_h: float = 18.0
    weekends_occupied: bool = False  # True: Saturday and Sunday are working days too
    solar_peak_w: float = 15000.0  # solar gain at 1000 W/m2 (or at noon without irradiance), W
    capacitance_j_k: float = 30.0e6  # heat capacitance, J/K
    conductance_w_k: float = 1200.0  # to outdoors, infiltration included, W/K
    infiltration_kg_s: float = 0.2  # outdoor air exchanged, for the moisture balance, kg/s
    moisture_mass_kg: float = 10800.0  # air mass equivalent of the moisture store, kg
    initial_temp_c: Optional[float] = None  # None: the set point
    initial_rel_hum_pct: float = 50.0
    heating: bool = True  # False: no heater, the zone floats below its heating set point
    heating_setpoint_c: float = 20.0  # in occupied hours, degC
    heating_setback_c: float = 15.0  # in the other hours, degC
    ventilate_always: bool = False  # True: the minimum outdoor air in unoccupied hours too


def humidity_ratio(temp_c: float, rel_hum_pct: float, pressure_pa: float) -> float:
    """Humidity ratio of air at a dry-bulb and relative humidity (PsychroLib).

    Parameters:
        temp_c: dry-bulb temperature, degC.
        rel_hum_pct: relative humidity, percent (clamped to 0 ... 100).
        pressure_pa: total pressure, Pa (the weather's).

    Returns:
        The humidity ratio, kg/kg of dry air.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1.
    """
    return psychrolib.GetHumRatioFromRelHum(
        temp_c, min(max(rel_hum_pct, 0.0), 100.0) / 100.0, pressure_pa
    )


def relative_humidity(temp_c: float, w: float, pressure_pa: float) -> float:
    """Relative humidity of a state (PsychroLib).

    Parameters:
        temp_c: dry-bulb temperature, degC.
        w: humidity ratio, kg/kg of dry air.
        pressure_pa: total pressure, Pa.

    Returns:
        The relative humidity, percent, at most 100 (a supersaturated state reads as saturated).

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1.
    """
    vapour = psychrolib.GetVapPresFromHumRatio(max(w, 1e-9), pressure_pa)
    return min(100.0, 100.0 * vapour / psychrolib.GetSatVapPres(temp_c))


def is_working_day(hour_of_year: float, options: ZoneOptions, design_day: bool) -> bool:
    # 1 January of the reference year is a Monday: days 5 and 6 of each week are the weekend.
    """Whether an hour falls on a working day: Monday to Friday (1 January of the reference
    year is a Monday), every day with weekends occupied, and every day of a design day.

    Parameters:
        hour_of_year: hours since 1 January 00:00 of the reference year, h.
        options: the zone's options (ZoneOptions).
        design_day: True for a design day.

    Returns:
        True on a working day.
    """
    return design_day or options.weekends_occupied or int(hour_of_year // 24.0) % 7 < 5


def is_occupied(hour_of_year: float, options: ZoneOptions, design_day: bool) -> bool:
    """Whether the zone is occupied: from occupied_from_h to occupied_to_h of a working day.

    Parameters:
        hour_of_year: hours since 1 January 00:00 of the reference year, h.
        options: the zone's options (ZoneOptions).
        design_day: True for a design day.

    Returns:
        True in occupied hours.
    """
    hour = hour_of_year % 24.0
    return options.occupied_from_h <= hour < options.occupied_to_h and is_working_day(
        hour_of_year, options, design_day
    )


def internal_gain_share(hour_of_year: float, options: ZoneOptions, design_day: bool) -> float:
    """The share of the internal gains the zone has at an hour.

    Parameters:
        hour_of_year: hours since 1 January 00:00 of the reference year, h.
        options: the zone's options (ZoneOptions).
        design_day: True for a design day.

    Returns:
        1 in occupied hours, else the unoccupied fraction, -.
    """
    return (
        1.0 if is_occupied(hour_of_year, options, design_day) else options.unoccupied_gain_fraction
    )


def heating_setpoint(occupied: bool, options: ZoneOptions) -> float:
    """The heating set point in force, whether or not the zone has a heater to hold it (without
    one, the hours below it are unmet all the same).

    Parameters:
        occupied: whether the zone is occupied.
        options: the zone's options (ZoneOptions).

    Returns:
        The set point (occupied) or the set-back (unoccupied), degC.
    """
    return options.heating_setpoint_c if occupied else options.heating_setback_c


def minimum_outdoor_air(occupied: bool, options: ZoneOptions, flow_kg_s: float) -> float:
    """The minimum outdoor air the unit is asked for.

    Parameters:
        occupied: whether the zone is occupied.
        options: the zone's options (ZoneOptions).
        flow_kg_s: the minimum outdoor air flow of occupied hours, kg/s.

    Returns:
        `flow_kg_s` while the zone is occupied or ventilated always, else 0, kg/s.
    """
    return flow_kg_s if occupied or options.ventilate_always else 0.0


def solar_gain(hour_of_year: float, ghi_w_m2: float, options: ZoneOptions) -> float:
    """The zone's solar gain: solar_peak_w times the global horizontal irradiance over
    1000 W/m2 where the weather has irradiance, else half a sine between 06:00 and 19:00
    peaking at solar_peak_w.

    Parameters:
        hour_of_year: hours since 1 January 00:00 of the reference year, h.
        ghi_w_m2: global horizontal irradiance, W/m2, or NaN where the weather has none.
        options: the zone's options (ZoneOptions).

    Returns:
        The solar gain, W.
    """
    if not math.isnan(ghi_w_m2):
        return options.solar_peak_w * max(ghi_w_m2, 0.0) / REFERENCE_IRRADIANCE
    hour = hour_of_year % 24.0
    sunrise, sunset = 6.0, 19.0
    return (
        options.solar_peak_w * math.sin(math.pi * (hour - sunrise) / (sunset - sunrise))
        if sunrise < hour < sunset
        else 0.0
    )


class LumpedZone:
    """The zone's state (temperature, humidity ratio) and its step updates."""

    def __init__(self, options: ZoneOptions, pressure_pa: float):
        self.options = options
        self.temp_c = (
            options.setpoint_c if options.initial_temp_c is None else options.initial_temp_c
        )
        self.w = humidity_ratio(self.temp_c, options.initial_rel_hum_pct, pressure_pa)

    def heat_flow(self, outdoor_temp_c: float, gains_w: float) -> float:
        """Heat into the zone from outdoors and the gains, without the unit:
        UA * (T_out - T) + gains.

        Parameters:
            outdoor_temp_c: outdoor dry-bulb, degC.
            gains_w: internal and solar sensible gains, W.

        Returns:
            The heat flow into the zone, W.
        """
        return self.options.conductance_w_k * (outdoor_temp_c - self.temp_c) + gains_w

    def sensible_request(self, outdoor_temp_c: float, gains_w: float, step_s: float) -> float:
        """The sensible heat rate that lands the zone exactly on its cooling set point at the end
        of the step: C * (T_set - T) / dt - heat_flow.

        Parameters:
            outdoor_temp_c: outdoor dry-bulb, degC.
            gains_w: internal and solar sensible gains, W.
            step_s: the step, s.

        Returns:
            The request, W: negative (cooling), or 0 when the zone would end at or below the set
            point.
        """
        needed = self.options.capacitance_j_k * (
            self.options.setpoint_c - self.temp_c
        ) / step_s - self.heat_flow(outdoor_temp_c, gains_w)
        return needed if needed < 0.0 else 0.0

    def heating_need(
        self,
        outdoor_temp_c: float,
        gains_w: float,
        delivered_w: float,
        setpoint_c: float,
        step_s: float,
    ) -> float:
        """The heat that the ideal heater adds, with the unit's delivered heat, to end the step on
        the heating set point.

        Parameters:
            outdoor_temp_c: outdoor dry-bulb, degC.
            gains_w: internal and solar sensible gains, W.
            delivered_w: the unit's delivered sensible heat, W (negative for cooling).
            setpoint_c: the heating set point in force, degC.
            step_s: the step, s.

        Returns:
            The heater's heat, W; 0 when the zone would end at or above the set point.
        """
        needed = (
            self.options.capacitance_j_k * (setpoint_c - self.temp_c) / step_s
            - self.heat_flow(outdoor_temp_c, gains_w)
            - delivered_w
        )
        return needed if needed > 0.0 else 0.0

    def advance(
        self,
        outdoor_temp_c: float,
        outdoor_w: float,
        gains_w: float,
        latent_gain_w: float,
        delivered_w: float,
        supply_flow_kg_s: float,
        supply_w: float,
        step_s: float,
    ) -> None:
        """One step of the zone: temperature by explicit Euler, humidity ratio by implicit Euler
        (the module's equations); updates temp_c and w.

        Parameters:
            outdoor_temp_c: outdoor dry-bulb, degC.
            outdoor_w: outdoor humidity ratio, kg/kg.
            gains_w: internal and solar sensible gains, W.
            latent_gain_w: internal latent gains, W.
            delivered_w: all the sensible heat the zone gets besides its gains (the unit's and the
                heater's), W.
            supply_flow_kg_s: the unit's supply air flow, kg/s.
            supply_w: the supply air's humidity ratio, kg/kg.
            step_s: the step, s.

        Returns:
            None.
        """
        o = self.options
        self.temp_c += (
            step_s / o.capacitance_j_k * (self.heat_flow(outdoor_temp_c, gains_w) + delivered_w)
        )
        inflow = (
            supply_flow_kg_s * supply_w
            + o.infiltration_kg_s * outdoor_w
            + latent_gain_w / LATENT_HEAT_J_KG
        )
        self.w = (o.moisture_mass_kg * self.w / step_s + inflow) / (
            o.moisture_mass_kg / step_s + supply_flow_kg_s + o.infiltration_kg_s
        )
