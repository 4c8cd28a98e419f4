"""EnergyPlus cases in a sweep: two days of the five-zone example office, a unit on every zone,
through the real command; the reference run shared by the cases of one weather; a case's
figures against the same run made alone with quillmere-eplus; bad entries refused with their
file and line."""

import contextlib
import csv
import io
import subprocess
import sys
from pathlib import Path

import pytest

from quillmere_tools.eplus import command as eplus_command
from quillmere_tools.eplus import coupled_run, look_ahead
from quillmere_tools.sweep import eplus_cases
from quillmere_tools.sweep.sweep_file import SweepFileError, case_options, read_sweep

EXAMPLE = Path(__file__).resolve().parents[3] / "examples" / "energyplus" / "five_zone_office.idf"
ZONES = ("Perimeter_S", "Perimeter_E", "Perimeter_N", "Perimeter_W", "Core")
PERIOD = "07-10..07-11"  # a Tuesday and a Wednesday of 2001
SWEEP = """\
[base]
energyplus_model = "{model}"
fmu = "{fmu}"
zones = ["all"]
replace_hvac = true
period = "{period}"
[cases]
table = "cases.csv"
"""
# The cases of one weather share a reference run, whatever their units; chicago has its own.
CASES = """\
weather,kp_w_per_k,unit_flow_kg_s
tampa,3000,
tampa,6000,
chicago,3000,
tampa,3000,sized*1.5
"""
SWEEP_COMMAND = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.sweep.command import main; sys.exit(main())",
]


def _write(folder, text, cases=None):
    path = folder / "sweep.toml"
    path.write_text(text)
    if cases is not None:
        (folder / "cases.csv").write_text(cases)
    return path


def _sweep(path, out, workers=2):
    return subprocess.run(
        SWEEP_COMMAND + [str(path), "--out", str(out), "--workers", str(workers), "--no-progress"],
        capture_output=True,
        text=True,
        timeout=600,
    )


def _rows(path):
    with open(path, newline="", encoding="utf-8") as stream:
        return list(csv.DictReader(stream))


@pytest.fixture(scope="module")
def swept(tmp_path_factory, fmu_path):
    folder = tmp_path_factory.mktemp("eplus-sweep")
    path = _write(folder, SWEEP.format(model=EXAMPLE, fmu=fmu_path, period=PERIOD), CASES)
    done = _sweep(path, folder / "out")
    return done, folder / "out"


@pytest.fixture(scope="module")
def alone(tmp_path_factory, fmu_path):
    """Case 2 made alone by quillmere-eplus, from its arguments: its own reference run."""
    out = tmp_path_factory.mktemp("eplus-alone") / "out"
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        code = eplus_command.main(
            [str(EXAMPLE), "--zone", "all", "--replace-hvac", "--fmu", fmu_path]
            + ["--weather", "tampa", "--period", PERIOD, "--kp", "6000"]
            + ["--out", str(out), "--no-plots"]
        )
    return code, out


def test_every_case_has_its_row_with_the_buildings_and_each_zones_figures(swept):
    done, out = swept
    assert done.returncode == 0, done.stderr
    rows = _rows(out / "results.csv")
    assert [(r["case"], r["weather"], r["kp_w_per_k"], r["status"]) for r in rows] == [
        ("1", "tampa", "3000.0", "ok"),
        ("2", "tampa", "6000.0", "ok"),
        ("3", "chicago", "3000.0", "ok"),
        ("4", "tampa", "3000.0", "ok"),
    ]
    for row in rows:
        # the building's electricity is its zones' (comparison.csv's building row sums them)
        zones = [float(row["total_energy_kwh[%s]" % z]) for z in ZONES]
        assert float(row["total_energy_kwh"]) == pytest.approx(sum(zones), rel=1e-12)
        assert all(e > 0.0 for e in zones)  # July: every zone's unit cooled
        # unmet hours of the building are its worst zone's
        assert float(row["unmet_hours"]) == max(float(row["unmet_hours[%s]" % z]) for z in ZONES)
        assert Path(row["result_dir"]) == out / "cases" / ("case-%04d" % int(row["case"]))
    # Tampa's July asks for more cooling than Chicago's on the same days and gains
    assert float(rows[0]["cooling_delivered_kwh"]) > float(rows[2]["cooling_delivered_kwh"])
    page = (out / "report.html").read_text(encoding="utf-8")
    assert "the EnergyPlus model" in page and "Core: electrical energy, kWh" in page
    assert (out / "summary.png").is_file()


