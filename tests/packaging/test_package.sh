#!/usr/bin/env bash
# Builds the Debian package from the build and checks its files and dependencies.
# Usage: test_package.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" > cpack.log 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$out"/vellumora_*_amd64.deb 2> /dev/null | head -1)
[ -n "$deb" ] || fail "no vellumora_*_amd64.deb"
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
app=com.vellumora.teleprompter
for wanted in ./usr/bin/vellumora ./usr/bin/vellumora-backend \
    ./usr/share/applications/$app.desktop ./usr/share/metainfo/$app.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/$app.svg ./usr/share/icons/hicolor/48x48/apps/$app.png \
    ./usr/share/icons/hicolor/256x256/apps/$app.png ./usr/share/man/man1/vellumora.1 ./usr/share/man/man1/vellumora-backend.1 \
    ./usr/share/doc/vellumora/copyright; do
    grep -qx -- "$wanted" <<< "$files" || fail "the package lacks $wanted"
done
# Debian wants the copyright file plain and readable by all; it and the metadata name the licence.
dpkg-deb -c "$deb" | grep -q '^-rw-r--r-- .* \./usr/share/doc/vellumora/copyright$' || fail "the copyright file is not a plain 0644 file"
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/$1"; }
grep -qx 'License: MIT' <<< "$(packaged doc/vellumora/copyright)" || fail "the package's copyright file does not say MIT"
grep -q '<project_license>MIT</project_license>' <<< "$(packaged metainfo/$app.metainfo.xml)" \
    || fail "the package's metadata does not say MIT"
# Linked libraries come from dpkg-shlibdeps; modules loaded at run time are named by us.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6core6 libqt6quick6 libcmark-gfm0 libssl3 qml6-module-qtquick-controls libqt6sql6-sqlite qt6-qpa-plugins; do
    grep -q "$package" <<< "$depends" || fail "the package does not depend on $package"
done
[ "$(dpkg-deb -f "$deb" Package)" = vellumora ] || fail "the package is not named vellumora"
echo "PASS: $(basename "$deb")"
