"""Physical models of the default unit, Brackwater: a hybrid packaged rooftop unit with a design
supply air flow of 7 kg/s and four operating modes, in this order:

0  ventilation: outdoor and return air mixed, supply fan only;
1  indirect evaporative cooling: the mixed air is cooled sensibly toward the outdoor wet-bulb
   temperature in a plate exchanger whose wet side is swept by outdoor (scavenger) air;
2  vapour-compression cooling: a dehumidifying direct-expansion coil;
3  indirect evaporative pre-cooling followed by the direct-expansion coil.

Every mode is a function of the curve variables (outdoor dry-bulb degC, outdoor humidity ratio,
return dry-bulb degC, return humidity ratio, supply flow fraction X, outdoor-air fraction Y) and
gives the three curve outputs: supply dry-bulb degC, supply relative humidity in percent and
electrical power in W. The curves of Config.csv are least-squares fits of these functions.

Air states use PsychroLib in SI units at the standard pressure 101 325 Pa. Mixing is by mass:
mixed = Y * outdoor + (1 - Y) * return, for dry-bulb and humidity ratio alike.
"""

import math
from dataclasses import dataclass
from functools import lru_cache

import psychrolib

psychrolib.SetUnitSystem(psychrolib.SI)

PRESSURE_PA = 101325.0
CP_AIR = 1.006  # kJ/(kg K), dry air; used for fan heat only (the coil works with enthalpies)

# Rated conditions at which the unit's design supply flow is sized (mode 2, full flow).
RATED_OUTDOOR_TEMP = 37.78
RATED_OUTDOOR_W = 0.010058395
RATED_RETURN_TEMP = 25.55555556
RATED_RETURN_W = 0.0095145622
RATED_FLOW_FRACTION = 1.0
RATED_OUTDOOR_AIR_FRACTION = 0.45
RATED_POINT = (RATED_OUTDOOR_TEMP, RATED_OUTDOOR_W, RATED_RETURN_TEMP, RATED_RETURN_W,
               RATED_FLOW_FRACTION, RATED_OUTDOOR_AIR_FRACTION)

MODE_NAMES = ("Ventilation", "IndirectEvaporative", "VapourCompression",
              "IndirectEvaporativeAndVapourCompression")


@dataclass(frozen=True)
class UnitParameters:
    design_supply_flow: float = 7.0          # kg/s at X = 1
    supply_fan_power: float = 5.0            # kW at X = 1 through filter, mixing box and coil
    exchanger_fan_power: float = 6.0         # kW at X = 1 when the air also crosses the exchanger
    scavenger_fan_power: float = 1.2         # kW at X = 1, outdoor air over the wet side
    pump_power: float = 0.35                 # kW, spray pump of the wet side, whenever it runs
    # Effectiveness of the indirect exchanger, (t_in - t_out) / (t_in - t_wb,outdoor); higher at
    # low flow where the air spends longer in the plates.
    effectiveness_at_no_flow: float = 0.72
    effectiveness_drop_to_full_flow: float = 0.12
    # Coil: leaving state = apparatus dew point + bypass factor * (entering - apparatus dew point).
    apparatus_dew_point_rated: float = 9.5   # degC at the rated outdoor temperature
    apparatus_dew_point_per_outdoor_k: float = 0.06  # rises with the condensing pressure
    bypass_factor_at_no_flow: float = 0.05
    bypass_factor_per_flow: float = 0.10
    # Compressor: coil load / COP, the COP falling linearly with outdoor temperature.
    cop_at_35: float = 3.4
    cop_drop_per_k: float = 0.05
    # Largest coil load the compressor can carry (kW), falling with outdoor temperature; above
    # it the coil runs warmer than its apparatus dew point would allow. The condenser fans reach
    # full speed at this load.
    coil_capacity_at_35: float = 200.0
    coil_capacity_drop_per_k: float = 0.008
    condenser_fan_power: float = 1.8         # kW at the coil capacity at 35 degC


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


# Climate range over which the curves are fitted and may be trusted.
CLIMATE_OUTDOOR_TEMP = (10.0, 46.0)
CLIMATE_OUTDOOR_RH = (5.0, 95.0)      # percent
CLIMATE_RETURN_TEMP = (20.0, 30.0)
CLIMATE_RETURN_RH = (20.0, 70.0)      # percent

# Fans and the exchanger run from 30 % flow; the direct-expansion coil needs 40 % so that it
# does not freeze. The evaporative modes only pay off in air dry enough (outdoor relative
# humidity below 60 %); the others run over the whole fitted climate.
_FULL_CLIMATE = dict(temp_low=CLIMATE_OUTDOOR_TEMP[0], temp_high=CLIMATE_OUTDOOR_TEMP[1],
                     rh_low=CLIMATE_OUTDOOR_RH[0] / 100.0, rh_high=CLIMATE_OUTDOOR_RH[1] / 100.0)
_DRY_CLIMATE = dict(_FULL_CLIMATE, rh_high=0.60)
ENVELOPES = (
    ModeEnvelope((0.3, 1.0, 1.0, 0.3), (0.0, 0.0, 1.0, 1.0), **_FULL_CLIMATE),
    ModeEnvelope((0.3, 1.0, 1.0, 0.3), (0.0, 0.0, 1.0, 1.0), **_DRY_CLIMATE),
    ModeEnvelope((0.4, 1.0, 1.0, 0.4), (0.0, 0.0, 1.0, 1.0), **_FULL_CLIMATE),
    ModeEnvelope((0.4, 1.0, 1.0, 0.4), (0.0, 0.0, 1.0, 1.0), **_DRY_CLIMATE),
)


