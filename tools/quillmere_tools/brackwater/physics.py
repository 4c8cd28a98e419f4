"""Physical models of the default unit, Brackwater: a packaged rooftop unit of 35 tons
(123 kW gross total at the AHRI 340/360 rating point) with a design supply air flow of 7 kg/s, a
variable-speed compressor and an indirect evaporative stage on its outdoor-air intake. Four
operating modes, in this order:

0  ventilation: outdoor and return air mixed, supply fan only;
1  indirect evaporative cooling: the outdoor-air stream is cooled sensibly toward its own
   wet-bulb in a plate exchanger whose wet side is swept by outdoor (scavenger) air, then mixed
   with the return air;
2  vapour-compression cooling: a dehumidifying direct-expansion coil on the mixed air;
3  mode 1's exchanger on the outdoor air ahead of mode 2's coil.

Every mode is a function of the curve variables (outdoor dry-bulb degC, outdoor humidity ratio,
return dry-bulb degC, return humidity ratio, supply flow fraction X, outdoor-air fraction Y) and
gives the three curve outputs: supply dry-bulb degC, supply relative humidity in percent and
electrical power in W. The curves of Config.csv are least-squares fits of these functions.

Air states use PsychroLib in SI units at the standard pressure 101 325 Pa, the pressure the unit
works at. Mixing is by mass: mixed = Y * outdoor + (1 - Y) * return, for dry-bulb and humidity
ratio alike. Every assumption and its source is listed in resources/README.md.
"""

import math
from dataclasses import dataclass
from functools import lru_cache
from typing import Optional, Sequence, Tuple

import psychrolib

from quillmere_tools.unit import rule

psychrolib.SetUnitSystem(psychrolib.SI)

PRESSURE_PA = 101325.0
CP_AIR = 1.006  # kJ/(kg K), dry air; fan heat only (the coil works with enthalpies)
# Standard air (0.075 lb/ft3) for volume flows in cfm, the way ratings quote them.
STANDARD_AIR_DENSITY = 1.2014  # kg/m3
CFM_PER_M3S = 2118.88
W_PER_BTUH = 0.29307107
KW_PER_TON = 3.5168525


# The AHRI 340/360 standard rating point: 95 degF outdoor, 80/67 degF entering the coil, all
# return air, full flow.
AHRI_OUTDOOR_TEMP = 35.0
AHRI_ENTERING_TEMP = 26.67
AHRI_ENTERING_WET_BULB = 19.44

MODE_NAMES = (
    "Ventilation",
    "IndirectEvaporative",
    "VapourCompression",
    "IndirectEvaporativeAndVapourCompression",
)


