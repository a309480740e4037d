#!/usr/bin/env bash
# Fails when an include follows none of the arrows that the README's picture
# draws (one arrow or several), or a header is included by its bare name. The
# arrows are followed into run but not on through it: run is the one door to
# the engine, so the window and the command line reach runs, previews and
# checks through run alone, and name none of the engine's types.
# Usage: CheckLayering.sh SRC_FOLDER [README]
set -euo pipefail
src=${1:?usage: CheckLayering.sh SRC_FOLDER [README]}
readme=${2:-$src/../README.md}

# The picture: its arrows, and the modules of its subgraphs (gui/mainwindow for
# mainwindow in the subgraph gui).
declare -A arrows=() moduleNamed=()
group=""
while read -r line; do
    case $line in
    '```mermaid') inPicture=1 ;;
    '```') inPicture=0 ;;
    *)
        [[ ${inPicture:-0} == 1 ]] || continue
        if [[ $line =~ ^subgraph[[:space:]]+([a-z]+) ]]; then
            group=${BASH_REMATCH[1]}
        elif [[ $line == end ]]; then
            group=""
        elif [[ $line =~ ^([a-z]+)[[:space:]]*--\>[[:space:]]*([a-z]+)$ ]]; then
            arrows[${BASH_REMATCH[1]}]+=" ${BASH_REMATCH[2]}"
            moduleNamed[${BASH_REMATCH[1]}]=${moduleNamed[${BASH_REMATCH[1]}]:-${BASH_REMATCH[1]}}
            moduleNamed[${BASH_REMATCH[2]}]=${moduleNamed[${BASH_REMATCH[2]}]:-${BASH_REMATCH[2]}}
        elif [[ -n $group && $line =~ ^([a-z]+)$ ]]; then
            moduleNamed[$line]=$group/$line
        fi
        ;;
    esac
done <"$readme"
if ((${#arrows[@]} == 0)); then
    echo "$readme: no picture of the layering"
    exit 1
fi

# What each module may include besides itself: every module its arrows reach,
# but nothing past run for a module other than run.
declare -A below=()
for name in "${!moduleNamed[@]}"; do
    reached=" " todo=${arrows[$name]:-}
    while [[ -n ${todo// /} ]]; do
        read -r next todo <<<"$todo"
        [[ $reached == *" $next "* ]] && continue
        reached+="$next "
        [[ $next == run ]] || todo+=" ${arrows[$next]:-}"
    done
    modules=""
    for next in $reached; do
        modules+=" ${moduleNamed[$next]}"
    done
    below[${moduleNamed[$name]}]=$modules
done

# Sets module to the module of a path under src: its folder, or gui/ and its folder.
moduleOf() {
    case $1 in
    gui/*)
        local rest=${1#gui/}
        module=gui/${rest%%/*}
        ;;
    *) module=${1%%/*} ;;
    esac
}

faults=0
fault() {
    echo "$1"
    faults=$((faults + 1))
}
while IFS=: read -r path included; do
    moduleOf "$path"
    own=$module
    if [[ ! -v below[$own] ]]; then
        fault "$path: the folder $own is no module of the layering"
    elif [[ $included != */* ]]; then
        fault "$path: includes \"$included\" without its folder"
    else
        moduleOf "$included"
        if [[ $module != "$own" && " ${below[$own]} " != *" $module "* ]]; then
            fault "$path: $own must not include $included"
        fi
    fi
done < <(cd "$src" && grep -rE --include='*.h' --include='*.cpp' --include='*.in' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
    sed -E 's|^\./||; s|:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*|:\1|')

# Nor do they name the engine's types and functions: run's tasks give them
# what they show, so an include through run does not open the door past it.
engineNames='\b(Preview|TargetCheck|TargetRepair|CopyFile|TreeWalk|FirstLook|Mirror|History|RunCopies|FileRules)::'
for module in gui cli; do
    [[ -d $src/$module ]] || continue
    while IFS=: read -r path number text; do
        name=$(grep -oE "$engineNames" <<<"$text" | head -n 1)
        fault "$path:$number: $module names the engine's $name (run's tasks give it what it shows)"
    done < <(cd "$src" && grep -rnE --include='*.h' --include='*.cpp' "$engineNames" "$module" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')
done

if ((faults)); then
    echo "$faults include(s) or name(s) against the layering"
    exit 1
fi
echo "the includes follow the layering"
