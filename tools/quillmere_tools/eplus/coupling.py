"""The objects that couple the unit's FMU to one zone of an EnergyPlus model.

EnergyPlus hosts the FMU through its external interface (ExternalInterface:
FunctionalMockupUnitImport). Once per zone time step, before the zone's heat balance, it reads
the unit's outputs of the previous step (fmiGetReal), hands it the current values of the
variables named by the :From:Variable objects (fmiSetReal) and advances it one step
(fmiDoStep). What the unit returns is written into constant schedules (:To:Actuator), and an EMS
program sets the supply of a ZoneHVAC:IdealLoadsAirSystem from them: its air mass flow, its
temperature and its humidity ratio (from the unit's supply relative humidity at the site
pressure). The ideal-loads object is only the duct that puts the unit's supply air into the
zone; its own cooling is switched off, so the zone is cooled by the unit alone. It heats the
zone to the model's heating set point when the unit is off (the unit only cools), so that
heating is the same in the unit's run and in the DX peers' runs (peer.py).

The load request (the unit's SensibleLoad input) is formed by a second EMS program at the end
of each zone step from the zone's state at that time (load_request.py says how and why).

Every object added is named "Quillmere ..." (EMS names without blanks: Quillmere...), so that a
modeller can find them in the coupled model (coupled.idf in the run folder) and copy them.
"""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

from quillmere_tools.eplus.idf import IdfObject, make
from quillmere_tools.eplus.load_request import LoadRequest

# The unit's inputs and what feeds them; the four parameters are constant schedules.
OUTPUTS = (
    "QSensible",
    "QLatent",
    "SupplyAirMassFlow",
    "SupplyAirTemp",
    "SupplyAirRelHum",
    "VentilationAir",
    "FMUmode",
    "ElectricalPowerUse",
)
# The outputs' values before the unit's first step (FMUmode -1: off).
OUTPUT_START = {"FMUmode": -1.0}
PARAMETERS = ("SimplifiedModelSwitch", "SystemSize", "SizingMethod", "MinVentilationAir")

EQUIPMENT = "Quillmere supply"
EQUIPMENT_LIST = "Quillmere equipment"
INLET_NODE = "Quillmere supply inlet"
EXHAUST_NODE = "Quillmere exhaust outlet"
REQUEST_VARIABLE = "Quillmere SensibleLoad"
ON_SCHEDULE = "Quillmere on"
COOLING_AVAILABLE = "Quillmere duct cooling available"  # 1 while the unit supplies, else 0
INSTANCE = "Quillmere"


def output_schedule(name: str) -> str:
    """The constant schedule that holds one of the unit's outputs."""
    return "Quillmere %s" % name


OUTPUT_UNITS = {
    "QSensible": "W",
    "QLatent": "W",
    "SupplyAirMassFlow": "kg/s",
    "SupplyAirTemp": "C",
    "SupplyAirRelHum": "%",
    "VentilationAir": "kg/s",
    "FMUmode": "",
    "ElectricalPowerUse": "kW",
}


def output_erl(name: str) -> str:
    """The Erl variable that holds one of the unit's outputs from the exchange on."""
    return "QuillmereTo%s" % name


def output_report(name: str) -> str:
    """The EMS output variable that reports one of the unit's outputs."""
    return "Quillmere unit %s" % name


def parameter_schedule(name: str) -> str:
    return "Quillmere %s" % name


@dataclass(frozen=True)
class UnitParameters:
    design_flow_kg_s: float = 7.0  # SystemSize with SizingMethod 1
    min_outdoor_air_kg_s: float = 0.5  # MinVentilationAir

    def values(self) -> dict:
        # SimplifiedModelSwitch starts at 1 in the FMU (the simplified evaluation): 0 runs the
        # full model.
        return {
            "SimplifiedModelSwitch": 0.0,
            "SystemSize": self.design_flow_kg_s,
            "SizingMethod": 1.0,
            "MinVentilationAir": self.min_outdoor_air_kg_s,
        }


@dataclass
class ZoneNodes:
    """The names of the zone's nodes that the added objects use."""

    air_node: str
    return_node: str


def _output_variable(key: str, name: str, frequency: str = "Timestep") -> IdfObject:
    return make(
        "Output:Variable",
        (key, "Key Value"),
        (name, "Variable Name"),
        (frequency, "Reporting Frequency"),
    )


def _from_variable(fmu: str, key: str, name: str, fmu_variable: str) -> IdfObject:
    return make(
        "ExternalInterface:FunctionalMockupUnitImport:From:Variable",
        (key, "Output:Variable Index Key Name"),
        (name, "Output:Variable Name"),
        (fmu, "FMU File Name"),
        (INSTANCE, "FMU Instance Name"),
        (fmu_variable, "FMU Variable Name"),
    )