def test_the_cases_of_one_weather_share_one_reference_run(swept):
    done, out = swept
    assert done.returncode == 0, done.stderr
    # EnergyPlus ran the reference model twice in the sweep: once per weather, under references/
    runs = sorted(
        p.parent for p in out.rglob(look_ahead.MODEL) if (p.parent / "eplusout.sql").exists()
    )
    assert [p.parent for p in runs] == [out / "references"] * 2, runs
    read = {}
    for case in (1, 2, 3, 4):
        folder = out / "cases" / ("case-%04d" % case) / "unit" / "reference"
        assert not (folder / "eplusout.sql").exists()  # this case ran no reference of its own
        read[case] = (folder / coupled_run.SHARED_REFERENCE).read_text().split()[-1]
        assert (folder / look_ahead.MODEL).read_bytes() == (
            Path(read[case]) / look_ahead.MODEL
        ).read_bytes()
    assert read[1] == read[2] == read[4] != read[3]
    assert Path(read[1]).name.startswith("reference-tampa-")
    assert Path(read[3]).name.startswith("reference-chicago-")


def test_a_case_computes_what_the_same_run_alone_computes(swept, alone):
    done, out = swept
    code, alone_out = alone
    assert done.returncode == 0 and code == 0, done.stderr
    row = _rows(out / "results.csv")[1]
    expected = eplus_cases.comparison_columns(alone_out / coupled_run.COMPARISON_CSV)
    assert len(expected) > 20
    for name, value in expected.items():
        assert float(row[name]) == value, name
    for zone in ZONES:  # every step of every zone, to the last digit
        case_steps = out / "cases" / "case-0002" / "zones" / zone / "steps.csv"
        alone_steps = alone_out / "zones" / zone / "steps.csv"
        assert case_steps.read_bytes() == alone_steps.read_bytes(), zone


def _sized_flows(case_folder):
    """zone -> the unit flow of the case's sizing.md table."""
    lines = (case_folder / coupled_run.SIZING_MD).read_text().splitlines()
    header = next(i for i, line in enumerate(lines) if line.startswith("| zone |"))
    columns = [c.strip() for c in lines[header].strip("|").split("|")]
    flows = {}
    for line in lines[header + 2 :]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip("|").split("|")]
        flows[cells[0]] = float(cells[columns.index("unit flow kg/s")])
    return flows


def test_sized_times_a_factor_is_the_family_member_of_the_sized_flow_times_it(swept):
    done, out = swept
    assert done.returncode == 0, done.stderr
    sized = _sized_flows(out / "cases" / "case-0001")
    larger = _sized_flows(out / "cases" / "case-0004")
    assert sorted(sized) == sorted(ZONES)
    for zone in ZONES:  # the table shows 3 decimals
        assert larger[zone] == pytest.approx(1.5 * sized[zone], abs=0.0011), zone
    rows = _rows(out / "results.csv")
    assert rows[3]["unit_flow_kg_s"] == "sized*1.5" and rows[0]["unit_flow_kg_s"] == ""
    # a larger unit on the same zones: more rated capacity, the same sensible load met
    assert float(rows[3]["cooling_delivered_kwh"]) == pytest.approx(
        float(rows[0]["cooling_delivered_kwh"]), rel=0.05
    )


def test_a_reference_run_that_cannot_run_fails_its_cases_with_the_reason(tmp_path, fmu_path):
    path = _write(
        tmp_path,
        SWEEP.format(model=EXAMPLE, fmu=fmu_path, period=PERIOD).replace(
            '[cases]\ntable = "cases.csv"\n',
            '[vary]\nweather = ["nowhere.epw"]\nkp_w_per_k = [1, 2]\n',
        ),
    )
    done = _sweep(path, tmp_path / "out", workers=1)
    assert done.returncode == 1, done.stderr
    rows = _rows(tmp_path / "out" / "results.csv")
    assert [r["status"] for r in rows] == ["failed", "failed"]
    assert all(
        r["message"].startswith("the reference run failed: ") and "nowhere.epw" in r["message"]
        for r in rows
    ), rows


