#!/usr/bin/env bash
# Builds Fenk and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
exec build/src/fenk "$@"
