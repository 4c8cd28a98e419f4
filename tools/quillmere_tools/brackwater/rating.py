"""Rated figures of the default unit's vapour-compression mode, the way AHRI 340/360 states them:
gross and net total capacity, sensible heat ratio, cfm per ton and net EER at the standard
rating point (95 degF outdoor, 80/67 degF entering, full flow), and the integrated part-load
value IEER = 0.020 A + 0.617 B + 0.238 C + 0.125 D from the net EER at 100, 75, 50 and 25 % of
the rated net capacity at 95, 81.5, 68 and 65 degF outdoor.

Net capacity is the gross capacity less the supply fan's heat; net power adds the supply fan to
the compressor and condenser fans. At part load the unit turns its supply flow and, with it,
its compressor down until the net capacity meets the load; below its lowest flow it cycles.
"""

from dataclasses import dataclass

import psychrolib

from quillmere_tools.brackwater import physics

# ASHRAE 90.1-2019, table 6.8.1-1, air-cooled air conditioners, 240 000 to 760 000 Btu/h,
# electric resistance or no heating.
MINIMUM_EER = 9.8
MINIMUM_IEER = 11.6
IEER_WEIGHTS = (0.020, 0.617, 0.238, 0.125)
IEER_LOADS = (1.00, 0.75, 0.50, 0.25)
IEER_OUTDOOR_TEMPS = (35.0, 27.5, 20.0, 18.33)


@dataclass(frozen=True)
class RatedPoint:
    load_fraction: float
    outdoor_temp: float
    flow_fraction: float
    compressor_speed: float
    gross_total_kw: float
    gross_sensible_kw: float
    net_total_kw: float
    power_kw: float

    @property
    def net_eer(self):
        return self.net_total_kw * 1000.0 / physics.W_PER_BTUH / (self.power_kw * 1000.0)


def _entering(p):
    w = psychrolib.GetHumRatioFromTWetBulb(
        physics.AHRI_ENTERING_TEMP, physics.AHRI_ENTERING_WET_BULB, physics.PRESSURE_PA
    )
    return physics.AHRI_ENTERING_TEMP, w


def run_at(p, outdoor_temp, x, load_fraction=1.0):
    """The vapour-compression mode at flow fraction (and compressor speed) x on the entering
    air of the rating."""
    temp_in, w_in = _entering(p)
    temp_out, w_out, load, coil_wb = physics.coil(temp_in, w_in, outdoor_temp, x, p)
    flow = p.design_supply_flow * x
    sensible = flow * (physics.enthalpy(temp_in, w_out) - physics.enthalpy(temp_out, w_out))
    fan = physics.supply_fan_power(p, x)
    compressor = physics.compressor_and_condenser_power(p, x, coil_wb, outdoor_temp)
    return RatedPoint(
        load_fraction, outdoor_temp, x, x, load, sensible, load - fan, compressor + fan
    )


def standard_rating(p=physics.BRACKWATER):
    return run_at(p, physics.AHRI_OUTDOOR_TEMP, 1.0)


def part_load_point(p, fraction, outdoor_temp, rated_net):
    """The flow (and speed) whose net capacity is fraction * rated_net, by bisection; below the
    lowest flow of the operating region the unit cycles at that flow, fans and compressor
    together, with the compressor's degradation."""
    lowest = min(physics.ENVELOPES[2].corners_x)
    target = fraction * rated_net
    at_lowest = run_at(p, outdoor_temp, lowest, fraction)
    if at_lowest.net_total_kw >= target:
        on = target / at_lowest.net_total_kw
        temp_in, w_in = _entering(p)
        coil_wb = physics.coil(temp_in, w_in, outdoor_temp, lowest, p)[3]
        compressor = physics.compressor_and_condenser_power(
            p, on * lowest, coil_wb, outdoor_temp, minimum_speed=lowest
        )
        return RatedPoint(
            fraction,
            outdoor_temp,
            lowest,
            on * lowest,
            on * at_lowest.gross_total_kw,
            on * at_lowest.gross_sensible_kw,
            target,
            compressor + on * physics.supply_fan_power(p, lowest),
        )
    low, high = lowest, 1.0
    for _ in range(60):
        middle = 0.5 * (low + high)
        if run_at(p, outdoor_temp, middle).net_total_kw < target:
            low = middle
        else:
            high = middle
    return run_at(p, outdoor_temp, high, fraction)


def ieer(p=physics.BRACKWATER):
    rated = standard_rating(p)
    points = [
        part_load_point(p, f, t, rated.net_total_kw) for f, t in zip(IEER_LOADS, IEER_OUTDOOR_TEMPS)
    ]
    return sum(w * pt.net_eer for w, pt in zip(IEER_WEIGHTS, points)), points


def cfm_per_ton(p, gross_total_kw):
    cfm = p.design_supply_flow / physics.STANDARD_AIR_DENSITY * physics.CFM_PER_M3S
    return cfm / (gross_total_kw / physics.KW_PER_TON)
