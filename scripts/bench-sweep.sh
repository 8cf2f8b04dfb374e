#!/usr/bin/env bash
# bench-sweep.sh [PLANTS] [WORKERS...]: the sweep table of README ("Sweeps on Dask") for
# PLANTS random plants (default 100000) with every task, or with SYNTHESIS=1 the synthesis
# alone, run by `python3 -m kalvor.sweep` from the build tree (build/python): serially and on
# local clusters of WORKERS (default 1 2 4 8 14). Each run under /usr/bin/time -v; prints one
# Markdown row per run (wall time, speed-up against the serial run, efficiency, the client's
# peak memory, the one-minute load average before the run) and the MD5 sums of the results,
# which must be one. The plants: q log-uniform in 0.01..100, a1 and a2 uniform in -1..5, b0 in
# 0..10, b1 in 0..1, from Python's random started from 7.
set -euo pipefail
cd "$(dirname "$0")/.."
plants=${1:-100000}
shift || true
workers=("$@")
[ ${#workers[@]} -gt 0 ] || workers=(1 2 4 8 14)
python=/usr/bin/python3
out=build-bench/sweep
mkdir -p "$out"
input=$out/plants-$plants.csv
[ -s "$input" ] || "$python" - "$plants" "$input" <<'PYTHON'
import random, sys

count, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(7)
with open(path, "w") as f:
    f.write("id,q,a1,a2,b0,b1\n")
    for k in range(count):
        f.write(f"{k},{10 ** rng.uniform(-2, 2)!r},{rng.uniform(-1, 5)!r},"
                f"{rng.uniform(-1, 5)!r},{rng.uniform(0, 10)!r},{rng.uniform(0, 1)!r}\n")
PYTHON
tasks=(--optimal-control --d-partition --tune-gain)
[ "${SYNTHESIS:-0}" = 1 ] && tasks=()

run() { # run NAME OPTIONS...: one row
    local name=$1 load
    shift
    load=$(cut -d' ' -f1 /proc/loadavg)
    PYTHONPATH=build/python /usr/bin/time -v -o "$out/time.txt" "$python" -m kalvor.sweep \
        "$input" -o "$out/$name.csv" -q ${tasks[@]+"${tasks[@]}"} "$@"
    local seconds memory
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time.txt" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
    memory=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time.txt")
    echo "$name $seconds $memory $load"
}

{
    run serial --serial
    for count in "${workers[@]}"; do
        run "w$count" --workers "$count"
    done
} | awk '
    $1 == "serial" { serial = $2 }
    {
        workers = $1 == "serial" ? 0 : substr($1, 2) + 0
        speed = serial / $2
        name = workers ? workers " worker" (workers > 1 ? "s" : "") : "`--serial`"
        efficiency = workers ? sprintf("%.2f", speed / workers) : ""
        printf "| %s | %.1f s | %.2f | %s | %d MiB | %s |\n", name, $2, speed, efficiency,
            ($3 + 512) / 1024, $4
    }'
md5sum "$out"/serial.csv "$out"/w*.csv | awk '{ print $1 }' | sort | uniq -c
