# Sourced by the benchmark scripts (bench-integrators.sh, bench-clicks.sh).
# run_benchmarks OUT RUNS PROGRAM FILTER REPETITIONS BUILD...: runs OUT/BUILD/bench/PROGRAM
# of each BUILD, RUNS times with the builds in turn, each time FILTER's benchmarks in
# REPETITIONS interleaved repetitions, the results in OUT/BUILD.runK.json.
# Everything runs on one processor, CPU (the first this shell may use unless given): this
# machine's virtual processors have been seen up to 1.7 times apart, and a benchmark moved
# from one to another between a measurement and its twin measures the processors.
run_benchmarks() {
    local out=$1 runs=$2 program=$3 filter=$4 repetitions=$5
    shift 5
    local cpu=${CPU:-$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')}
    echo "on processor $cpu" >&2
    local run build
    for ((run = 1; run <= runs; ++run)); do
        for build in "$@"; do
            echo "run $run of $runs: $build" >&2
            taskset -c "$cpu" "$out/$build/bench/$program" --benchmark_filter="$filter" \
                --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
                --benchmark_format=json --benchmark_out="$out/$build.run$run.json" >/dev/null
        done
    done
}
