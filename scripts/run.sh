#!/usr/bin/env bash
# Builds the program and starts it on the ROM given, or on a generated sample ROM.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
rom=${1:-}
if [ -z "$rom" ]; then
  rom=build/sample.z64
  build/makeSampleRom "$rom"
fi
exec build/carvok "$rom"
