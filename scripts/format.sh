#!/usr/bin/env bash
# Formats every C and C++ file of the project in place as .clang-format says.
# The test command checks the same (scripts/suites/format.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/source-files.sh
bash scripts/setup.sh format
SourceFiles | xargs -0 clang-format -i
