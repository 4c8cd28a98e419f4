"""A year through each of the unit's three FMUs: quillmere-run on the Greensboro TMY3 year at
300 s steps (105 120 steps) with Quillmere.fmu (FMI 1.0), Quillmere-fmi2.fmu and
Quillmere-fmi3.fmu, one after the other; the steps and summaries of the three must be the same
to the last digit written (the tools write every value with full precision). Prints each
run's time and the verdict; exits 1 when they differ.

    build/venv/bin/python bench/three_fmus_year.py [FMU folder, default build/product]
"""

import hashlib
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
NAMES = ("Quillmere.fmu", "Quillmere-fmi2.fmu", "Quillmere-fmi3.fmu")


def main() -> int:
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "product"
    run = Path(sys.executable).with_name("quillmere-run")
    digests = {}
    with tempfile.TemporaryDirectory() as scratch:
        for name in NAMES:
            out = Path(scratch) / name
            start = time.perf_counter()
            done = subprocess.run(
                [
                    str(run),
                    "--fmu",
                    str(folder / name),
                    "--weather",
                    "greensboro",
                    "--period",
                    "year",
                    "--step",
                    "300",
                    "--no-plots",
                    "--out",
                    str(out),
                ],
                capture_output=True,
                text=True,
                check=False,
            )
            seconds = time.perf_counter() - start
            if done.returncode != 0:
                print("%s: quillmere-run failed:\n%s" % (name, done.stderr[-2000:]))
                return 1
            data = (out / "steps.csv").read_bytes() + (out / "summary.csv").read_bytes()
            digests[name] = hashlib.sha256(data).hexdigest()
            rows = (out / "steps.csv").read_text().count("\n") - 1
            print("%-20s %7d steps  %6.1f s  sha256 %s" % (name, rows, seconds, digests[name][:16]))
    same = len(set(digests.values())) == 1
    print("the three years are %s" % ("the same" if same else "DIFFERENT"))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