ANY_NUMBER = "Quillmere any number"


def _constant(name: str, value: float) -> IdfObject:
    return make(
        "Schedule:Constant",
        (name, "Name"),
        (ANY_NUMBER, "Schedule Type Limits Name"),
        (value, "Hourly Value"),
    )


def _sensor(name: str, key: str, variable: str) -> IdfObject:
    return make(
        "EnergyManagementSystem:Sensor",
        (name, "Name"),
        (key, "Output:Variable or Output:Meter Index Key Name"),
        (variable, "Output:Variable or Output:Meter Name"),
    )


def _actuator(name: str, component: str, kind: str, control: str) -> IdfObject:
    return make(
        "EnergyManagementSystem:Actuator",
        (name, "Name"),
        (component, "Actuated Component Unique Name"),
        (kind, "Actuated Component Type"),
        (control, "Actuated Component Control Type"),
    )


def _program(name: str, lines: list) -> IdfObject:
    return IdfObject(
        "EnergyManagementSystem:Program", [name] + lines, 0, ["Name"] + ["" for _ in lines]
    )


def _calling_manager(name: str, point: str, program: str) -> IdfObject:
    return make(
        "EnergyManagementSystem:ProgramCallingManager",
        (name, "Name"),
        (point, "EnergyPlus Model Calling Point"),
        (program, "Program Name 1"),
    )


def fmu_objects(fmu: Path, zone: str, parameters: UnitParameters) -> list:
    """The external interface: the FMU, what it reads, what it writes."""
    fmu_text = str(fmu)
    objects = [
        make("ExternalInterface", ("FunctionalMockupUnitImport", "Name of External Interface")),
        make("ScheduleTypeLimits", (ANY_NUMBER, "Name")),
        # LoggingOn stays 0: with 1, EnergyPlus 25.2's FMU logger formats the unit's log lines
        # (which name variables as #r8#) through a structure it has not set up, and crashes.
        make(
            "ExternalInterface:FunctionalMockupUnitImport",
            (fmu_text, "FMU File Name"),
            (0, "FMU Timeout {ms}"),
            (0, "FMU LoggingOn"),
        ),
    ]
    sources = [
        ("Environment", "Site Outdoor Air Drybulb Temperature", "OutdoorAirTemp"),
        ("Environment", "Site Outdoor Air Relative Humidity", "OutdoorAirRelHum"),
        (zone, "Zone Mean Air Temperature", "ReturnAirTemp"),
        (zone, "Zone Air Relative Humidity", "ReturnAirRelHum"),
        ("EMS", REQUEST_VARIABLE, "SensibleLoad"),
    ]
    sources += [(parameter_schedule(p), "Schedule Value", p) for p in PARAMETERS]
    objects += [_constant(parameter_schedule(p), v) for p, v in parameters.values().items()]
    for key, name, variable in sources:
        objects.append(_from_variable(fmu_text, key, name, variable))
    # Each output sets a constant schedule through an actuator (:To:Actuator), whose "Schedule
    # Value" the EMS program reads and EnergyPlus reports. (In EnergyPlus 25.2 the :To:Schedule
    # form crashes at the first exchange, in ExternalInterfaceSetSchedule, and a second
    # :To:Variable of one FMU is refused as "Name conflicts with an existing global variable
    # name" for the FMU's file and instance names.)
    for name in OUTPUTS:
        start = OUTPUT_START.get(name, 0.0)
        objects.append(_constant(output_schedule(name), start))
        objects.append(
            make(
                "ExternalInterface:FunctionalMockupUnitImport:To:Actuator",
                (output_erl(name), "Name"),
                (output_schedule(name), "Actuated Component Unique Name"),
                ("Schedule:Constant", "Actuated Component Type"),
                ("Schedule Value", "Actuated Component Control Type"),
                (fmu_text, "FMU File Name"),
                (INSTANCE, "FMU Instance Name"),
                (name, "FMU Variable Name"),
                (start, "Initial Value"),
            )
        )
        objects.append(
            make(
                "EnergyManagementSystem:OutputVariable",
                (output_report(name), "Name"),
                (output_erl(name), "EMS Variable Name"),
                ("Averaged", "Type of Data in Variable"),
                ("ZoneTimestep", "Update Frequency"),
                ("", "EMS Program or Subroutine Name"),
                (OUTPUT_UNITS[name], "Units"),
            )
        )
    return objects


