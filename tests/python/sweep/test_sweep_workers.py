"""The default number of workers of a local cluster: as many as fill whole rounds of the cases,
never more than cores or cases (worked by hand: rounds = ceil(cases / cores), workers =
ceil(cases / rounds))."""

import pytest

from quillmere_tools.sweep import runner as sweep_run


@pytest.mark.parametrize(
    "cases,cores,workers",
    [
        (16, 15, 8),  # 2 rounds: 8 + 8 cases
        (30, 15, 15),  # 2 full rounds
        (31, 15, 11),  # 3 rounds: 11 + 11 + 9
        (100, 15, 15),  # 7 rounds, the last of 10
        (5, 15, 5),  # one round, one worker per case
        (1, 15, 1),
        (15, 15, 15),
        (7, 1, 1),  # one core: one worker whatever the cases
        (12, 4, 4),
        (None, 6, 6),  # no count of cases: one per core
    ],
)
def test_workers_fill_whole_rounds(cases, cores, workers):
    assert sweep_run.default_workers(cases, cores) == workers