def test_a_reference_folder_of_another_model_or_weather_is_not_read(tmp_path):
    """The hook's guard: a run reads a shared reference only when its model is byte for byte
    the run's and its weather file has the same contents."""
    weather, other = tmp_path / "a.epw", tmp_path / "b.epw"
    weather.write_text("LOCATION,A\n")
    other.write_text("LOCATION,B\n")
    shared, mine = tmp_path / "shared", tmp_path / "mine"
    shared.mkdir()
    mine.mkdir()
    (shared / look_ahead.MODEL).write_text("Version, 25.2;\n")
    (shared / coupled_run.REFERENCE_INPUTS).write_text(
        "weather-sha256 %s\nwall-s 1.5\n" % coupled_run._weather_digest(weather)
    )
    (mine / look_ahead.MODEL).write_text("Version, 25.2;\n")
    with contextlib.redirect_stdout(io.StringIO()):
        same = coupled_run.shared_reference(shared, mine, weather)
        assert same is not None and same.folder == shared and same.wall_s == 1.5
        assert coupled_run.shared_reference(shared, mine, other) is None
        (mine / look_ahead.MODEL).write_text("Version, 25.2;\nTimestep, 12;\n")
        assert coupled_run.shared_reference(shared, mine, weather) is None
        assert coupled_run.shared_reference(tmp_path / "none", mine, weather) is None


BASE = '[base]\nenergyplus_model = "{model}"\nfmu = "x.fmu"\n'


@pytest.mark.parametrize(
    "text, line, words",
    [
        (BASE + "[vary]\nsteps_per_hour = [4, 7]\n", 5, "EnergyPlus takes one of"),
        (BASE + '[vary]\nunit_flow_kg_s = ["sized", -1]\n', 5, "sized"),
        (BASE + '[vary]\nunit_flow_kg_s = ["sized*0", 1]\n', 5, "factor above 0"),
        (BASE + 'peers = ["dx-triple-speed"]\n[vary]\nti_s = [0, 600]\n', 4, "is no peer"),
        (BASE + "zones = []\n[vary]\nti_s = [0, 600]\n", 4, "at least one zone"),
        (BASE + '[vary]\nzones = [["Core"], ["all"]]\n', 5, "same for the whole sweep"),
        (BASE + "[vary]\nload_feedforward = [0.5, 1.5]\n", 5, "share from 0 to 1"),
        (BASE + '[vary]\nperiod = ["jul", "13-40"]\n', 5, "period"),
        (BASE + "[vary]\nlook_ahead_steps = [2, 1.5]\n", 5, "whole number"),
        (BASE + "[vary]\nkp = [1000, 2000]\n", 5, "unknown parameter 'kp'"),
        (BASE + "[base.zone]\nsetpoint_c = 24\n[vary]\nti_s = [0, 600]\n", 4, "zones = [...]"),
        (
            BASE.replace("{model}", "missing.idf") + "[vary]\nti_s = [0, 600]\n",
            2,
            "no such file",
        ),
    ],
)
def test_bad_entries_are_refused_with_their_file_and_line(tmp_path, text, line, words):
    path = _write(tmp_path, text.replace("{model}", str(EXAMPLE)))
    with pytest.raises(SweepFileError) as refused:
        read_sweep(path)
    message = str(refused.value)
    assert message.startswith("%s:%d: " % (path, line)), message
    assert words in message, message


def test_a_bad_row_of_the_case_table_is_refused_at_its_line(tmp_path):
    path = _write(
        tmp_path,
        BASE.format(model=EXAMPLE) + '[cases]\ntable = "cases.csv"\n',
        "steps_per_hour,unit_flow_kg_s\n4,sized\n\n6,0\n",
    )
    with pytest.raises(SweepFileError) as refused:
        read_sweep(path)
    assert str(refused.value).startswith("%s:4: unit_flow_kg_s" % (tmp_path / "cases.csv"))


