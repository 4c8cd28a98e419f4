"""The load request: the sensible load the zone asks the unit for (its SensibleLoad input), formed
by an EMS program at the end of every zone step.

EnergyPlus exchanges with the FMU once per zone step k, before the zone's heat balance: it
reads the outputs of the step the unit made at the previous exchange, then sets the inputs and
lets the unit step. What the unit delivers during step k therefore answers the request formed
at the end of step k - 2 (the request of the end of step k - 1 reaches the unit at exchange k,
its answer reaches the zone at exchange k + 1): one step of lag. A request that puts the zone right within one
step, such as EnergyPlus's own "predicted load to set point" (which includes the heat to move
the zone air to the set point in one step), is then a dead-beat controller acting two steps
late: zone and unit fall into a limit cycle.

The request here is a proportional-integral law on the zone temperature error e = T_zone -
T_cooling_set_point (K), with the zone's convective internal gains Q_conv as feed-forward (they
heat the air at once and do not depend on its temperature, so they add no loop gain) and an
optional share of the predicted load:

    R = clip(g * Q_conv + f * max(0, -Q_pred) + Kp * e + I, 0, R_max)     cooling asked for, W
    I <- max(0, I + Kp * e * dt / Ti)   unless R is at R_max and e > 0 (anti-windup)
    SensibleLoad = -R

g, f, Kp, Ti and R_max are options; Ti 0 turns the integral off, and f 1 with g 0, Kp 0 and Ti 0
is the predicted load alone. The request is formed at the calling point before the zone's
reporting, so that EnergyPlus hands it to the unit at the very next exchange.
"""

from __future__ import annotations

from dataclasses import dataclass

from quillmere_tools.input_error import InputError


@dataclass(frozen=True)
class LoadRequest:
    kp_w_per_k: float = 10000.0          # proportional gain, W per K above the cooling set point
    ti_s: float = 1200.0                 # integral time, s (0: no integral term)
    feedforward: float = 0.0             # share of EnergyPlus's predicted load to the cooling set point
    max_w: float = 120000.0              # the largest request, W
    gain_feedforward: float = 1.0        # share of the zone's convective internal gains

    def check(self) -> None:
        for name, value in (("--kp", self.kp_w_per_k), ("--ti", self.ti_s), ("--feedforward", self.feedforward),
                            ("--max-request", self.max_w), ("--gain-feedforward", self.gain_feedforward)):
            if not (value >= 0.0 and value < float("inf")):
                raise InputError("%s %g: give a finite value of 0 or more" % (name, value))
        if self.feedforward > 1.0 or self.gain_feedforward > 1.0:
            raise InputError("--feedforward %g, --gain-feedforward %g: give shares from 0 to 1"
                             % (self.feedforward, self.gain_feedforward))
        if self.max_w <= 0.0:
            raise InputError("--max-request %g: give a request above 0 W" % self.max_w)

    @staticmethod
    def globals() -> tuple:
        return ("QuillmereIntegral",)

    def program_lines(self, steps_per_hour: int) -> list:
        dt = 3600.0 / steps_per_hour
        gain = self.kp_w_per_k * dt / self.ti_s if self.ti_s > 0.0 else 0.0
        return [
            "SET QuillmereError = QuillmereZoneT - QuillmereCoolingSetpoint",
            "SET QuillmereFF = @Max (0 - QuillmerePredicted * %r) 0" % self.feedforward,
            "SET QuillmereFF = QuillmereFF + QuillmereGains * %r" % self.gain_feedforward,
            "SET QuillmereP = %r * QuillmereError" % self.kp_w_per_k,
            "SET QuillmereU = QuillmereFF + QuillmereP + QuillmereIntegral",
            "IF (QuillmereU < %r) || (QuillmereError < 0)" % self.max_w,
            "SET QuillmereIntegral = @Max (QuillmereIntegral + %r * QuillmereError) 0" % gain,
            "ENDIF",
            "SET QuillmereU = QuillmereFF + QuillmereP + QuillmereIntegral",
            "SET QuillmereU = @Max (@Min QuillmereU %r) 0" % self.max_w,
            "SET QuillmereRequest = 0 - QuillmereU",
        ]
