#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there with the desktop's
# own validators. Usage: test_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null
app=com.vellumora.teleprompter
for program in vellumora vellumora-backend; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
"$prefix/bin/vellumora" --version | grep -q '^Vellumora ' || fail "the installed program does not run"

desktop="$prefix/share/applications/$app.desktop"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx 'Exec=vellumora %f' "$desktop" || fail "the desktop entry does not open files with the program"
for type in text/markdown text/plain; do
    grep -q "^MimeType=.*$type;" "$desktop" || fail "the desktop entry does not take $type"
done

appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" || fail "the metadata does not validate"
grep -q "<release version=\"$("$prefix/bin/vellumora" --version | awk '{print $2}')\"" "$prefix/share/metainfo/$app.metainfo.xml" \
    || fail "the metadata's release is not the program's version"

[ -s "$prefix/share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "the ${size}px icon is missing or of another size"
done

for page in vellumora vellumora-backend; do
    manual="$prefix/share/man/man1/$page.1"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 > /dev/null) || fail "man cannot read $page.1"
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$manual" 2> /dev/null | grep -q "^SYNOPSIS" || fail "$page.1 shows no synopsis"
done
echo "PASS: installed and validated under $prefix"
