#!/usr/bin/env bash
# Holds check-layers.sh to its link rules: the build tree's link graph with one wrong link
# added at a time (directly or by way of another library) must be refused, with a message that
# names the target and what it links; the graph as it is must pass.
# Usage: check-layers-test.sh <kalvor source folder> <link graph>
set -euo pipefail
root=$1
graph=$2
check="bash $root/check-layers.sh $root"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each case: the links added (separated by "|") and a text the refusal must hold.
cases=(
    "link kalvor_drawing kalvor_services|kalvor_drawing (drawing) links kalvor_services of the higher layer services"
    "link kalvor_text kalvor_drawing|kalvor_text (text) links kalvor_drawing of the higher layer drawing"
    "link kalvor_arith kalvor_windows|kalvor_core (core) links kalvor_windows of the higher layer windows"
    "link test_safe_file kalvor_services|test_safe_file (text) links kalvor_services of the higher layer services"
    "link kalvor_drawing Qt6::Widgets|kalvor_drawing (drawing) links Qt6::Widgets, which its layer may not use"
    "link Qt6::Svg Qt6::Widgets|kalvor_drawing (drawing) links Qt6::Widgets, which its layer may not use"
    "link kalvor_text Qt6::Gui|kalvor_text (text) links Qt6::Gui, which its layer may not use"
    "link kalvor_core Qt6::Core|kalvor_core (core) links Qt6::Core, which its layer may not use"
    "link test_synthesis Qt6::Gui|test_synthesis (core) links Qt6::Gui, which its layer may not use"
)

failures=0
if ! $check "$graph" 2>"$scratch/err"; then
    echo "the build tree's own link graph is refused:" >&2
    cat "$scratch/err" >&2
    failures=1
fi
for case in "${cases[@]}"; do
    expected=${case##*|}
    links=${case%|*}
    cp "$graph" "$scratch/graph"
    tr '|' '\n' <<<"$links" | grep -v '^$' >>"$scratch/graph" || true
    if $check "$scratch/graph" 2>"$scratch/err"; then
        echo "passed although it links wrongly: $links" >&2
        failures=1
    elif ! grep -qF -- "$expected" "$scratch/err"; then
        echo "refused without \"$expected\" for: $links" >&2
        cat "$scratch/err" >&2
        failures=1
    fi
done
: >"$scratch/empty"
if $check "$scratch/empty" 2>/dev/null; then
    echo "passed on an empty link graph" >&2
    failures=1
fi
exit "$failures"
