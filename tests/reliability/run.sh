#!/usr/bin/env bash
# The load test, the history readers beside play and the slow clients
# through the served site, and the fault tests on both builds' game.cgi;
# under five minutes together. Figures: docs/RELIABILITY.md.
#
#   tests/reliability/run.sh [--quick]
#
# --quick: fewer requests and a shorter kill loop, for a check by hand.
# Expects build/ (release; readers_test.py builds its log maker against
# build/libgame_core.a) and, when present, build-sanitize/ to be built;
# scripts/serve.sh builds its own game.cgi (build-site/) through the install step.
set -euo pipefail
cd "$(dirname "$0")"
repo=$(cd ../.. && pwd)

requests=6000 kill_seconds=30 sanitize_kill_seconds=20 readers_seconds=20
if [ "${1:-}" = --quick ]; then requests=1500 kill_seconds=5 sanitize_kill_seconds=5 readers_seconds=5; fi

python3 load_test.py --clients 24 --requests "$requests" --seconds 150
python3 readers_test.py --seconds "$readers_seconds"
python3 slow_clients_test.py --connections 8000 --seconds 15
python3 faults_test.py "$repo/build/game.cgi" --seconds "$kill_seconds"
if [ -x "$repo/build-sanitize/game.cgi" ]; then
  python3 faults_test.py "$repo/build-sanitize/game.cgi" --seconds "$sanitize_kill_seconds"
fi
