#!/bin/sh
# Stands for tests that a missing dependency keeps from running: names what
# is missing and exits 77, which CTest reports as Skipped. In CI (CI=true)
# every dependency must be present, so there it fails instead.
#
#   missing_dependency.sh "what is missing and how to install it"
if [ "${CI:-}" = true ]; then
  echo "$1: a missing dependency fails the run in CI"
  exit 1
fi
echo "$1: skipped"
exit 77
