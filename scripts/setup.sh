#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the painter need (lld links the programs; clang and
# its fuzzer runtime build the fuzz targets).
# Idempotent: asks apt only for what is missing, and runs 'apt-get update' once, only then.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld
  libexpat1-dev libpugixml-dev libutf8proc-dev
  libpng-dev libjpeg-dev zlib1g-dev libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  # libplist: the stores fuzz target's second reader of property lists (the program reads them with expat).
  libplist-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  nlohmann-json3-dev
  # The view layer: text metrics, the desktop window, and the X server its window tests run under.
  libharfbuzz-dev libsdl2-dev fonts-dejavu-extra
  # A colour emoji font and a CJK font (the smallest that covers Chinese, Japanese and Korean), which pango
  # falls back to for emoji and CJK characters in album names, file names and captions.
  fonts-noto-color-emoji fonts-wqy-microhei
  xvfb xdotool x11-apps x11-utils imagemagick
  # The slideshow's music.
  libsdl2-mixer-dev
  # The window hears of a lost X server through Xlib; the window test sends its close request through it.
  libx11-dev
)

# One question to dpkg for all of them (one per package took most of a minute): the installed ones, by name.
# dpkg-query fails when it knows a name not at all; such a package is missing like the others.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