@dataclass(frozen=True)
class UnitParameters:
    design_supply_flow: float = 7.0  # kg/s at X = 1 (12 350 cfm of standard air)
    # Supply fan: 700 Pa total at design flow (filter 150, wet coil 200, cabinet and mixing
    # box 100, external static 250) at a fan, motor and drive efficiency of 0.62: 6.58 kW,
    # 0.53 W/cfm. Variable speed; by the fan affinity laws the pressure of the unit and its
    # ducts goes with the square of the flow, except a share held whatever the flow (the
    # duct static pressure the zone dampers need), so power = design * X * (f + (1 - f) X^2).
    supply_fan_pressure: float = 700.0  # Pa at X = 1
    fan_efficiency: float = 0.62
    fixed_pressure_share: float = 0.35
    # Indirect evaporative exchanger on the outdoor air. Its dry (primary) channels are laminar,
    # so their pressure drop goes with the flow and adds power with the square of the outdoor
    # air flow to the supply fan: 150 Pa at the full design flow. The scavenger fan, on a
    # variable-speed drive, blows 0.8 of the outdoor air flow over the laminar wet side, so its
    # power also goes with the square of that flow: 2.0 kW at the full design flow (4.7 m3/s at
    # 250 Pa). The spray pump runs whenever the exchanger does.
    exchanger_primary_pressure: float = 150.0
    scavenger_fan_power: float = 2.0  # kW at X * Y = 1
    pump_power: float = 0.75  # kW, a 1 hp spray pump
    # Wet-bulb effectiveness (t_in - t_out) / (t_in - t_wb) of the exchanger: 0.70 at the full
    # design flow of outdoor air, 0.80 as the flow tends to zero (longer residence time, more
    # scavenger air per unit of primary air).
    effectiveness_at_no_flow: float = 0.80
    effectiveness_drop_to_full_flow: float = 0.10
    # Direct-expansion coil: gross total capacity at the AHRI point and full speed; leaving
    # state = apparatus dew point + bypass factor * (entering - apparatus dew point).
    rated_gross_capacity: float = 123.0  # kW at AHRI, full speed
    rated_bypass_factor: float = 0.10  # at design flow
    # Air-side NTU of the coil varies as flow ** -0.4 (air-side coefficient with velocity **
    # 0.6), so bypass factor = rated ** (X ** -0.4).
    bypass_flow_exponent: float = -0.4
    # Capacity and compressor power at full speed against the AHRI point, per K of entering
    # wet-bulb and of outdoor dry-bulb (typical of R-410A scroll rooftop units).
    capacity_per_k_wet_bulb: float = 0.030
    capacity_per_k_outdoor: float = -0.008
    power_per_k_wet_bulb: float = 0.006
    power_per_k_outdoor: float = 0.010
    # Compressor power at the AHRI point, full speed (gross COP 4.8), and the condenser fans
    # (EC motors, speed with compressor speed, power with its cube).
    rated_compressor_power: float = 25.5  # kW
    condenser_fan_power: float = 2.6  # kW at full speed
    # Variable-speed compressor whose speed follows the supply flow (speed = X), so that the
    # coil keeps its full-load leaving state as the unit turns down; the operating region's
    # lowest X (0.1) is its lowest speed. Ratio of its power per capacity at speed s to that at full
    # speed: a + b s + c s^2 with a + b + c = 1 (an inverter scroll gains about 7 % at half
    # its speed).
    part_speed_eir: tuple = (1.00, -0.30, 0.30)
    # Below its lowest speed (only in the part-load rating) the compressor cycles; degradation
    # coefficient of the time-averaged power.
    cycling_degradation: float = 0.15


BRACKWATER = UnitParameters()


@dataclass(frozen=True)
class ModeEnvelope:
    """Where a mode may run: its operating region (X and Y corners, counter-clockwise from the
    corner of smallest X and smallest Y) and its outdoor limits (degC, and relative humidity as
    a fraction)."""

    corners_x: tuple
    corners_y: tuple
    temp_low: float
    temp_high: float
    rh_low: float
    rh_high: float


# Climate envelope over which the curves are fitted and may be trusted: outdoor air that can
# exist (dew point at or below the dry-bulb) from mild to the hottest and most humid US design
# conditions, and return air as a conditioned zone has it.
CLIMATE_OUTDOOR_TEMP = (10.0, 46.0)
CLIMATE_OUTDOOR_DEW_POINT = (-5.0, 26.0)
CLIMATE_OUTDOOR_WET_BULB_MAX = 28.0
CLIMATE_RETURN_TEMP = (21.0, 29.0)
CLIMATE_RETURN_RH = (30.0, 65.0)  # percent

# The fan modes run from 15 % flow. The compressor modes run from 10 % flow and compressor
# speed (a variable-speed lead compressor in a tandem turns a unit of this size down that far),
# and take at most half outdoor air at full flow, rising to 80 % at the lowest flow so that the
# minimum ventilation a master asks for (0.5 kg/s is 71 % of the flow at X = 0.1) can be met: the
# coil is sized for a return-air load, and outdoor air cool enough to take in freely is
# better used by mode 0. At its lowest flow mode 2 delivers from about 15 kW of sensible
# cooling with little outdoor air down to a few kW with mostly hot outdoor air, so the unit
# follows an evening's small loads instead of switching on and off. Mode 3 starts at 30 % flow:
# below that the exchanger's pump costs about what precooling so little outdoor air saves.
#
# Outdoor limits (ENV_CON; relative humidity as a fraction): the box in dry-bulb and relative
# humidity around the outdoor states each mode's curves may be trusted at (limits.py checks
# them against the fit and reports what lies inside the box but outside those states):
# - modes 1 to 3, the climate envelope: 10 to 46 degC; humidity from the envelope's driest air
#   at its hottest (a dew point of -5 degC at 46 degC, 3.98 %, rounded up) to saturation;
# - mode 0 from -5 degC, the envelope's lowest dew point: below 10 degC its supply temperature
#   and power curves are exact (mixing and fan heat, the fans' draw), and its supply humidity
#   holds the accuracy it has in the envelope for air down to that dew point. Mode 0 cools only
#   with outdoor air cooler than the return air, at most 29 degC in the envelope, so it ends
#   there; its humidity runs from the envelope's driest air at 29 degC (10.02 %, rounded up).
# A box cannot follow the envelope's dew-point and wet-bulb bounds: it also takes in air drier
# than a -5 degC dew point at the cool end and, for modes 1 to 3, air more humid than a 26 degC
# dew point or a 28 degC wet-bulb at the hot end; there the curves are extrapolated, and the
# unit does not report it (FitErrors.md gives the errors).
VENTILATION_OUTDOOR_TEMP = (CLIMATE_OUTDOOR_DEW_POINT[0], CLIMATE_RETURN_TEMP[1])


