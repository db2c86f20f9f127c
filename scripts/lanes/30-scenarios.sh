#!/usr/bin/env bash
# The scenario suite (tests/scenarios) on the hosted build, after the test of
# the runner itself (its output, exit codes and refusals).
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/need-packages @lane-scenarios
scripts/build dev
bash tests/scenarios/runner_test.sh build/dev
tests/scenarios/run build/dev
