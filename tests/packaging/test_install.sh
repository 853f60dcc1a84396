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

# One licence everywhere: the metadata and the copyright file state what LICENSE states.
license="$(dirname "$0")/../../LICENSE"
spdx=$(head -1 "$license" | sed -n 's/^\([A-Za-z0-9.-]*\) License$/\1/p')
[ "$spdx" = MIT ] || fail "LICENSE is not the MIT License"
holder=$(sed -n 's/^Copyright (c) //p' "$license")
grep -qx "  <project_license>$spdx</project_license>" "$prefix/share/metainfo/$app.metainfo.xml" \
    || fail "the metadata's project licence is not $spdx"
grep -q '<metadata_license>CC0-1.0</metadata_license>' "$prefix/share/metainfo/$app.metainfo.xml" \
    || fail "the metadata's own licence is not CC0-1.0"
copyright="$prefix/share/doc/vellumora/copyright"
[ -f "$copyright" ] || fail "no share/doc/vellumora/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"
program=$(awk -v RS= 'NR > 1 && /^Files: \*\n/' "$copyright")
grep -qx "Copyright: $holder" <<< "$program" || fail "the copyright file does not name $holder"
grep -qx "License: $spdx" <<< "$program" || fail "the copyright file does not license the program under $spdx"
# The terms paragraph, unfolded, is LICENSE's text from the grant on.
terms=$(awk -v RS= -v spdx="$spdx" '$0 ~ "^License: " spdx "\n"' "$copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//')
[ "$terms" = "$(sed -n '/^Permission is hereby granted/,$p' "$license")" ] || fail "the copyright file's $spdx terms are not LICENSE's"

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
