"""Mutation testing of the modules that compute the figures a modeller reads.

Each module of MODULES is mutated by cosmic-ray (one change at a time: an operator swapped, a
comparison turned, a constant changed, ...) and the tests that cover it are run against each
mutant; a mutant that no test fails on has survived. A full run takes hours, so by default a
seeded sample of each module's mutants runs, spread over worker folders of their own (each a
copy of the package and the tests, mutated in place there, never in the checkout).

    build/venv/bin/python tests/mutation/run_mutants.py [--per-module N | --all] [--workers W]
        [--seed S] [--modules run/zone.py,...]

It prints a table by module (mutants run, killed, survived, judged equivalent) and every
survivor with its diff, and exits 1 when a survivor has no judgement in judgements.toml beside
this file, or when fewer than 90 % of the non-equivalent mutants were killed. A judgement
names the module, the operator (or "*": every mutant of that line) and the source line the
mutant changes (its text, stripped, so that it holds while the lines around it move), and says
why the mutant is equivalent (it cannot change a figure a modeller reads): verdict =
"equivalent" and a reason.
"""

from __future__ import annotations

import argparse
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tomllib
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent

# Module (below tools/quillmere_tools/) -> the test files that cover it.
MODULES = {
    "run/zone.py": [
        "tests/python/run/test_zone_heating.py",
        "tests/python/run/test_zone_schedule.py",
        "tests/python/run/test_design_day_run.py",
        "tests/python/fmu/test_design_day_reference.py",
    ],
    "run/engine.py": [
        "tests/python/run/test_design_day_run.py",
        "tests/python/run/test_no_cooling.py",
        "tests/python/run/test_zone_heating.py",
        "tests/python/run/test_run_inputs.py",
    ],
    "run/summary.py": [
        "tests/python/run/test_summary_counts.py",
        "tests/python/run/test_report.py",
        "tests/python/run/test_plot_axes.py",
        "tests/python/run/test_run_command.py",
        "tests/python/run/test_no_cooling.py",
    ],
    "run/results.py": [
        "tests/python/run/test_steps_file.py",
        "tests/python/run/test_report.py",
        "tests/python/run/test_run_command.py",
    ],
    "eplus/load_request.py": ["tests/python/eplus"],
    "eplus/results.py": ["tests/python/eplus"],
    "eplus/coupling.py": ["tests/python/eplus"],
    "unit/config_csv.py": ["tests/python/unit"],
    "unit/family.py": ["tests/python/unit/test_unit_family.py"],
    "sizing/size.py": ["tests/python/sizing"],
}

# What a worker folder needs besides the package: the tests, the default unit, the examples.
COPIED = ["tools", "tests/python", "resources", "examples"]


@dataclass
class Outcome:
    module: str
    job_id: str
    line: int
    operator: str
    test_outcome: str  # killed, survived, incompetent
    diff: str

    @property
    def source_line(self) -> str:
        """The line the mutant changes, as it stands in the module, stripped."""
        for line in self.diff.splitlines():
            if line.startswith("-") and not line.startswith("---"):
                return line[1:].strip()
        return ""

    @property
    def key(self) -> tuple:
        return (self.module, self.operator, self.source_line)

    def judgement(self, judged: dict) -> dict:
        """The judgement of this mutant, of its operator on its line or of every operator there."""
        return judged.get(self.key) or judged.get((self.module, "*", self.source_line)) or {}


def mutation_site() -> Path:
    """cosmic-ray and what it needs, installed apart from the test environment."""
    site = ROOT / "build" / "mutation" / "site"
    stamp = site / ".requirements"
    wanted = (HERE / "requirements.txt").read_text()
    if not stamp.is_file() or stamp.read_text() != wanted:
        shutil.rmtree(site, ignore_errors=True)
        subprocess.run(
            [
                sys.executable,
                "-m",
                "pip",
                "install",
                "-q",
                "--target",
                str(site),
                "-r",
                str(HERE / "requirements.txt"),
            ],
            check=True,
        )
        stamp.write_text(wanted)
    return site


def cosmic_ray(site: Path, *args: str, cwd: Path) -> subprocess.CompletedProcess:
    env = dict(os.environ, PYTHONPATH=str(site))
    return subprocess.run(
        [
            sys.executable,
            "-c",
            "import sys; from cosmic_ray.cli import main; sys.exit(main())",
            *args,
        ],
        cwd=cwd,
        env=env,
        capture_output=True,
        text=True,
    )


def config_text(module: str, tests: list, worker: Path, timeout: float) -> str:
    command = "env PYTHONPATH=%s %s -m pytest -x -q -p no:cacheprovider %s" % (
        worker / "tools",
        sys.executable,
        " ".join(tests),
    )
    return (
        '[cosmic-ray]\nmodule-path = "tools/quillmere_tools/%s"\ntimeout = %g\n'
        "excluded-modules = []\ntest-command = %s\n\n[cosmic-ray.distributor]\n"
        'name = "local"\n' % (module, timeout, json.dumps(command))
    )


def make_worker(folder: Path) -> None:
    shutil.rmtree(folder, ignore_errors=True)
    for part in COPIED:
        source = ROOT / part
        if source.exists():
            shutil.copytree(
                source, folder / part, ignore=shutil.ignore_patterns("__pycache__", "*.egg-info")
            )


