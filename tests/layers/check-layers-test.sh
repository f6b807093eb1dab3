#!/usr/bin/env bash
# The layer check on a small tree: it names every bad include and fails; the
# engine's own tree passes it.
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
here="$repo/tests/layers"
status=0

out="$("$repo/scripts/check-layers" "$here/fixture" "$here/fixture/layers.txt")"
rc=$?
expected="$(sed "s|LAYERS|$here/fixture/layers.txt|g" "$here/expected.txt")"
if [[ $rc -ne 1 ]]; then
    echo "the fixture's bad includes should fail the check (exit 1), got exit $rc"
    status=1
fi
if [[ "$out" != "$expected" ]]; then
    echo "the check printed:"
    echo "$out"
    echo "expected:"
    echo "$expected"
    status=1
fi

if ! "$repo/scripts/check-layers"; then
    echo "the engine breaks its own layer table"
    status=1
fi
exit $status
