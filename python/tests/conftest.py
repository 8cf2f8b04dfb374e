"""Shared by the package's tests: the reference data of the validation and the program's own
results for a table of designs, both found through the environment that the build sets."""
import csv
import os

import pytest


def _environment(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run the tests through ctest")
    return value


def read_rows(path):
    """The rows of a comma-separated data file after its comment lines, as dicts of texts."""
    with open(path, newline="") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


@pytest.fixture(scope="session")
def reference_data():
    directory = _environment("KALVOR_REFERENCE_DATA")
    return {name: read_rows(os.path.join(directory, name + ".csv"))
            for name in ("plants", "exact_plants", "exact_riccati", "exact_transients",
                         "exact_tuning", "exact_dcurve")}


@pytest.fixture(scope="session")
def program_results_tool():
    return _environment("KALVOR_PROGRAM_RESULTS")