def driest_rel_hum(temp: float) -> float:
    """The relative humidity of the climate envelope's driest air (its lowest dew point,
    CLIMATE_OUTDOOR_DEW_POINT[0]) at a dry-bulb, rounded up to a thousandth.

    Parameters:
        temp: dry-bulb temperature, degC.

    Returns:
        The relative humidity as a fraction (0 to 1), as ENV_CON rows state it.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, Psychrometrics.
    """
    vapour = psychrolib.GetSatVapPres(CLIMATE_OUTDOOR_DEW_POINT[0])
    return math.ceil(1000.0 * vapour / psychrolib.GetSatVapPres(temp)) / 1000.0


_CLIMATE_LIMITS = dict(
    temp_low=CLIMATE_OUTDOOR_TEMP[0],
    temp_high=CLIMATE_OUTDOOR_TEMP[1],
    rh_low=driest_rel_hum(CLIMATE_OUTDOOR_TEMP[1]),
    rh_high=1.0,
)
_VENTILATION_LIMITS = dict(
    temp_low=VENTILATION_OUTDOOR_TEMP[0],
    temp_high=VENTILATION_OUTDOOR_TEMP[1],
    rh_low=driest_rel_hum(VENTILATION_OUTDOOR_TEMP[1]),
    rh_high=1.0,
)
ENVELOPES = (
    ModeEnvelope((0.15, 1.0, 1.0, 0.15), (0.0, 0.0, 1.0, 1.0), **_VENTILATION_LIMITS),
    ModeEnvelope((0.15, 1.0, 1.0, 0.15), (0.0, 0.0, 1.0, 1.0), **_CLIMATE_LIMITS),
    ModeEnvelope((0.1, 1.0, 1.0, 0.1), (0.0, 0.0, 0.5, 0.8), **_CLIMATE_LIMITS),
    ModeEnvelope((0.3, 1.0, 1.0, 0.3), (0.0, 0.0, 0.5, 0.7), **_CLIMATE_LIMITS),
)


def inside_region(
    corners_x: Sequence[float],
    corners_y: Sequence[float],
    x: float,
    y: float,
    tolerance: float = 1e-9,
) -> bool:
    """Whether a point lies in an operating region: a convex quadrilateral whose corners run
    counter-clockwise, the point on the left of, or on, every edge.

    Parameters:
        corners_x, corners_y: the four corners' flow fractions X and outdoor-air fractions Y, -.
        x, y: the point's flow fraction and outdoor-air fraction, -.
        tolerance: how far outside an edge still counts as on it, in the cross product of the
            edge and the point (units of X times Y).

    Returns:
        True inside or on the boundary, else False.
    """
    xs, ys = corners_x, corners_y
    for i in range(4):
        j = (i + 1) % 4
        if (xs[j] - xs[i]) * (y - ys[i]) - (ys[j] - ys[i]) * (x - xs[i]) < -tolerance:
            return False
    return True


# The coil's iterations need the saturation state and the wet-bulb many thousand times per
# mode; they are computed here with the same relations PsychroLib uses (ASHRAE Handbook --
# Fundamentals 2017, ch. 1: the Hyland-Wexler saturation pressure, eq. 5 and 6, and the
# wet-bulb relation, eq. 33 and 35), without its per-call unit checks and with a faster
# root search for the wet-bulb.
_WATER_MOLAR_RATIO = 0.621945
_TRIPLE_POINT = 0.01


