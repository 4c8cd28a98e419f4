"""toolchains/watch_stage.sh: a build stage that cannot hang silently.

The heartbeat and the limit are observed on a fake slow stage with limits of a second or two set
through the environment, as the build scripts read them.
"""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

HELPER = Path(__file__).resolve().parents[2] / "toolchains" / "watch_stage.sh"


def run_stage(tmp_path: Path, stage: str, **env: str) -> subprocess.CompletedProcess[str]:
    """Runs `stage` (bash) as a watched stage named "build" and prints its exit status last."""
    script = (
        f". {HELPER}\n"
        f"stage_body() {{ {stage}; }}\n"
        f"status=0\n"
        f'watch_stage_run test build "{tmp_path}/stage.log" stage_body || status=$?\n'
        f'echo "status $status"\n'
    )
    environment = {k: v for k, v in os.environ.items() if not k.startswith("QUILLMERE_")}
    environment.update(env)
    return subprocess.run(
        ["bash", "-c", script],
        cwd=tmp_path,
        env=environment,
        capture_output=True,
        text=True,
        timeout=60,
    )


@pytest.mark.parametrize(
    ("stage", "status"),
    [("echo compiled", 0), ("echo broken; exit 3", 3)],
)
def test_a_stage_that_ends_returns_its_status_and_logs_its_output(tmp_path, stage, status):
    done = run_stage(tmp_path, stage, QUILLMERE_HEARTBEAT_SECONDS="30")
    assert done.stdout.splitlines()[-1] == f"status {status}"
    assert "still running" not in done.stderr
    assert (tmp_path / "stage.log").read_text().splitlines()[0] in ("compiled", "broken")


def test_a_stage_past_its_limit_says_so_every_beat_and_is_stopped_whole(tmp_path):
    # The fake slow stage: a child that would wait 60 s, its pid kept to see that it was ended.
    stage = f"echo waiting on a lock; sleep 60 & echo $! > {tmp_path}/child; wait"
    done = run_stage(
        tmp_path, stage, QUILLMERE_HEARTBEAT_SECONDS="1", QUILLMERE_STAGE_LIMIT_SECONDS="3"
    )
    assert done.stdout.splitlines()[-1] == "status 124"
    beats = [line for line in done.stderr.splitlines() if "still running" in line]
    assert beats, done.stderr
    assert beats[0].startswith("test: build ")
    assert "last line: waiting on a lock" in beats[0]
    assert "STOPPED: still running after the stage limit of 3 s" in done.stderr
    assert "waiting on a lock\n" in done.stderr  # the log's tail
    assert "what to do:" in done.stderr and "build/zig-global-cache" in done.stderr
    child = int((tmp_path / "child").read_text())
    assert not is_running(child)


def is_running(pid: int) -> bool:
    """Whether the process runs (a zombie that nobody has reaped yet has ended)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return False
    return state != "Z"


@pytest.mark.parametrize("value", ["0", "-5", "soon", "1.5"])
def test_a_limit_that_is_not_a_whole_number_of_seconds_is_refused(tmp_path, value):
    done = run_stage(tmp_path, "echo compiled", QUILLMERE_STAGE_LIMIT_SECONDS=value)
    assert done.stdout.splitlines()[-1] == "status 2"
    assert (
        f"QUILLMERE_STAGE_LIMIT_SECONDS must be a whole number of seconds, at least 1; got '{value}'"
        in done.stderr
    )


RUN_TESTS = Path(__file__).resolve().parents[2] / "run_tests.sh"


def run_tests_part(first: str, last: str) -> str:
    """The lines of run_tests.sh from the one starting with `first` to the one starting with
    `last`: its stage helper and its verdict, or its fuzz helper, to be run on fake stages."""
    lines = RUN_TESTS.read_text().splitlines()
    start = next(k for k, line in enumerate(lines) if line.startswith(first))
    end = next(k for k in range(start, len(lines)) if lines[k].startswith(last))
    return "\n".join(lines[start : end + 1])


@pytest.mark.parametrize(
    ("last_stage", "verdict", "status"),
    [("true", "stages: 3 passed, 0 failed", 0), ("false", "stages: 2 passed, 1 failed", 1)],
    ids=["all pass", "the last fails"],
)
def test_the_test_command_ends_with_a_verdict_over_its_stages(
    tmp_path, last_stage, verdict, status
):
    script = "set -euo pipefail\n%s\nstage one; true\nstage two; true\nstage three; %s\n" % (
        run_tests_part("stages_passed=0", "trap verdict EXIT"),
        last_stage,
    )
    done = subprocess.run(["bash", "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == status
    assert done.stdout.rstrip("\n").splitlines()[-1] == verdict
    assert ('FAILED in the stage "three"' in done.stdout) == bool(status)


def test_a_fuzz_run_s_chatter_goes_to_its_log_and_its_end_is_shown_on_failure(tmp_path):
    fuzz = tmp_path / "fuzz"
    fuzz.mkdir()
    (tmp_path / "build" / "logs").mkdir(parents=True)
    fake = fuzz / "run_fuzz.sh"  # 300 lines of new coverage, then a crash for the fmi target
    fake.write_text(
        "#!/usr/bin/env bash\n"
        'for k in $(seq 300); do echo "#$k NEW_FUNC[1/1]: 0x55 in f"; done\n'
        'echo "Done 9 runs in 1 second(s)"\n'
        '[ "$3" = config ] || { echo "==ERROR: AddressSanitizer: heap-buffer-overflow"; exit 1; }\n'
    )
    fake.chmod(0o755)
    script = "set -euo pipefail\nroot=%s\nfuzz_seconds=1\n%s\nfuzz config\nfuzz fmi\n" % (
        tmp_path,
        run_tests_part("# A fuzz run's chatter", "}"),
    )
    done = subprocess.run(
        ["bash", "-c", script], cwd=tmp_path, capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 1
    lines = done.stdout.splitlines()
    assert lines[0] == (
        "fuzz config: no failure in 1 s (300 new-coverage lines; log: build/logs/fuzz-config.log)"
    )
    assert lines[1] == "Done 9 runs in 1 second(s)"
    assert lines[2] == "fuzz fmi: FAILED (exit 1); the end of build/logs/fuzz-fmi.log:"
    assert len(lines) == 3 + 40 and lines[-1] == "==ERROR: AddressSanitizer: heap-buffer-overflow"
    assert (tmp_path / "build" / "logs" / "fuzz-config.log").read_text().count("NEW_FUNC") == 300
