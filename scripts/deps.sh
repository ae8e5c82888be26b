#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -e
PKGS="cmake ninja-build g++ pkg-config libjpeg62-turbo-dev libpng-dev libsdl2-dev libgtest-dev libbenchmark-dev libfreetype-dev fonts-misaki libyaml-cpp-dev genisoimage zlib1g-dev liblz4-dev liblzma-dev libzstd-dev libflac-dev nettle-dev"
# `deps.sh bench`: also what the benchmarks compare against.
[ "$1" = "bench" ] && PKGS="$PKGS imagemagick libjpeg-turbo-progs xvfb"
missing=""
for p in $PKGS; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "deps: installing$missing"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