def supply_objects(zone: str, nodes: ZoneNodes) -> list:
    """The ideal-loads duct, its equipment list and connections, and the EMS program that sets
    its supply from the unit's outputs."""
    objects = [
        _constant(ON_SCHEDULE, 1.0),
        _constant(COOLING_AVAILABLE, 1.0),
        make(
            "ZoneHVAC:IdealLoadsAirSystem",
            (EQUIPMENT, "Name"),
            ("", "Availability Schedule Name"),
            (INLET_NODE, "Zone Supply Air Node Name"),
            (EXHAUST_NODE, "Zone Exhaust Air Node Name"),
            ("", "System Inlet Air Node Name"),
            (50, "Maximum Heating Supply Air Temperature {C}"),
            # the unit supplies down to 8 degC and at any humidity: no limit of the duct's own
            (5, "Minimum Cooling Supply Air Temperature {C}"),
            (0.0156, "Maximum Heating Supply Air Humidity Ratio {kgWater/kgDryAir}"),
            (0.0001, "Minimum Cooling Supply Air Humidity Ratio {kgWater/kgDryAir}"),
            ("NoLimit", "Heating Limit"),
            ("", "Maximum Heating Air Flow Rate {m3/s}"),
            ("", "Maximum Sensible Heating Capacity {W}"),
            ("NoLimit", "Cooling Limit"),
            ("", "Maximum Cooling Air Flow Rate {m3/s}"),
            ("", "Maximum Total Cooling Capacity {W}"),
            (ON_SCHEDULE, "Heating Availability Schedule Name"),
            # available while the unit supplies, so that the supply the EMS program sets goes
            # through; unavailable while it is off, so that the duct then never cools
            (COOLING_AVAILABLE, "Cooling Availability Schedule Name"),
            ("None", "Dehumidification Control Type"),
            (0.7, "Cooling Sensible Heat Ratio"),
            ("None", "Humidification Control Type"),
        ),
        make(
            "ZoneHVAC:EquipmentList",
            (EQUIPMENT_LIST, "Name"),
            ("SequentialLoad", "Load Distribution Scheme"),
            ("ZoneHVAC:IdealLoadsAirSystem", "Zone Equipment 1 Object Type"),
            (EQUIPMENT, "Zone Equipment 1 Name"),
            (1, "Zone Equipment 1 Cooling Sequence"),
            (1, "Zone Equipment 1 Heating or No-Load Sequence"),
            ("", "Zone Equipment 1 Sequential Cooling Fraction Schedule Name"),
            ("", "Zone Equipment 1 Sequential Heating Fraction Schedule Name"),
        ),
        make(
            "ZoneHVAC:EquipmentConnections",
            (zone, "Zone Name"),
            (EQUIPMENT_LIST, "Zone Conditioning Equipment List Name"),
            (INLET_NODE, "Zone Air Inlet Node or NodeList Name"),
            (EXHAUST_NODE, "Zone Air Exhaust Node or NodeList Name"),
            (nodes.air_node, "Zone Air Node Name"),
            (nodes.return_node, "Zone Return Air Node or NodeList Name"),
        ),
    ]
    objects.append(_sensor("QuillmereZoneAir", zone, "Zone Mean Air Temperature"))
    objects.append(
        _sensor("QuillmerePressure", "Environment", "Site Outdoor Air Barometric Pressure")
    )
    objects += [
        _actuator("QuillmereSupplyFlow", EQUIPMENT, "Ideal Loads Air System", "Air Mass Flow Rate"),
        _actuator("QuillmereSupplyTemp", EQUIPMENT, "Ideal Loads Air System", "Air Temperature"),
        _actuator("QuillmereSupplyW", EQUIPMENT, "Ideal Loads Air System", "Air Humidity Ratio"),
        _actuator(
            "QuillmereCoolingAvailable", COOLING_AVAILABLE, "Schedule:Constant", "Schedule Value"
        ),
    ]
    objects.append(
        _program(
            "QuillmereSupply",
            [
                "IF (QuillmereToFMUmode >= 0) && (QuillmereToSupplyAirMassFlow > 0)",
                "SET QuillmereCoolingAvailable = 1",
                "SET QuillmereSupplyFlow = QuillmereToSupplyAirMassFlow",
                "SET QuillmereSupplyTemp = QuillmereToSupplyAirTemp",
                # the unit's curve may give more than 100 %: the supply is then saturated air
                "SET QuillmereRH = @Min (QuillmereToSupplyAirRelHum / 100) 1",
                "SET QuillmereSupplyW = @WFnTdbRhPb QuillmereToSupplyAirTemp QuillmereRH QuillmerePressure",
                # the unit is off: the duct is the thermostat's ideal heater, in every step (a
                # warm-up that overshoots is followed as the peers' heater follows it), and
                # cannot cool
                "ELSE",
                "SET QuillmereCoolingAvailable = 0",
                "SET QuillmereSupplyFlow = Null",
                "SET QuillmereSupplyTemp = Null",
                "SET QuillmereSupplyW = Null",
                "ENDIF",
            ],
        )
    )
    objects.append(
        _calling_manager(
            "QuillmereSupplyManager", "BeginTimestepBeforePredictor", "QuillmereSupply"
        )
    )
    return objects


