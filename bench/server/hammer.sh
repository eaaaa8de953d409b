#!/bin/sh
# The concurrency test at bench length: 50 HTTPS clients crediting and debiting five accounts for
# 30 s (or $1) on SQLite and PostgreSQL; fails on any error reply or a ledger that does not add up.
# usage: bench/server/hammer.sh BUILD_DIR [SECONDS]
set -eu
SERVER_HAMMER_SECONDS=${2:-30} exec "$1/bin/server_tests" \
  --gtest_filter='Backends/Https.ConcurrentCreditsAndDebitsKeepTheLedgerExact/*'