def test_the_command_refuses_a_bad_entry_in_one_line(tmp_path, fmu_path):
    path = _write(
        tmp_path,
        SWEEP.format(model=EXAMPLE, fmu=fmu_path, period=PERIOD).replace(
            '[cases]\ntable = "cases.csv"\n', "[vary]\nsteps_per_hour = [4, 8]\n"
        ),
    )
    done = _sweep(path, tmp_path / "out")
    assert done.returncode == 2
    assert done.stderr.strip().splitlines() == [
        "quillmere-sweep: %s:8: steps_per_hour 8: EnergyPlus takes one of "
        "1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60" % path
    ]
    assert not (tmp_path / "out").exists()


def test_a_cases_options_are_those_quillmere_eplus_takes_from_its_arguments(tmp_path, fmu_path):
    """The record a case runs with, against the command's own from the same choices."""
    path = _write(
        tmp_path,
        SWEEP.format(model=EXAMPLE, fmu=fmu_path, period=PERIOD).replace(
            '[cases]\ntable = "cases.csv"\n',
            '[vary]\nunit_flow_kg_s = ["sized", 0.6]\npeers = ["model", "none"]\n'
            "look_ahead_steps = [1]\nmin_outdoor_air_kg_s = [0.1]\n",
        ),
    )
    sweep = read_sweep(path)
    assert sweep.energyplus and len(sweep.cases) == 4
    made = [case_options(sweep.base, c, tmp_path / "o") for c in sweep.cases]
    for options, (flow, peer) in zip(
        made, [("sized", "model"), ("sized", None), ("0.6", "model"), ("0.6", None)]
    ):
        arguments = [str(EXAMPLE), "--zone", "all", "--replace-hvac", "--fmu", fmu_path]
        arguments += ["--weather", "tampa", "--period", PERIOD, "--look-ahead", "1"]
        arguments += ["--min-outdoor-air", "0.1", "--unit-flow", flow, "--no-plots"]
        arguments += ["--out", str(tmp_path / "o")] + (["--peer", peer] if peer else [])
        expected = eplus_command.options_from(eplus_command.build_parser().parse_args(arguments))
        if flow != "sized":
            expected = expected.__class__(**{**expected.__dict__, "unit_flow": ("0.6",)})
        assert options == expected


def test_a_comparison_becomes_the_buildings_each_zones_and_each_peers_columns(tmp_path):
    """A hand-written comparison.csv of two zones with a peer: the unit's building row under the
    lumped-zone names, each zone's and the peer's building row by name."""
    headers = ["run", "zone"] + [h for h, _ in eplus_cases.FIGURES] + ["wall s"]

    def line(run, zone, first):
        return ",".join([run, zone] + [str(first + k) for k in range(len(headers) - 2)])

    (tmp_path / "comparison.csv").write_text(
        "\n".join(
            [
                ",".join(headers),
                line("Quillmere", "A", 10.0),
                line("Quillmere", "B", 20.0),
                line("model", "A", 30.0),
                line("model", "B", 40.0),
                line("Quillmere", "building", 100.0),
                line("model", "building", 200.0),
            ]
        )
        + "\n"
    )
    columns = eplus_cases.comparison_columns(tmp_path / "comparison.csv")
    assert columns["total_energy_kwh"] == 100.0  # electricity kWh, the first figure
    assert columns["peak_demand_kw"] == 101.0
    assert columns["occupied_hours_above_setpoint"] == 103.0
    assert columns["rms_step_k"] == 109.0
    assert columns["total_energy_kwh[A]"] == 10.0 and columns["total_energy_kwh[B]"] == 20.0
    assert columns["compressor_starts_per_day[B]"] == 25.0
    assert columns["total_energy_kwh[peer model]"] == 200.0
    assert columns["unmet_hours[peer model]"] == 202.0
    assert "total_energy_kwh[peer model A]" not in columns and "rms_step_k[A]" not in columns
    assert len(columns) == 10 + 2 * 5 + 5
