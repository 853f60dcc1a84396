#!/usr/bin/env bash
# Runs a test inside a throw-away PostgreSQL cluster (pg_virtualenv, also as root: -t keeps
# the cluster in a temporary folder of its own). Where no cluster can start, runs it without
# one, says why, and exits 77 (skipped) when the test passed on what it could run.
#   run_with_postgresql.sh TEST [ARGUMENTS...]
set -uo pipefail

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if command -v pg_virtualenv >/dev/null 2>&1 && pg_virtualenv -t true >"$log" 2>&1; then
  exec pg_virtualenv -t "$@"
fi
reason="$(grep -v '^Dropping cluster' "$log" | tail -1)"
export VELLUMORA_POSTGRESQL_UNAVAILABLE="${reason:-pg_virtualenv is not installed}"
echo "PostgreSQL could not start here ($VELLUMORA_POSTGRESQL_UNAVAILABLE): its cases are skipped"
"$@"
status=$?
[ "$status" -eq 0 ] && exit 77
exit "$status"