def saturation_pressure(temp: float) -> float:
    """Saturation vapour pressure over liquid water, or over ice at and below the triple point
    (0.01 degC), as PsychroLib computes it.

    Parameters:
        temp: dry-bulb temperature, degC.

    Returns:
        The saturation vapour pressure, Pa.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, equations 5 (over ice) and 6 (over
        water), the Hyland-Wexler relations.
    """
    t = temp + 273.15
    if temp <= _TRIPLE_POINT:
        ln = (
            -5.6745359e3 / t
            + 6.3925247
            - 9.677843e-3 * t
            + 6.2215701e-7 * t * t
            + 2.0747825e-9 * t**3
            - 9.484024e-13 * t**4
            + 4.1635019 * math.log(t)
        )
    else:
        ln = (
            -5.8002206e3 / t
            + 1.3914993
            - 4.8640239e-2 * t
            + 4.1764768e-5 * t * t
            - 1.4452093e-8 * t**3
            + 6.5459673 * math.log(t)
        )
    return math.exp(ln)


def saturation_w(temp: float) -> float:
    """Humidity ratio of saturated air at PRESSURE_PA.

    Parameters:
        temp: dry-bulb temperature, degC.

    Returns:
        The saturation humidity ratio, kg of water vapour per kg of dry air.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, equation 23.
    """
    vapour = saturation_pressure(temp)
    return _WATER_MOLAR_RATIO * vapour / (PRESSURE_PA - vapour)


def _humidity_ratio_from_wet_bulb(temp, wet):
    """Humidity ratio of air at a dry-bulb and thermodynamic wet-bulb, at PRESSURE_PA.

    Parameters:
        temp: dry-bulb temperature, degC.
        wet: thermodynamic wet-bulb temperature, degC (over ice below 0 degC).

    Returns:
        The humidity ratio, kg/kg of dry air.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, equations 33 and 35.
    """
    ws = saturation_w(wet)
    if wet >= 0.0:
        return ((2501.0 - 2.326 * wet) * ws - 1.006 * (temp - wet)) / (
            2501.0 + 1.86 * temp - 4.186 * wet
        )
    return ((2830.0 - 0.24 * wet) * ws - 1.006 * (temp - wet)) / (2830.0 + 1.86 * temp - 2.1 * wet)


def _root(function, low, high, f_low, f_high, tolerance=1e-9, iterations=100):
    """The root of a function that changes sign once between low and high (f_low and f_high
    its values there), by regula falsi with the Illinois modification."""
    side, middle = 0, high
    for _ in range(iterations):
        middle = (low * f_high - high * f_low) / (f_high - f_low)
        f_middle = function(middle)
        if (f_middle > 0.0) == (f_low > 0.0):
            low, f_low = middle, f_middle
            if side == -1:
                f_high *= 0.5
            side = -1
        else:
            high, f_high = middle, f_middle
            if side == 1:
                f_low *= 0.5
            side = 1
        if high - low < tolerance or f_middle == 0.0:
            break
    return middle


@lru_cache(maxsize=None)
def wet_bulb(temp: float, w: float) -> float:
    """Thermodynamic wet-bulb temperature of air at a dry-bulb and humidity ratio: the root of
    the wet-bulb relation between -60 degC and the dry-bulb, by regula falsi with the Illinois
    modification, to a nano-kelvin.

    Parameters:
        temp: dry-bulb temperature, degC.
        w: humidity ratio, kg/kg of dry air.

    Returns:
        The wet-bulb temperature, degC (the dry-bulb for saturated or supersaturated air).

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, equations 33 and 35; M. Dowell and
        P. Jarratt, "A modified regula falsi method for computing the root of an equation",
        BIT 11 (1971), 168-174.
    """
    low, high = -60.0, temp
    f_low = _humidity_ratio_from_wet_bulb(temp, low) - w
    f_high = _humidity_ratio_from_wet_bulb(temp, high) - w
    if f_high <= 0.0:
        return temp
    if f_low >= 0.0:
        return low
    return _root(lambda t: _humidity_ratio_from_wet_bulb(temp, t) - w, low, high, f_low, f_high)


