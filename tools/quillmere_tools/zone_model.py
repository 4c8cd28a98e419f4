"""A single thermal zone for the design-day run: one lumped heat capacity, a conductance to
outdoors (walls, roof, infiltration), internal gains in occupied hours and solar gains in
daylight. It tracks sensible heat only; its air keeps a fixed humidity ratio.

Each step the zone asks for the sensible heat rate that brings it exactly to its cooling set
point at the end of the step (negative for cooling; 0 when it would stay at or below the set
point without cooling), then moves on with what the unit actually delivered. Explicit Euler, the
same update for the request and for the move, so a delivered heat equal to the request lands
the zone on its set point.
"""

import math
from dataclasses import dataclass

from . import unit_models


@dataclass
class ZoneParameters:
    capacitance: float = 30.0e6        # J/K: air, furnishings and the light structure
    conductance: float = 1200.0        # W/K to outdoors
    set_point: float = 24.0            # degC, cooling
    internal_gains: float = 30000.0    # W in occupied hours: people, lights, equipment
    occupied_from: float = 8.0         # h
    occupied_to: float = 18.0          # h
    solar_peak: float = 15000.0        # W at solar noon, half a sine between sunrise and sunset
    sunrise: float = 6.0
    sunset: float = 19.0
    humidity_ratio: float = 0.0093     # kg/kg, about 50 % at the set point
    initial_temp: float = 24.0


class Zone:
    def __init__(self, parameters=None):
        self.p = parameters or ZoneParameters()
        self.temp = self.p.initial_temp

    def gains(self, hour):
        p = self.p
        internal = p.internal_gains if p.occupied_from <= hour % 24.0 < p.occupied_to else 0.0
        h = hour % 24.0
        solar = p.solar_peak * math.sin(math.pi * (h - p.sunrise) / (p.sunset - p.sunrise)) \
            if p.sunrise < h < p.sunset else 0.0
        return internal + solar

    def relative_humidity(self):
        return unit_models.relative_humidity_percent(self.temp, self.p.humidity_ratio)

    def _heat_flow(self, hour, outdoor_temp):
        return self.p.conductance * (outdoor_temp - self.temp) + self.gains(hour)

    def sensible_load(self, hour, outdoor_temp, step):
        needed = self.p.capacitance * (self.p.set_point - self.temp) / step - self._heat_flow(hour, outdoor_temp)
        return needed if needed < 0.0 else 0.0

    def advance(self, hour, outdoor_temp, delivered, step):
        self.temp += step / self.p.capacitance * (self._heat_flow(hour, outdoor_temp) + delivered)