@lru_cache(maxsize=None)
def outdoor_wet_bulb(temp, w):
    return psychrolib.GetTWetBulbFromHumRatio(temp, w, PRESSURE_PA)


@lru_cache(maxsize=None)
def saturation_w(temp):
    return psychrolib.GetSatHumRatio(temp, PRESSURE_PA)


def humidity_ratio(temp, rh_percent):
    return psychrolib.GetHumRatioFromRelHum(temp, rh_percent / 100.0, PRESSURE_PA)


def relative_humidity_percent(temp, w):
    """Relative humidity of a state; a state beyond saturation reads 100 %."""
    vapour = psychrolib.GetVapPresFromHumRatio(w, PRESSURE_PA)
    return min(100.0, 100.0 * vapour / psychrolib.GetSatVapPres(temp))


def _enthalpy(temp, w):
    return psychrolib.GetMoistAirEnthalpy(temp, w) / 1000.0  # kJ/kg


def _fan(power_at_full_flow, x):
    # Affinity law: power with the cube of the flow.
    return power_at_full_flow * x ** 3


def _fan_heat(power_kw, flow):
    # The draw-through fan's motor sits in the supply air: all its power heats the air.
    return power_kw / (flow * CP_AIR)


def _effectiveness(p, x):
    return p.effectiveness_at_no_flow - p.effectiveness_drop_to_full_flow * x


def _indirect_evaporative(p, temp_in, outdoor_temp, outdoor_w, x):
    # The wet side runs at the outdoor wet-bulb; where that lies above the entering air the
    # exchanger warms it, which the selection then finds no use for.
    return temp_in - _effectiveness(p, x) * (temp_in - outdoor_wet_bulb(outdoor_temp, outdoor_w))


def coil_capacity(p, outdoor_temp):
    return p.coil_capacity_at_35 * (1.0 - p.coil_capacity_drop_per_k * (outdoor_temp - 35.0))


def _coil(p, temp_in, w_in, outdoor_temp, x, flow):
    """Direct-expansion coil. Returns (leaving dry-bulb, leaving humidity ratio, coil load kW).
    Air entering at or below the apparatus dew point passes untouched. When the load would
    exceed the compressor's capacity, the air is taken only that part of the way along the
    coil's process line which the capacity allows."""
    adp = p.apparatus_dew_point_rated + p.apparatus_dew_point_per_outdoor_k * (outdoor_temp - RATED_OUTDOOR_TEMP)
    if temp_in <= adp:
        return temp_in, w_in, 0.0
    bypass = p.bypass_factor_at_no_flow + p.bypass_factor_per_flow * x
    temp_out = adp + bypass * (temp_in - adp)
    w_adp = saturation_w(adp)
    # Wet coil when the entering air is more humid than saturation at the apparatus dew point.
    w_out = w_adp + bypass * (w_in - w_adp) if w_in > w_adp else w_in
    load = flow * (_enthalpy(temp_in, w_in) - _enthalpy(temp_out, w_out))
    capacity = coil_capacity(p, outdoor_temp)
    if load > capacity:
        part = capacity / load
        temp_out = temp_in - part * (temp_in - temp_out)
        w_out = w_in - part * (w_in - w_out)
        load = flow * (_enthalpy(temp_in, w_in) - _enthalpy(temp_out, w_out))
    return temp_out, w_out, load


def _compressor(p, coil_load_kw, outdoor_temp):
    """Compressor and condenser fans. Below the compressor's smallest step it cycles, so the
    time-averaged power stays coil load / COP down to zero load; the condenser fans run at a
    speed proportional to the load up to full speed."""
    if coil_load_kw <= 0.0:
        return 0.0
    cop = p.cop_at_35 - p.cop_drop_per_k * (outdoor_temp - 35.0)
    return coil_load_kw / cop + p.condenser_fan_power * min(1.0, coil_load_kw / coil_capacity(p, outdoor_temp))


def evaluate_mode(mode, outdoor_temp, outdoor_w, return_temp, return_w, x, y, p=BRACKWATER):
    """The physical model of one mode: (supply degC, supply RH percent, power W)."""
    flow = p.design_supply_flow * x
    mixed_temp = y * outdoor_temp + (1.0 - y) * return_temp
    mixed_w = y * outdoor_w + (1.0 - y) * return_w
    if mode == 0:
        fan = _fan(p.supply_fan_power, x)
        temp, w, power = mixed_temp, mixed_w, fan
    elif mode == 1:
        fan = _fan(p.exchanger_fan_power, x)
        temp = _indirect_evaporative(p, mixed_temp, outdoor_temp, outdoor_w, x)
        w = mixed_w
        power = fan + _fan(p.scavenger_fan_power, x) + p.pump_power
    elif mode == 2:
        fan = _fan(p.supply_fan_power, x)
        temp, w, load = _coil(p, mixed_temp, mixed_w, outdoor_temp, x, flow)
        power = fan + _compressor(p, load, outdoor_temp)
    elif mode == 3:
        fan = _fan(p.exchanger_fan_power, x)
        precooled = _indirect_evaporative(p, mixed_temp, outdoor_temp, outdoor_w, x)
        temp, w, load = _coil(p, precooled, mixed_w, outdoor_temp, x, flow)
        power = (fan + _fan(p.scavenger_fan_power, x) + p.pump_power
                 + _compressor(p, load, outdoor_temp))
    else:
        raise ValueError("the unit has modes 0 to 3, not %r" % (mode,))
    temp = temp + _fan_heat(fan, flow)
    return temp, relative_humidity_percent(temp, w), power * 1000.0


def rated_supply_temp(p=BRACKWATER):
    """Mode 2's physical supply temperature at the rated conditions."""
    return evaluate_mode(2, *RATED_POINT, p=p)[0]
