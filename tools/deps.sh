#!/usr/bin/env bash
# Checks the build dependencies; as root installs the missing ones with
# apt-get, otherwise prints the one line to run and fails.
set -euo pipefail

need=()
for tool in cmake g++ make pkg-config tmux; do
  command -v "$tool" >/dev/null 2>&1 || need+=("$tool")
done
pkg-config --exists ncursesw 2>/dev/null || need+=(libncurses-dev)
[ -f /usr/include/gtest/gtest.h ] || [ -f /usr/local/include/gtest/gtest.h ] || need+=(libgtest-dev)
# Options of the command-line programs, geodesy for the levels, and the SVG
# renderer that the picture tests draw with.
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/GeographicLib/Geodesic.hpp ] || need+=(libgeographiclib-dev)
command -v rsvg-convert >/dev/null 2>&1 || need+=(librsvg2-bin)
# The picture tests parse the SVG files as XML and read the rendered PNG back.
command -v xmllint >/dev/null 2>&1 || need+=(libxml2-utils)
pkg-config --exists libpng 2>/dev/null || need+=(libpng-dev)
# The end-to-end tests read the JSON documents back with python3's json.
command -v python3 >/dev/null 2>&1 || need+=(python3)
[ ${#need[@]} -eq 0 ] && exit 0

# The package that brings each missing tool.
pkgs=()
for n in "${need[@]}"; do
  case $n in
    g++) pkgs+=(g++) ;;
    *) pkgs+=("$n") ;;
  esac
done

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing build dependencies: ${pkgs[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq "${pkgs[@]}" >&2
  exit 0
fi
echo "missing build dependencies; install them with:" >&2
echo "  sudo apt-get install -y ${pkgs[*]}" >&2
exit 1
