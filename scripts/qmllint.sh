#!/usr/bin/env bash
# Lints every QML file under ui/qml against the QML modules of a build.
# Usage: scripts/qmllint.sh [build directory, default: build]
# Fails on a warning in any category not accepted below, and on a line that silences the
# linter without a reason listed here. Prints what it accepted.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$root" && realpath -m "${1:-build}")
qmllint=/usr/lib/qt6/bin/qmllint

if [[ ! -f "$build/qml/Vellumora/qmldir" || ! -f "$build/qml/Vellumora/Core/qmldir" ]]; then
    echo "qmllint.sh: no QML modules in $build/qml: build first" >&2
    exit 2
fi
qt_qml=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_QML)

# Categories accepted as a whole.
declare -A accepted=(
    # Neither Material nor Basic gives Popup, Dialog or AbstractButton a contentItem, so making ours immediate costs nothing.
    [deferred-property-id]="no style contentItem is skipped by deferring ours"
)
# Unused imports are only information by default; here they fail like the rest.
levels=(--unused-imports warning)
for category in "${!accepted[@]}"; do
    levels+=("--$category" disable)
done
categories=(alias deferred-property-id deprecated import inheritance-cycle multiline-strings plugin property
            required signal type unqualified unused-imports with)

mapfile -t files < <(cd "$root" && find ui/qml -name '*.qml' | sort)

# The linter reads a copy of the build's import path whose QML files are replaced by today's
# sources, so that a copy left by an older build never decides the result.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$build/qml" "$work/import"
theme_entry=$(awk '$2 == "Theme" { print $4 }' "$work/import/Vellumora/qmldir")
if [[ -n "$theme_entry" ]]; then
    cp -r "$root/ui/qml/." "$work/import/Vellumora/$(dirname "$theme_entry")/"
fi

lint() { # import path, then options; prints the report whatever qmllint returns
    local path=$1
    shift
    (cd "$root" && "$qmllint" --bare -I "$path" -I "$qt_qml" "$@" "${files[@]}" 2>&1) || true
}
count_warnings() { grep -c '^Warning:' || true; }

report=$(lint "$work/import" "${levels[@]}")
failures=$(count_warnings <<< "$report")
echo "qmllint: ${#files[@]} files, $failures warnings outside the accepted categories"
if (( failures > 0 )); then
    grep -A2 '^Warning:' <<< "$report" || true
fi

echo "accepted:"
for category in "${!accepted[@]}"; do
    only=()
    for other in "${categories[@]}"; do
        if [[ $other == "$category" ]]; then only+=("--$other" warning); else only+=("--$other" disable); fi
    done
    printf '  %-50s %3d  %s\n' "$category" "$(lint "$work/import" "${only[@]}" | count_warnings)" "${accepted[$category]}"
done

# Single lines marked "// qmllint disable CATEGORY", where the category as a whole stays on.
# The marker leaves no room for a reason, so each line must match one listed here.
unexplained=0
while IFS=: read -r file line text; do
    case "$text" in
        *Qt.callLater*) why="Qt 6.4 declares Qt.callLater a property, though it is a method" ;;
        *DialogButtonBox.*Role*) why="Qt 6.4's types give DialogButtonBox no ButtonRole enum, though QML has it" ;;
        *"qmllint disable unqualified"*) why="Qt 6.4 cannot make a window from a Loader as a bound component: it reaches the page by id" ;;
        *) why="NO REASON: fix the line or give its reason in scripts/qmllint.sh"; unexplained=$(( unexplained + 1 )) ;;
    esac
    printf '  %-50s      %s\n' "${file#ui/qml/}:$line" "$why"
done < <(cd "$root" && grep -rnE '//[[:space:]]*qmllint disable' ui/qml || true)

(( failures == 0 && unexplained == 0 ))