def keep_only(database: Path, job_ids: list) -> None:
    with sqlite3.connect(database) as db:
        db.execute("CREATE TEMP TABLE keep (job_id VARCHAR PRIMARY KEY)")
        db.executemany("INSERT INTO keep VALUES (?)", [(j,) for j in job_ids])
        for table in ("work_results", "mutation_specs", "work_items"):
            db.execute("DELETE FROM %s WHERE job_id NOT IN (SELECT job_id FROM keep)" % table)


def outcomes(database: Path, module: str) -> list:
    with sqlite3.connect(database) as db:
        rows = db.execute(
            "SELECT s.job_id, s.start_pos_row, s.operator_name, r.test_outcome, r.diff "
            "FROM mutation_specs s JOIN work_results r ON s.job_id = r.job_id"
        ).fetchall()
    return [Outcome(module, j, line, op, (t or "").lower(), d or "") for j, line, op, t, d in rows]


def judgements() -> dict:
    path = HERE / "judgements.toml"
    if not path.is_file():
        return {}
    table = tomllib.loads(path.read_text())
    return {(j["module"], j["operator"], j["source"]): j for j in table.get("judgement", [])}


def main(argv: list | None = None) -> int:
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.ArgumentDefaultsHelpFormatter
    )
    parser.add_argument("--per-module", type=int, default=6, help="mutants drawn per module")
    parser.add_argument("--all", action="store_true", help="every mutant of every module")
    parser.add_argument("--workers", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--seed", type=int, default=20270103)
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds per mutant's tests")
    parser.add_argument("--modules", default=",".join(MODULES), help="comma-separated")
    options = parser.parse_args(argv)
    modules = [m for m in options.modules.split(",") if m]
    unknown = [m for m in modules if m not in MODULES]
    if unknown:
        parser.error("no such module in the list: %s" % ", ".join(unknown))
    for variable, name in (
        ("QUILLMERE_FMU", "Quillmere.fmu"),
        ("QUILLMERE_CHECK", "quillmere-check"),
    ):
        if variable not in os.environ:
            os.environ[variable] = str(ROOT / "build" / "release" / name)
        if not Path(os.environ[variable]).is_file():
            print("run_mutants: no %s (build the release tree first)" % os.environ[variable])
            return 2

    site = mutation_site()
    work = ROOT / "build" / "mutation"
    rng = random.Random(options.seed)
    jobs = []  # (module, job_id)
    for module in modules:
        database = work / ("%s.sqlite" % module.replace("/", "_"))
        database.unlink(missing_ok=True)
        config = work / ("%s.toml" % module.replace("/", "_"))
        config.write_text(config_text(module, MODULES[module], ROOT, options.timeout))
        done = cosmic_ray(site, "init", str(config), str(database), cwd=ROOT)
        if done.returncode != 0:
            print(done.stdout + done.stderr)
            return 2
        with sqlite3.connect(database) as db:
            ids = sorted(j for (j,) in db.execute("SELECT job_id FROM work_items"))
        chosen = ids if options.all else rng.sample(ids, min(options.per_module, len(ids)))
        jobs += [(module, j) for j in chosen]
        print("%s: %d mutants, %d drawn" % (module, len(ids), len(chosen)), flush=True)

    shares = [jobs[k :: options.workers] for k in range(options.workers)]

    def run_share(k: int) -> list:
        folder = work / ("worker-%d" % k)
        make_worker(folder)
        found = []
        for module in modules:
            mine = [j for m, j in shares[k] if m == module]
            if not mine:
                continue
            name = module.replace("/", "_")
            database = folder / ("%s.sqlite" % name)
            shutil.copy(work / ("%s.sqlite" % name), database)
            keep_only(database, mine)
            config = folder / ("%s.toml" % name)
            config.write_text(config_text(module, MODULES[module], folder, options.timeout))
            cosmic_ray(site, "exec", str(config), str(database), cwd=folder)
            found += outcomes(database, module)
        return found

    with ThreadPoolExecutor(options.workers) as pool:
        results = [o for share in pool.map(run_share, range(options.workers)) for o in share]

    judged = judgements()
    print(
        "\n%-24s %5s %7s %9s %11s %12s"
        % ("module", "run", "killed", "survived", "equivalent", "incompetent")
    )
    unjudged = []
    killed_all = scored_all = 0
    for module in modules:
        mine = [o for o in results if o.module == module]
        killed = sum(o.test_outcome == "killed" for o in mine)
        survivors = [o for o in mine if o.test_outcome == "survived"]
        incompetent = sum(o.test_outcome not in ("killed", "survived") for o in mine)
        equivalent = [o for o in survivors if o.judgement(judged).get("verdict") == "equivalent"]
        unjudged += [o for o in survivors if not o.judgement(judged)]
        killed_all += killed
        scored_all += killed + len(survivors) - len(equivalent)
        print(
            "%-24s %5d %7d %9d %11d %12d"
            % (module, len(mine), killed, len(survivors), len(equivalent), incompetent)
        )
    share = killed_all / scored_all if scored_all else 1.0
    print(
        "\nkilled %d of %d non-equivalent mutants (%.0f %%)" % (killed_all, scored_all, 100 * share)
    )
    for o in results:
        if o.test_outcome == "survived":
            verdict = o.judgement(judged).get("verdict", "UNJUDGED")
            print("\nsurvivor %s:%d %s [%s]\n%s" % (o.module, o.line, o.operator, verdict, o.diff))
    return 0 if not unjudged and share >= 0.9 else 1


if __name__ == "__main__":
    sys.exit(main())