# The exchanger's wet side runs at the outdoor wet-bulb.
outdoor_wet_bulb = wet_bulb
# Humidity ratio (kg/kg) of air at a dry-bulb and wet-bulb, the relation wet_bulb inverts.
humidity_ratio_from_wet_bulb = _humidity_ratio_from_wet_bulb


def humidity_ratio(temp: float, rh_percent: float) -> float:
    """Humidity ratio of air at a dry-bulb and relative humidity, at PRESSURE_PA (PsychroLib).

    Parameters:
        temp: dry-bulb temperature, degC.
        rh_percent: relative humidity, percent.

    Returns:
        The humidity ratio, kg/kg of dry air.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, Psychrometrics.
    """
    return psychrolib.GetHumRatioFromRelHum(temp, rh_percent / 100.0, PRESSURE_PA)


def humidity_ratio_at_dew_point(dew_point: float) -> float:
    """Humidity ratio of air with a given dew point, at PRESSURE_PA (PsychroLib).

    Parameters:
        dew_point: dew-point temperature, degC.

    Returns:
        The humidity ratio, kg/kg of dry air.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, Psychrometrics.
    """
    return psychrolib.GetHumRatioFromVapPres(psychrolib.GetSatVapPres(dew_point), PRESSURE_PA)


def relative_humidity_percent(temp: float, w: float) -> float:
    """Relative humidity of a state, at PRESSURE_PA (PsychroLib).

    Parameters:
        temp: dry-bulb temperature, degC.
        w: humidity ratio, kg/kg of dry air.

    Returns:
        The relative humidity, percent; a state beyond saturation reads 100.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, Psychrometrics.
    """
    vapour = psychrolib.GetVapPresFromHumRatio(w, PRESSURE_PA)
    return min(100.0, 100.0 * vapour / psychrolib.GetSatVapPres(temp))


def enthalpy(temp: float, w: float) -> float:
    """Moist-air enthalpy (PsychroLib).

    Parameters:
        temp: dry-bulb temperature, degC.
        w: humidity ratio, kg/kg of dry air.

    Returns:
        The enthalpy, kJ per kg of dry air.

    References:
        ASHRAE Handbook -- Fundamentals (2017), chapter 1, equation 32.
    """
    return psychrolib.GetMoistAirEnthalpy(temp, w) / 1000.0  # kJ/kg


def _fan_power(pressure_pa, flow_kg_s, fraction, p, fixed_share=0.0):
    """Fan power (kW) at a fraction of its design flow: design volume flow * pressure /
    efficiency, scaled by the fan law above (the plain cube law when nothing is held fixed)."""
    design = flow_kg_s / STANDARD_AIR_DENSITY * pressure_pa / p.fan_efficiency / 1000.0
    return design * fraction * (fixed_share + (1.0 - fixed_share) * fraction * fraction)


def supply_fan_power(p: UnitParameters, x: float) -> float:
    """Supply fan power at a flow fraction: the design power (design volume flow of standard air
    times supply_fan_pressure over fan_efficiency) times X (f + (1 - f) X^2), f the pressure
    share held whatever the flow (the fan affinity laws with a fixed duct static pressure).

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        x: supply flow fraction X of the design flow, -.

    Returns:
        The fan's electrical power, kW (all of it heats the supply air).
    """
    return _fan_power(p.supply_fan_pressure, p.design_supply_flow, x, p, p.fixed_pressure_share)


def _fan_heat(power_kw, flow):
    # The draw-through fan's motor sits in the supply air: all its power heats the air.
    return power_kw / (flow * CP_AIR)


def exchanger_effectiveness(p: UnitParameters, primary_fraction: float) -> float:
    """Wet-bulb effectiveness (t_in - t_out) / (t_in - t_wb) of the indirect evaporative
    exchanger, falling linearly from effectiveness_at_no_flow with its primary (outdoor) flow.

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        primary_fraction: the exchanger's primary flow as a fraction of the design flow, X * Y, -.

    Returns:
        The effectiveness, -.
    """
    return p.effectiveness_at_no_flow - p.effectiveness_drop_to_full_flow * primary_fraction


