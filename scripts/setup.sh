#!/usr/bin/env bash
# Installs everything the build, the tests and the program need on Debian 12.
# Safe to run again: apt skips what is present, the icon font is fetched once.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELLUMORA_BUILD_DIR:-$here/build}"

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-declarative-dev qt6-declarative-dev-tools
  qt6-qpa-plugins qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtcore qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-dialogs
  qml6-module-qtquick-window qml6-module-qttest qml6-module-qt-labs-platform
  qml6-module-qt-labs-folderlistmodel libqt6sql6-sqlite qt6-svg-dev qt6-tools-dev
  qtkeychain-qt6-dev libsecret-1-0 libcmark-gfm-dev libcmark-gfm-extensions-dev libboost-dev
  libnghttp2-dev nghttp2-client wrk socat libsqlite3-dev libpq-dev postgresql postgresql-common ca-certificates libcurl4-openssl-dev libssl-dev libsdl2-dev libbenchmark-dev fonts-roboto
  fontconfig xvfb x11-utils xdotool imagemagick openbox libgl1-mesa-dri time curl xdg-utils
  dpkg-dev desktop-file-utils appstream man-db liblo-dev qt6-websockets-dev libqrencode-dev librtmidi-dev
  qt6-gtk-platformtheme python3 stress-ng clang-format
  qt6-multimedia-dev libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us espeak-ng sox pulseaudio pulseaudio-utils
)
# npm fetches the icon font; a machine that already has Node.js keeps its own.
command -v npm >/dev/null 2>&1 || packages+=(npm)

bash "$here/scripts/install_packages.sh" setup "${packages[@]}"

# Material Design Icons: Debian's font is too old for the icons the views use.
mdi_version=7.4.47
mdi_dir="$build_dir/third_party/mdi"
if [ ! -f "$mdi_dir/materialdesignicons-webfont.ttf" ] || [ ! -f "$mdi_dir/_variables.scss" ]; then
  echo "setup: fetching @mdi/font@$mdi_version"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "@mdi/font@$mdi_version" >/dev/null)
  tar -xzf "$tmp"/mdi-font-*.tgz -C "$tmp"
  mkdir -p "$mdi_dir"
  cp "$tmp/package/fonts/materialdesignicons-webfont.ttf" "$mdi_dir/"
  cp "$tmp/package/scss/_variables.scss" "$mdi_dir/"
  cp "$tmp/package/LICENSE" "$mdi_dir/" 2>/dev/null || true
fi
# The reference implementation of the display's Markdown rule set, for the tests only
# (tests/markdown/compare_with_reference.py); never part of the program.
reference_dir="$build_dir/third_party/markdown-reference"
if [ ! -f "$reference_dir/node_modules/markdown-it-sup/package.json" ]; then
  echo "setup: fetching markdown-it and its plugins for the Markdown tests"
  mkdir -p "$reference_dir"
  (cd "$reference_dir" && npm install --silent --no-audit --no-fund --no-save \
    markdown-it@15.2.2 markdown-it-anchor@10.1.0 markdown-it-footnote@4.0.0 \
    markdown-it-mark@4.0.0 markdown-it-sub@2.0.0 markdown-it-sup@2.0.0 >/dev/null)
fi
echo "setup: done"
