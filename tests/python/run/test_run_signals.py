"""quillmere-run ends on the first SIGINT or SIGTERM, wherever in the run it comes: 50 runs, each
sent one signal at a random moment of its life (start-up, input checks, the steps, writing the
results), must each end within 2 s of it and leave nothing in their temporary folder."""

import concurrent.futures
import os
import random
import signal
import subprocess
import sys
import time

import pytest

TRIALS = 50
AT_ONCE = 4
EXIT_WITHIN_S = 2.0
# A month of hourly weather at 1-minute steps: 43 200 steps, long enough that many signals
# land in the step loop; two weeks or more also draw the monthly plots.
DAYS = 30
COMMAND = [
    sys.executable,
    "-c",
    "import sys; from quillmere_tools.run.command import main; sys.exit(main())",
]


def weather_table(path):
    lines = ["time_h,outdoor_temp,outdoor_rh"]
    for hour in range(DAYS * 24 + 1):
        lines.append("%d,%.1f,%.1f" % (hour, 27.0 + 8.0 * ((hour % 24) - 12) / 12.0, 55.0))
    path.write_text("\n".join(lines) + "\n")


def start(fmu_path, folder, number):
    tmp = folder / ("tmp-%d" % number)
    tmp.mkdir()
    env = dict(os.environ, TMPDIR=str(tmp))
    process = subprocess.Popen(
        COMMAND
        + [
            "--fmu",
            str(fmu_path),
            "--weather",
            str(folder / "weather.csv"),
            "--step",
            "60",
            "--out",
            str(folder / ("out-%d" % number)),
            "--no-progress",
        ],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        env=env,
    )
    return process, tmp


def trial(fmu_path, folder, number, delay, signal_number):
    """(how it ended, seconds from the signal to the end, what its temporary folder kept)."""
    process, tmp = start(fmu_path, folder, number)
    try:
        process.wait(timeout=delay)
        ended = "finished before the signal"
        seconds = 0.0
    except subprocess.TimeoutExpired:
        process.send_signal(signal_number)
        sent = time.monotonic()
        try:
            process.wait(timeout=EXIT_WITHIN_S)
            ended = "ended by the signal"
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            ended = "hung"
        seconds = time.monotonic() - sent
    return ended, seconds, sorted(os.listdir(tmp))


@pytest.fixture(scope="module")
def run_length(tmp_path_factory, fmu_path):
    """The folder with the weather, and how long one run takes from start to end."""
    folder = tmp_path_factory.mktemp("signals")
    weather_table(folder / "weather.csv")
    began = time.monotonic()
    process, tmp = start(fmu_path, folder, 0)
    assert process.wait(timeout=300) == 0
    assert os.listdir(tmp) == []
    return folder, time.monotonic() - began


def test_one_signal_at_any_moment_ends_the_run_within_two_seconds_and_leaves_no_temporary_folder(
    run_length, fmu_path
):
    folder, length_s = run_length
    rng = random.Random(22)
    plan = [
        (number, rng.uniform(0.0, length_s), (signal.SIGINT, signal.SIGTERM)[number % 2])
        for number in range(1, TRIALS + 1)
    ]
    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
        outcomes = list(pool.map(lambda p: trial(fmu_path, folder, *p), plan))
    hung = [(plan[k], o) for k, o in enumerate(outcomes) if o[0] == "hung"]
    slow = [(plan[k], o) for k, o in enumerate(outcomes) if o[1] > EXIT_WITHIN_S]
    left = [(plan[k], o) for k, o in enumerate(outcomes) if o[2]]
    assert hung == [] and slow == [] and left == []
    # Most runs must really have been interrupted, at moments spread over the run.
    interrupted = [plan[k][1] for k, o in enumerate(outcomes) if o[0] == "ended by the signal"]
    assert len(interrupted) >= TRIALS // 2
    assert min(interrupted) < length_s / 4 and max(interrupted) > length_s / 2