def request_objects(
    zone: str, request: LoadRequest, steps_per_hour: int, kp_w_per_k: float
) -> list:
    """The load request's sensors, variables and EMS programs, with the gain in force (the
    look-ahead's schedules and sensors come from look_ahead.schedule_objects)."""
    sensors = [
        ("QuillmereZoneT", zone, "Zone Mean Air Temperature"),
        ("QuillmereCoolingSetpoint", zone, "Zone Thermostat Cooling Setpoint Temperature"),
        (
            "QuillmerePredicted",
            zone,
            "Zone Predicted Sensible Load to Cooling Setpoint Heat Transfer Rate",
        ),
        ("QuillmereGains", zone, "Zone Total Internal Convective Heating Rate"),
    ]
    objects = [_sensor(n, k, v) for n, k, v in sensors]
    # The request is an EMS output variable: EnergyPlus hands its value to the unit at the next
    # exchange, the start of the next zone step.
    objects.append(
        IdfObject(
            "EnergyManagementSystem:GlobalVariable",
            list(request.globals()) + ["QuillmereRequest"],
            0,
        )
    )
    objects.append(
        make(
            "EnergyManagementSystem:OutputVariable",
            (REQUEST_VARIABLE, "Name"),
            ("QuillmereRequest", "EMS Variable Name"),
            ("Averaged", "Type of Data in Variable"),
            ("ZoneTimestep", "Update Frequency"),
            ("", "EMS Program or Subroutine Name"),
            ("W", "Units"),
        )
    )
    objects.append(
        _program(
            "QuillmereLoadRequestStart",
            ["SET %s = 0" % g for g in request.globals() + ("QuillmereRequest",)],
        )
    )
    objects.append(
        _calling_manager(
            "QuillmereLoadRequestStartManager", "BeginNewEnvironment", "QuillmereLoadRequestStart"
        )
    )
    objects.append(
        _program("QuillmereLoadRequest", request.program_lines(steps_per_hour, kp_w_per_k))
    )
    objects.append(
        _calling_manager(
            "QuillmereLoadRequestManager",
            "EndOfZoneTimestepBeforeZoneReporting",
            "QuillmereLoadRequest",
        )
    )
    return objects


REPORTED = [
    ("Environment", "Site Outdoor Air Drybulb Temperature"),
    ("Environment", "Site Outdoor Air Relative Humidity"),
    ("Environment", "Site Outdoor Air Barometric Pressure"),
    ("Environment", "Site Direct Solar Radiation Rate per Area"),
    ("Environment", "Site Diffuse Solar Radiation Rate per Area"),
    ("Environment", "Site Solar Altitude Angle"),
]
ZONE_REPORTED = [
    "Zone Mean Air Temperature",
    "Zone Air Relative Humidity",
    "Zone Air Humidity Ratio",
    "Zone Thermostat Cooling Setpoint Temperature",
    "Zone Thermostat Heating Setpoint Temperature",
    "Zone People Occupant Count",
    "Zone Total Internal Convective Heating Rate",
    "Zone Total Internal Latent Gain Rate",
    "Enclosure Windows Total Transmitted Solar Radiation Rate",
]
SUPPLY_REPORTED = [
    "Zone Ideal Loads Zone Sensible Cooling Rate",
    "Zone Ideal Loads Zone Latent Cooling Rate",
    "Zone Ideal Loads Zone Sensible Heating Rate",
]


def report_objects(zone: str, equipment: str = EQUIPMENT, with_unit: bool = True) -> list:
    """Output variables at every zone step (the results are read from EnergyPlus's SQLite file):
    what the tools read, no more (a year of each at 12 steps an hour is 2 MB of the sql)."""
    wanted = (
        list(REPORTED)
        + [(zone, v) for v in ZONE_REPORTED]
        + [(equipment, v) for v in SUPPLY_REPORTED]
    )
    if with_unit:
        # QLatent is 0 in the full model the runs use: not reported
        wanted += [("EMS", output_report(n)) for n in OUTPUTS if n != "QLatent"]
        wanted += [("EMS", REQUEST_VARIABLE)]
    reported = [_output_variable(k, v) for k, v in wanted]
    if with_unit:
        # The FMU's constant parameters: EnergyPlus's external interface reads only variables
        # that are reported, but nothing reads them step by step (once per run is enough).
        reported += [
            _output_variable(parameter_schedule(p), "Schedule Value", "RunPeriod")
            for p in PARAMETERS
        ]
    return reported