def exchanger_primary_fan_power(p: UnitParameters, x: float, y: float) -> float:
    """What the exchanger's dry side adds to the supply fan: the primary flow is the outdoor air,
    X * Y of the design flow, through laminar channels, so the power goes with its square. This
    work, like the supply fan's, ends up as heat in the supply air.

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        x: supply flow fraction X, -.
        y: outdoor-air fraction Y, -.

    Returns:
        The added fan power, kW.
    """
    design = (
        p.design_supply_flow
        / STANDARD_AIR_DENSITY
        * p.exchanger_primary_pressure
        / p.fan_efficiency
        / 1000.0
    )
    return design * (x * y) * (x * y)


def exchanger_wet_side_power(p: UnitParameters, x: float, y: float) -> float:
    """The exchanger's scavenger fan (with the square of the outdoor air flow) and its spray
    pump; their heat leaves with the scavenger air.

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        x: supply flow fraction X, -.
        y: outdoor-air fraction Y, -.

    Returns:
        The power, kW.
    """
    return p.scavenger_fan_power * ((x * y) * (x * y)) + p.pump_power


def supply_air_fans(mode: int, p: UnitParameters, x: float, y: float) -> float:
    """Fan power whose heat reaches the supply air: the supply fan, and in modes 1 and 3 the
    exchanger's dry side.

    Parameters:
        mode: the mode, 0 to 3.
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        x: supply flow fraction X, -.
        y: outdoor-air fraction Y, -.

    Returns:
        The power, kW.
    """
    power = supply_fan_power(p, x)
    if mode in (1, 3):
        power += exchanger_primary_fan_power(p, x, y)
    return power


def _precooled_outdoor(p, outdoor_temp, outdoor_w, x, y):
    eff = exchanger_effectiveness(p, x * y)
    return outdoor_temp - eff * (outdoor_temp - outdoor_wet_bulb(outdoor_temp, outdoor_w))


def bypass_factor(p: UnitParameters, x: float) -> float:
    """Bypass factor of the direct-expansion coil at a flow fraction: rated_bypass_factor **
    (X ** bypass_flow_exponent), the air-side NTU going with the flow to that power.

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        x: supply flow fraction X, -.

    Returns:
        The bypass factor, -.

    References:
        ASHRAE Handbook -- HVAC Systems and Equipment, the apparatus dew point and bypass factor
        method of rating cooling coils.
    """
    return p.rated_bypass_factor ** (x**p.bypass_flow_exponent)


def full_speed_capacity(p: UnitParameters, entering_wet_bulb: float, outdoor_temp: float) -> float:
    """Gross total capacity of the coil at full compressor speed and design flow, linear in the
    entering wet-bulb and the outdoor dry-bulb about the AHRI 340/360 rating point.

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        entering_wet_bulb: wet-bulb of the air entering the coil, degC.
        outdoor_temp: outdoor dry-bulb at the condenser, degC.

    Returns:
        The capacity, kW.

    References:
        AHRI Standard 340/360, the standard rating conditions (35 degC outdoor, 26.67 degC
        dry-bulb / 19.44 degC wet-bulb entering).
    """
    return p.rated_gross_capacity * (
        1.0
        + p.capacity_per_k_wet_bulb * (entering_wet_bulb - AHRI_ENTERING_WET_BULB)
        + p.capacity_per_k_outdoor * (outdoor_temp - AHRI_OUTDOOR_TEMP)
    )


def full_speed_compressor_power(
    p: UnitParameters, entering_wet_bulb: float, outdoor_temp: float
) -> float:
    """Compressor power at full speed, linear in the entering wet-bulb and the outdoor
    dry-bulb about the AHRI 340/360 rating point.

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        entering_wet_bulb: wet-bulb of the air entering the coil, degC.
        outdoor_temp: outdoor dry-bulb at the condenser, degC.

    Returns:
        The compressor's electrical power, kW.

    References:
        AHRI Standard 340/360, the standard rating conditions.
    """
    return p.rated_compressor_power * (
        1.0
        + p.power_per_k_wet_bulb * (entering_wet_bulb - AHRI_ENTERING_WET_BULB)
        + p.power_per_k_outdoor * (outdoor_temp - AHRI_OUTDOOR_TEMP)
    )


def _leaving(temp_in, w_in, adp, bypass):
    """Leaving state of the coil for an apparatus dew point: both the dry-bulb and the humidity
    ratio on the straight line to the saturated state at the apparatus dew point; a dry coil
    (saturation there above the entering humidity) leaves the humidity unchanged."""
    w_adp = saturation_w(adp)
    temp_out = adp + bypass * (temp_in - adp)
    w_out = w_adp + bypass * (w_in - w_adp) if w_adp < w_in else w_in
    return temp_out, w_out


