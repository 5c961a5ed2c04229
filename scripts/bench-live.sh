#!/usr/bin/env bash
# Runs `tavrin-bench --live` RUNS times against an olad of its own: a private
# configuration folder with every output plugin off, listening on loopback
# only. As root, olad runs as its package's user with the lowest real-time
# priority (as on a lighting desk, where nothing else may delay the frames),
# and the player's and recorder's threads take one themselves; without root
# both run at normal priority, and the figures say more about the machine's
# other work.
#
#   scripts/bench-live.sh [RUNS] [MINUTES]    (defaults: 5 runs of 10 minutes)
set -euo pipefail

runs="${1:-5}"
minutes="${2:-10}"
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="$root_dir/build/release/tavrin-bench"
if [[ ! -x "$bench" ]]; then
    echo "bench-live: build the release first: $bench is missing" >&2
    exit 1
fi
if ! command -v olad > /dev/null; then
    echo "bench-live: olad is not installed (Debian package ola)" >&2
    exit 1
fi
if (echo > /dev/tcp/127.0.0.1/9010) 2> /dev/null; then
    echo "bench-live: port 9010 is taken: another olad runs here; stop it first" >&2
    exit 1
fi

config="$(mktemp -d)"
olad_pid=""
cleanup() {
    if [[ -n "$olad_pid" ]]; then
        kill "$olad_pid" 2> /dev/null || true
        wait "$olad_pid" 2> /dev/null || true
    fi
    rm -rf "$config"
}
trap cleanup EXIT

for plugin in artnet dummy e131 espnet ftdidmx gpio karate kinet milinst opendmx \
    openpixelcontrol osc pathport renard sandnet shownet spi stageprofi uartdmx usbdmx \
    usbserial; do
    echo "enabled = false" > "$config/ola-$plugin.conf"
done

olad_args=(olad -c "$config" --no-http --no-register-with-dns-sd --rpc-port 9010 -l 2)
if [[ "$(id -u)" == 0 ]]; then
    # olad refuses to run as root.
    chown -R olad "$config"
    olad_args=(chrt -f 1 setpriv --reuid=olad --regid=nogroup --init-groups "${olad_args[@]}")
    echo "olad: real-time priority (SCHED_FIFO 1), as user olad"
else
    echo "olad: normal priority (not root)"
fi
"${olad_args[@]}" > "$config/olad.log" 2>&1 &
olad_pid=$!
for _ in $(seq 100); do
    if (echo > /dev/tcp/127.0.0.1/9010) 2> /dev/null; then
        break
    fi
    sleep 0.1
done
if ! (echo > /dev/tcp/127.0.0.1/9010) 2> /dev/null; then
    echo "bench-live: olad did not answer:" >&2
    cat "$config/olad.log" >&2
    exit 1
fi

status=0
for run in $(seq "$runs"); do
    echo "run $run of $runs ($minutes min), load: $(cut -d' ' -f1-3 /proc/loadavg)"
    "$bench" --live "$minutes" --json || status=1
done
exit "$status"
