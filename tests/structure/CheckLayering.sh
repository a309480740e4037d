#!/usr/bin/env bash
# Fails when a module includes a module above it, or a header by its bare
# name: the arrows point down only,
#   app -> gui, cli -> run -> engine, settings, log -> options, platform;
# and when an include skips run on the way to the engine: the window and the
# command line start, stop and hear of runs, previews and checks through run
# alone. They use the settings, the log, the options and the platform as run does.
# Usage: CheckLayering.sh SRC_FOLDER
set -euo pipefail
src=${1:?usage: CheckLayering.sh SRC_FOLDER}

# What each module may include besides itself.
declare -A below=(
    [platform]=""
    [options]=""
    [log]="platform"
    [settings]="options platform"
    [engine]="options log platform"
    [run]="engine settings options log platform"
    [cli]="run settings options log platform"
    [gui/widgets]=""
    [gui/desktop]="platform"
    [gui/dialogs]="gui/widgets gui/desktop settings log options platform"
    [gui/mainwindow]="gui/dialogs gui/desktop gui/widgets run settings options log platform"
    [app]="gui/mainwindow gui/dialogs gui/desktop gui/widgets cli run settings options log platform"
)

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

if ((faults)); then
    echo "$faults include(s) against the layering"
    exit 1
fi
echo "the includes follow the layering"
