#!/usr/bin/env bash
# Checks the layers of the program's tree: a file includes headers of its own folder and of
# the folders below it only (app -> windows -> services -> drawing -> text -> core), and the core,
# which the Python package links too, includes no Qt header. Tests sit in their layer's
# tests/ folder and follow the same rule.
# Usage: check-layers.sh [kalvor source folder]
set -euo pipefail
root=${1:-$(dirname "$0")}
cd "$root"
layers=(core text drawing services windows app)

rank() {
    local i
    for i in "${!layers[@]}"; do
        [[ ${layers[$i]} == "$1" ]] && echo "$i" && return
    done
    echo -1
}

# The layer that holds each of the program's headers, by file name.
declare -A owner
for layer in "${layers[@]}"; do
    while IFS= read -r header; do
        name=$(basename "$header")
        if [[ -n ${owner[$name]:-} && ${owner[$name]} != "$layer" ]]; then
            echo "header $name in both ${owner[$name]} and $layer" >&2
            exit 1
        fi
        owner[$name]=$layer
    done < <(find "$layer" -name '*.h')
done

status=0
for layer in "${layers[@]}"; do
    own=$(rank "$layer")
    while IFS= read -r file; do
        while IFS= read -r name; do
            home=${owner[$name]:-}
            [[ -z $home ]] && continue # a header of the library, of a tool or generated
            if (($(rank "$home") > own)); then
                echo "$file includes $name of the higher layer $home" >&2
                status=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
    done < <(find "$layer" \( -name '*.h' -o -name '*.cpp' \))
done

# The core's own sources know no Qt (its tests may use Qt Test, which needs only QtCore).
if grep -rEln '#[[:space:]]*include[[:space:]]*<Q' --include='*.h' --include='*.cpp' \
    --exclude-dir=tests core >&2; then
    echo "the files above of the core include Qt" >&2
    status=1
fi
if grep -rEln 'include.*Q(Widget|Painter|Gui)' core >&2; then
    echo "the files above of the core include Qt Widgets or Qt Gui" >&2
    status=1
fi
exit "$status"
