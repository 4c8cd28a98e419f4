"""The load request: the sensible load the zone asks the unit for (its SensibleLoad input), formed
by an EMS program at the end of every zone step.

EnergyPlus exchanges with the FMU once per zone step k, before the zone's heat balance: it
reads the outputs of the step the unit made at the previous exchange, then sets the inputs and
lets the unit step. What the unit delivers during step k therefore answers the request formed
at the end of step k - 2 (the request of the end of step k - 1 reaches the unit at exchange k,
its answer reaches the zone at exchange k + 1): the loop's lag is LAG_STEPS zone steps. A
request that puts the zone right within one step, such as EnergyPlus's own "predicted load to
set point" (which includes the heat to move the zone air to the set point in one step), is then
a dead-beat controller acting two steps late: zone and unit fall into a limit cycle.

The request is a proportional-integral law on the zone temperature error, with the zone's
convective internal gains as feed-forward (they heat the air at once and do not depend on its
temperature, so they add no loop gain), both looking ahead by the loop's lag:

    e = T_zone - SP_ahead                                                      K
    F = g * (Q_conv + Q_ahead - Q_reference) + f * max(0, -Q_pred)              W
    R = clip(F + Kp * e + I, 0, R_max)                                          cooling asked for, W
    I <- max(0, I + Kp * e * dt / Ti)   unless R is at R_max and e > 0 (anti-windup)
    SensibleLoad = -R

SP_ahead and Q_ahead are the zone's cooling set point and convective gains L zone steps later
(L = --look-ahead, by default the lag), Q_reference its gains now, all three from a reference
run of the same model, period and weather with ideal loads (look_ahead.py); Q_conv is the zone's
gains as they are in the coupled run (they differ a little from the reference's: people give
off heat by the zone temperature). So what the unit delivers in step k answers the gains and the
set point of step k: the 08:00 step of the gains and the morning's drop of the set point find
the unit already running instead of two steps of uncooled gains. With L = 0 the law uses the
present gains and set point and needs no reference run.

Kp by default is KP_SHARE of the zone air's heat capacity per zone step (at least
KP_SHORTEST_STEP_S): the product Kp * lag / capacity sets how far one request moves the zone air
before its effect is seen, so the gain that stays free of a limit cycle falls with the step and
rises with the zone. On the example office (4.2 MJ/K of air) that is about 10 kW/K at 12 steps an
hour and 5 kW/K at 6; shorter steps than 300 s keep 10 kW/K, because above it the request's
steps cross the compressor's threshold more often (more starts) for no gain in control.

g, f, Kp, Ti, R_max and L are options; Ti 0 turns the integral off, and f 1 with g 0, Kp 0,
Ti 0 and L 0 is the predicted load alone. The request is formed at the calling point before the
zone's reporting, so that EnergyPlus hands it to the unit at the very next exchange.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Optional

from quillmere_tools.input_error import InputError

# Zone steps from the end of the step in which a request is formed to the step in which the
# unit's answer to it reaches the zone.
LAG_STEPS = 2
# The default gain: this share of the zone air's heat capacity per zone step, W/K per J/K/s ...
KP_SHARE = 0.7
# ... with steps shorter than this counted as this long, s.
KP_SHORTEST_STEP_S = 300.0

# EMS sensors of the look-ahead schedules (look_ahead.py defines them).
GAINS_AHEAD = "QuillmereGainsAhead"
GAINS_REFERENCE = "QuillmereGainsReference"
SETPOINT_AHEAD = "QuillmereSetpointAhead"
LOAD_AHEAD = "QuillmereLoadAhead"


def default_kp(air_heat_capacity_j_k: float, step_s: float) -> float:
    """The default proportional gain, W/K, for a zone air of this heat capacity (J/K) and a
    zone step of step_s seconds."""
    return KP_SHARE * air_heat_capacity_j_k / max(step_s, KP_SHORTEST_STEP_S)


@dataclass(frozen=True)
class LoadRequest:
    kp_w_per_k: Optional[float] = (
        None  # proportional gain, W per K above the set point (None: default_kp)
    )
    ti_s: float = 1200.0  # integral time, s (0: no integral term)
    feedforward: float = 0.0  # share of EnergyPlus's predicted load to the cooling set point
    max_w: float = 120000.0  # the largest request, W
    gain_feedforward: float = (
        0.0  # share of the zone's convective internal gains (their change ahead)
    )
    look_ahead_steps: int = LAG_STEPS  # zone steps the gains and the set point are taken ahead
    load_feedforward: float = 1.0  # share of the reference run's whole sensible load ahead

    def check(self) -> None:
        values = [
            ("--ti", self.ti_s),
            ("--feedforward", self.feedforward),
            ("--max-request", self.max_w),
            ("--gain-feedforward", self.gain_feedforward),
            ("--load-feedforward", self.load_feedforward),
        ]
        values += [("--kp", self.kp_w_per_k)] if self.kp_w_per_k is not None else []
        for name, value in values:
            if not (value >= 0.0 and value < float("inf")):
                raise InputError("%s %g: give a finite value of 0 or more" % (name, value))
        if self.load_feedforward > 1.0:
            raise InputError(
                "--load-feedforward %g: give a share from 0 to 1" % self.load_feedforward
            )
        if self.feedforward > 1.0 or self.gain_feedforward > 1.0:
            raise InputError(
                "--feedforward %g, --gain-feedforward %g: give shares from 0 to 1"
                % (self.feedforward, self.gain_feedforward)
            )
        if self.max_w <= 0.0:
            raise InputError("--max-request %g: give a request above 0 W" % self.max_w)
        if self.look_ahead_steps < 0:
            raise InputError(
                "--look-ahead %d: give a number of zone steps of 0 or more" % self.look_ahead_steps
            )

    def needs_reference(self) -> bool:
        """True when the request needs the reference run: for its look-ahead, or for the zone
        air's heat capacity behind the default gain."""
        return self.kp_w_per_k is None or self.look_ahead_steps > 0

    @staticmethod
    def globals() -> tuple:
        return ("QuillmereIntegral",)

    def program_lines(self, steps_per_hour: int, kp_w_per_k: float) -> list:
        """The EMS program's lines, with the gain in force (self.kp_w_per_k or the default)."""
        dt = 3600.0 / steps_per_hour
        gain = kp_w_per_k * dt / self.ti_s if self.ti_s > 0.0 else 0.0
        if self.look_ahead_steps > 0:
            setpoint = SETPOINT_AHEAD
            gains = "(QuillmereGains + %s - %s)" % (GAINS_AHEAD, GAINS_REFERENCE)
        else:
            setpoint, gains = "QuillmereCoolingSetpoint", "QuillmereGains"
        load = (
            ["SET QuillmereFF = QuillmereFF + %s * %r" % (LOAD_AHEAD, self.load_feedforward)]
            if self.look_ahead_steps > 0 and self.load_feedforward > 0.0
            else []
        )
        return (
            [
                "SET QuillmereError = QuillmereZoneT - %s" % setpoint,
                "SET QuillmereFF = @Max (0 - QuillmerePredicted * %r) 0" % self.feedforward,
                "SET QuillmereFF = QuillmereFF + %s * %r" % (gains, self.gain_feedforward),
            ]
            + load
            + [
                "SET QuillmereP = %r * QuillmereError" % kp_w_per_k,
                "SET QuillmereU = QuillmereFF + QuillmereP + QuillmereIntegral",
                "IF (QuillmereU < %r) || (QuillmereError < 0)" % self.max_w,
                "SET QuillmereIntegral = @Max (QuillmereIntegral + %r * QuillmereError) 0" % gain,
                "ENDIF",
                "SET QuillmereU = QuillmereFF + QuillmereP + QuillmereIntegral",
                "SET QuillmereU = @Max (@Min QuillmereU %r) 0" % self.max_w,
                "SET QuillmereRequest = 0 - QuillmereU",
            ]
        )
