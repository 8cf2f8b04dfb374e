#!/usr/bin/env bash
# Re-makes the reference data of the independent tools (GNU Octave's control package, scipy,
# numpy) in kalvor/core/tests/data/ and the validation report docs/validation.md from it. Run by
# hand; the test command only reads the data.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${VALIDATION_PACKAGES[@]}"

data=kalvor/core/tests/data
tables=build/validation
# Debian's interpreter, which has Debian's numpy, scipy and matplotlib.
python=/usr/bin/python3
mkdir -p "$data" "$tables"

echo "Plant set"
"$python" scripts/validation/plants.py "$data/plants.csv"

echo "Octave: ranks, care, initial"
# Octave 7 prints a harmless complaint about its exit on some systems; its status counts.
octave-cli --no-window-system --quiet scripts/validation/synthesis.m "$data/plants.csv" "$data"

echo "scipy and numpy: tuning process, D-partition points"
"$python" scripts/validation/peers.py "$data"

{
    echo "GNU Octave $(octave-cli --eval 'disp(version())' 2>/dev/null)," \
        "control package $(octave-cli --eval 'pkg load control; disp(pkg("list", "control"){1}.version)' 2>/dev/null)"
    "$python" -c 'import numpy, scipy, matplotlib, sys
print("Python %s, numpy %s, scipy %s, matplotlib %s" % (sys.version.split()[0],
      numpy.__version__, scipy.__version__, matplotlib.__version__))'
    echo "Debian $(cat /etc/debian_version)"
} >"$data/tools.txt"

echo "Kalvor's side of the comparison"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kalvor_reference_tool test_reference
build/kalvor/core/tests/kalvor_reference_tool "$data" "$tables"

echo "Report"
"$python" scripts/validation/report.py "$data" "$tables" docs
QT_QPA_PLATFORM=offscreen build/kalvor/core/tests/test_reference -silent
echo "Wrote $data and docs/validation.md"
