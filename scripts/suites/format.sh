#!/usr/bin/env bash
# Fails when a C or C++ file of the project is not formatted as .clang-format
# says; bash scripts/format.sh formats them all. The formatter is Debian 12's
# clang-format (version 14): other versions may break some lines differently.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/source-files.sh
bash scripts/setup.sh format
clang-format --version
SourceFiles | xargs -0 clang-format --dry-run --Werror
echo "format: every C and C++ file formatted as .clang-format says"