def coil_for_load(
    temp_in: float, w_in: float, x: float, load_kw: float, p: UnitParameters = BRACKWATER
) -> Tuple[float, float, float]:
    """Leaving state of the coil carrying a given load: the apparatus dew point where
    flow * (h_in - h_out) equals the load. The load falls steadily as the apparatus dew point
    rises toward the entering air; regula falsi (Illinois) between -40 degC and the entering
    dry-bulb, to a nano-kelvin.

    Parameters:
        temp_in: dry-bulb of the air entering the coil, degC.
        w_in: its humidity ratio, kg/kg.
        x: supply flow fraction X (the flow is design_supply_flow * X), -.
        load_kw: the coil's total load, kW.
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).

    Returns:
        (leaving dry-bulb degC, leaving humidity ratio kg/kg, apparatus dew point degC).

    References:
        The apparatus dew point and bypass factor method (ASHRAE Handbook -- HVAC Systems and
        Equipment); M. Dowell and P. Jarratt, BIT 11 (1971), 168-174.
    """
    flow = p.design_supply_flow * x
    bypass = bypass_factor(p, x)
    h_in = enthalpy(temp_in, w_in)

    def excess(adp):
        t, w = _leaving(temp_in, w_in, adp, bypass)
        return flow * (h_in - enthalpy(t, w)) - load_kw

    low, high = -40.0, temp_in
    f_low, f_high = excess(low), excess(high)
    if f_low <= 0.0:
        return _leaving(temp_in, w_in, low, bypass) + (low,)
    adp = _root(excess, low, high, f_low, f_high)
    return _leaving(temp_in, w_in, adp, bypass) + (adp,)


DRY_COIL_ITERATIONS = 30


@lru_cache(maxsize=None)
def coil(
    temp_in: float, w_in: float, outdoor_temp: float, x: float, p: UnitParameters = BRACKWATER
) -> Tuple[float, float, float, float]:
    """The coil and its compressor at speed X. The load is the compressor's capacity at that
    speed; energy is conserved on the air side, load = flow * (h_in - h_out), and the water
    condensed is flow * (w_in - w_out).

    The capacity follows the entering wet-bulb only while the coil is wet. A dry coil's
    capacity no longer depends on the moisture of the air: it is taken at the wet-bulb of the
    air that would just wet it (entering dry-bulb, humidity ratio of saturation at the
    apparatus dew point), found by a few fixed-point steps.

    Parameters:
        temp_in: dry-bulb of the air entering the coil, degC.
        w_in: its humidity ratio, kg/kg.
        outdoor_temp: outdoor dry-bulb at the condenser, degC.
        x: supply flow fraction X, which is also the compressor speed, -.
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).

    Returns:
        (leaving dry-bulb degC, leaving humidity ratio kg/kg, coil load kW, the wet-bulb degC its
        capacity and power are taken at).
    """
    flow = p.design_supply_flow * x
    effective_wet_bulb = wet_bulb(temp_in, w_in)
    capacity = x * full_speed_capacity(p, effective_wet_bulb, outdoor_temp)
    temp_out, w_out, adp = coil_for_load(temp_in, w_in, x, capacity, p)
    if w_out == w_in and saturation_w(adp) > w_in:
        for _ in range(DRY_COIL_ITERATIONS):
            boundary_w = min(saturation_w(adp), saturation_w(temp_in))
            effective_wet_bulb = wet_bulb(temp_in, boundary_w)
            previous = capacity
            capacity = x * full_speed_capacity(p, effective_wet_bulb, outdoor_temp)
            temp_out, w_out, adp = coil_for_load(temp_in, w_in, x, capacity, p)
            if abs(capacity - previous) <= 1e-9 * previous:
                break
    return (
        temp_out,
        w_out,
        flow * (enthalpy(temp_in, w_in) - enthalpy(temp_out, w_out)),
        effective_wet_bulb,
    )


