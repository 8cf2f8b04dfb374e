#!/usr/bin/env bash
# Re-makes the validation: the plant set and the exact reference (100-digit arithmetic,
# mpmath) in kalvor/core/tests/data/, which the reference test reads, then the peers' numbers
# (GNU Octave's control package, scipy, numpy) beside them and the report docs/validation.md.
# Run by hand; the test command only reads the data.
#
# The plant set and the exact reference depend on nothing but the scripts, so a run on any
# machine writes them again byte for byte. The peers' numbers may depend on the machine
# (Octave's BLAS: OPENBLAS_NUM_THREADS, OPENBLAS_CORETYPE); the script says which plants moved
# since the last run and by how much, in build/validation/peer-moves.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${VALIDATION_PACKAGES[@]}"

data=kalvor/core/tests/data
tables=build/validation
# Debian's interpreter, which has Debian's numpy, scipy, matplotlib and mpmath.
python=/usr/bin/python3
rm -rf "$tables/previous"
mkdir -p "$data" "$tables/previous"

echo "Plant set"
"$python" scripts/validation/plants.py "$data/plants.csv"

echo "Exact reference (mpmath)"
"$python" scripts/validation/exact.py "$data"
"$python" scripts/validation/summary_exact.py "$data"

echo "Peers' inputs: the plants as doubles"
"$python" scripts/validation/inputs.py write "$data/plants.csv" "$tables/plants.bin"
tail -n +3 "$data/exact_transients.csv" | cut -d, -f1 | uniq >"$tables/transient_ids.txt"
for peer in octave_synthesis octave_transients scipy_tuning numpy_dcurve; do
    [ -f "$data/$peer.csv" ] && cp "$data/$peer.csv" "$tables/previous/"
done

echo "Octave: ranks, care, initial" \
    "(OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-unset}, OPENBLAS_CORETYPE=${OPENBLAS_CORETYPE:-unset})"
# Octave 7 prints a harmless complaint about its exit on some systems; its status counts.
octave-cli --no-window-system --quiet scripts/validation/synthesis.m "$tables/plants.bin" \
    "$tables/transient_ids.txt" "$data" "$tables"
"$python" scripts/validation/inputs.py check "$data/plants.csv" "$tables/octave_inputs.csv"

echo "scipy and numpy: tuning process, D-partition points"
"$python" scripts/validation/peers.py "$data"

echo "Peers' numbers against the last run"
"$python" scripts/validation/compare_peers.py "$tables/previous" "$data" "$tables/peer-moves.txt"

{
    echo "GNU Octave $(octave-cli --eval 'disp(version())' 2>/dev/null)," \
        "control package $(octave-cli --eval 'pkg load control; disp(pkg("list", "control"){1}.version)' 2>/dev/null)"
    "$python" -c 'import numpy, scipy, matplotlib, mpmath, sys
print("Python %s, numpy %s, scipy %s, matplotlib %s, mpmath %s" % (sys.version.split()[0],
      numpy.__version__, scipy.__version__, matplotlib.__version__, mpmath.__version__))'
    echo "BLAS $(readlink -f /etc/alternatives/libblas.so.3-x86_64-linux-gnu 2>/dev/null ||
        echo unknown)"
    echo "Debian $(cat /etc/debian_version)"
} >"$data/tools.txt"

echo "Kalvor's side of the comparison"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kalvor_reference_tool test_reference
build/kalvor/core/tests/kalvor_reference_tool "$data" "$tables"

echo "How the D-partition window shows each plant's curve"
cmake --build build -j "$(nproc)" --target kalvor_dcurve_window_tool
build/kalvor/drawing/tests/kalvor_dcurve_window_tool "$data/plants.csv" "$data/dcurve_window.csv"

echo "The design summary's figures (the Python package) against the exact reference"
cmake --build build -j "$(nproc)" --target _kalvor
PYTHONPATH=build/python "$python" scripts/validation/summary_figures.py "$data" \
    docs/validation/summary-figures.md

echo "Report"
"$python" scripts/validation/report.py "$data" "$tables" docs
QT_QPA_PLATFORM=offscreen build/kalvor/core/tests/test_reference -silent

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    if git diff --quiet -- "$data/plants.csv" "$data"/exact_*.csv; then
        echo "The plant set and the exact reference are unchanged."
    else
        echo "The plant set or the exact reference changed:"
        git diff --stat -- "$data/plants.csv" "$data"/exact_*.csv
    fi
fi
echo "Wrote $data and docs/validation.md"
