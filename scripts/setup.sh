#!/usr/bin/env bash
# Installs every Debian package that building, testing and running VELDO needs,
# skipping what is already installed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    clang libclang-rt-dev
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libgl-dev libcurl4-gnutls-dev
    libpng-dev libjpeg-dev zlib1g-dev libflac-dev libogg-dev libvorbis-dev
    ableton-link-dev libasio-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth jackd2
    fonts-dejavu-core fonts-jetbrains-mono
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