def compressor_and_condenser_power(
    p: UnitParameters,
    speed: float,
    entering_wet_bulb: float,
    outdoor_temp: float,
    minimum_speed: Optional[float] = None,
) -> float:
    """Compressor and condenser fans at a compressor speed (its capacity is speed times the
    full-speed capacity): the compressor's power per capacity follows part_speed_eir, the
    condenser fans the cube of the speed. Below a minimum speed, when one is given, the
    compressor cycles at that speed and its time-averaged power grows by the degradation.

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).
        speed: compressor speed as a fraction of full speed, -.
        entering_wet_bulb: wet-bulb of the air entering the coil, degC.
        outdoor_temp: outdoor dry-bulb at the condenser, degC.
        minimum_speed: the lowest speed the compressor runs at, -, or None (it runs at any).

    Returns:
        The electrical power, kW.

    References:
        AHRI Standard 340/360 (the part-load rating and its cycling degradation coefficient).
    """
    running = speed if minimum_speed is None else max(speed, minimum_speed)
    a, b, c = p.part_speed_eir
    power = (
        running
        * full_speed_compressor_power(p, entering_wet_bulb, outdoor_temp)
        * (a + b * running + c * running * running)
        + p.condenser_fan_power * running**3
    )
    if running > speed:
        on_fraction = speed / running
        power = on_fraction * power / (1.0 - p.cycling_degradation * (1.0 - on_fraction))
    return power


def mode_fixed_draw(mode: int, x: float, y: float, p: UnitParameters = BRACKWATER) -> float:
    """The fans and pump a mode runs at a point, whatever the compressor does: the least
    power the mode can draw there.

    Parameters:
        mode: the mode, 0 to 3.
        x: supply flow fraction X, -.
        y: outdoor-air fraction Y, -.
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).

    Returns:
        The power, W.
    """
    draw = supply_air_fans(mode, p, x, y)
    if mode in (1, 3):
        draw += exchanger_wet_side_power(p, x, y)
    return draw * 1000.0


def evaluate_mode(
    mode: int,
    outdoor_temp: float,
    outdoor_w: float,
    return_temp: float,
    return_w: float,
    x: float,
    y: float,
    p: UnitParameters = BRACKWATER,
) -> Tuple[float, float, float]:
    """The physical model of one mode at the curve variables: the outdoor air (precooled by
    the exchanger in modes 1 and 3) mixed by mass with the return air, through the coil in
    modes 2 and 3, then warmed by the supply fans.

    Parameters:
        mode: the mode, 0 to 3 (ValueError otherwise).
        outdoor_temp: outdoor dry-bulb, degC.
        outdoor_w: outdoor humidity ratio, kg/kg.
        return_temp: return dry-bulb, degC.
        return_w: return humidity ratio, kg/kg.
        x: supply flow fraction X, -.
        y: outdoor-air fraction Y, -.
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).

    Returns:
        (supply dry-bulb degC, supply relative humidity percent, electrical power W): the three
        curve outputs of the mode.

    References:
        resources/README.md lists every assumption and its source.
    """
    if mode not in (0, 1, 2, 3):
        raise ValueError("the unit has modes 0 to 3, not %r" % (mode,))
    flow = p.design_supply_flow * x
    outdoor_in = outdoor_temp
    supply_fans = supply_air_fans(mode, p, x, y)
    if mode in (1, 3):
        outdoor_in = _precooled_outdoor(p, outdoor_temp, outdoor_w, x, y)
    mixed_temp = y * outdoor_in + (1.0 - y) * return_temp
    mixed_w = y * outdoor_w + (1.0 - y) * return_w
    temp, w = mixed_temp, mixed_w
    power = mode_fixed_draw(mode, x, y, p) / 1000.0
    if mode in (2, 3):
        temp, w, _, coil_wet_bulb = coil(mixed_temp, mixed_w, outdoor_temp, x, p)
        power += compressor_and_condenser_power(p, x, coil_wet_bulb, outdoor_temp)
    temp = temp + _fan_heat(supply_fans, flow)
    return temp, relative_humidity_percent(temp, w), power * 1000.0


def rated_supply_temp(p: UnitParameters = BRACKWATER) -> float:
    """Mode 2's physical supply temperature at the unit's rated point (rule.RATED_POINT).

    Parameters:
        p: the unit's parameters (UnitParameters; BRACKWATER, the default unit).

    Returns:
        The supply dry-bulb, degC.
    """
    return evaluate_mode(2, *rule.RATED_POINT, p=p)[0]
