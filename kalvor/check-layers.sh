#!/usr/bin/env bash
# Checks the layers of the program's tree: a file includes headers of its own folder and of
# the folders below it only (app -> windows -> services -> drawing -> text -> core), and the core,
# which the Python package links too, includes no Qt header. Tests sit in their layer's
# tests/ folder and follow the same rule. Given the link graph of a build tree (written by
# link-graph.cmake), it checks the links the same way, and the Qt modules each layer reaches.
# Usage: check-layers.sh [kalvor source folder] [link graph]
set -euo pipefail
root=${1:-$(dirname "$0")}
graph=${2:-}
[[ -n $graph ]] && graph=$(realpath "$graph")
cd "$root"
layers=(core text drawing services windows app)

# Each layer's place from the bottom.
declare -A rank
for i in "${!layers[@]}"; do
    rank[${layers[$i]}]=$i
done

# The layer that holds each of the program's headers, by file name.
declare -A owner
for layer in "${layers[@]}"; do
    while IFS= read -r header; do
        name=${header##*/}
        if [[ -n ${owner[$name]:-} && ${owner[$name]} != "$layer" ]]; then
            echo "header $name in both ${owner[$name]} and $layer" >&2
            exit 1
        fi
        owner[$name]=$layer
    done < <(find "$layer" -name '*.h')
done

status=0
for layer in "${layers[@]}"; do
    own=${rank[$layer]}
    # One line "file<TAB>header" for each quoted include of the layer's files.
    while IFS=$'\t' read -r file name; do
        home=${owner[$name]:-}
        [[ -z $home ]] && continue # a header of the library, of a tool or generated
        if ((${rank[$home]:--1} > own)); then
            echo "$file includes $name of the higher layer $home" >&2
            status=1
        fi
    done < <(find "$layer" \( -name '*.h' -o -name '*.cpp' \) -exec awk '
        /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
            name = $0; sub(/^[^"]*"/, "", name); sub(/".*/, "", name); print FILENAME "\t" name
        }' {} +)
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
# The link graph (written by kalvor/link-graph.cmake at configure time): no target of a layer
# reaches a library of a higher layer, directly or through another library; the core's own
# targets reach no Qt library (its tests Qt Test and what that needs), the text layer Qt Core
# and Qt Test only, and the drawing no Qt Widgets.
if [[ -n $graph ]]; then
    if [[ ! -s $graph ]]; then
        echo "no link graph in $graph" >&2
        exit 1
    fi
    declare -A next layer_of kind_of
    while read -r what first second third; do
        case $what in
        layer)
            layer_of[$third]=$first
            kind_of[$third]=$second
            ;;
        link) next[$first]+=" $second" ;;
        esac
    done <"$graph"

    # What a target reaches through the links, one per line.
    reached() {
        local -A seen=()
        local queue=("$@") target dependency
        while ((${#queue[@]})); do
            target=${queue[0]}
            queue=("${queue[@]:1}")
            for dependency in ${next[$target]:-}; do
                [[ -n ${seen[$dependency]:-} ]] && continue
                seen[$dependency]=1
                queue+=("$dependency")
                echo "$dependency"
            done
        done
    }

    # The Qt libraries that Qt Core and Qt Test bring along, and those with Qt Test alone.
    declare -A with_core_and_test with_test
    for name in Qt6::Core Qt6::Test $(reached Qt6::Core Qt6::Test); do with_core_and_test[$name]=1; done
    for name in Qt6::Test $(reached Qt6::Test); do with_test[$name]=1; done

    if ((${#layer_of[@]} == 0)); then
        echo "the link graph $graph names no target of a layer" >&2
        exit 1
    fi
    for target in "${!layer_of[@]}"; do
        layer=${layer_of[$target]}
        kind=${kind_of[$target]}
        own=${rank[$layer]}
        while IFS= read -r library; do
            [[ -z $library ]] && continue
            home=${layer_of[$library]:-}
            if [[ -n $home ]] && ((${rank[$home]:--1} > own)); then
                echo "$target ($layer) links $library of the higher layer $home" >&2
                status=1
            fi
            [[ $library == Qt6::* ]] || continue
            refused=
            case $layer/$kind in
            core/sources) refused=1 ;;
            core/tests) [[ -z ${with_test[$library]:-} ]] && refused=1 ;;
            text/*) [[ -z ${with_core_and_test[$library]:-} ]] && refused=1 ;;
            drawing/*) [[ $library == Qt6::Widgets ]] && refused=1 ;;
            esac
            if [[ -n $refused ]]; then
                echo "$target ($layer) links $library, which its layer may not use" >&2
                status=1
            fi
        done < <(reached "$target")
    done
fi
exit "$status"
