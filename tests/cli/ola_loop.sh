#!/usr/bin/env bash
# Plays SHOW.ola with ola_recorder --playback while ola_recorder --record
# records universes 1 to 4 into RECORDED.ola, through an olad of its own:
# private configuration folder (every plugin off), loopback only, stopped at
# the end whatever happens. Run as root, it runs in a network namespace of
# its own where it may (so OLA's fixed client port 9010 is free) with olad as
# the unprivileged user olad (or nobody), as olad refuses to run as root.
#
#   ola_loop.sh WORKDIR SHOW.ola RECORDED.ola
#
# Exit 0 recorded, 77 OLA cannot run here (port taken), other: failure.
set -euo pipefail
work=$1 show=$2 recorded=$3

if [ "$(id -u)" -eq 0 ] && [ -z "${OLA_LOOP_INSIDE:-}" ] &&
    unshare -n true 2>/dev/null && command -v ip >/dev/null; then
    export OLA_LOOP_INSIDE=1
    exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

cfg=$work/olad-config
mkdir -p "$cfg"
for plugin in artnet dummy e131 espnet ftdidmx gpio karate kinet milinst opendmx \
    openpixelcontrol osc pathport renard sandnet shownet spi stageprofi uartdmx usbdmx \
    usbserial; do
    echo "enabled = false" >"$cfg/ola-$plugin.conf"
done
as_daemon=()
if [ "$(id -u)" -eq 0 ]; then
    # olad's own user from the package, else nobody.
    user=olad
    id "$user" >/dev/null 2>&1 || user=nobody
    chown -R "$user" "$cfg"
    as_daemon=(setpriv --reuid="$user" --regid=nogroup --init-groups)
fi

if (exec 3<>/dev/tcp/127.0.0.1/9010) 2>/dev/null; then
    echo "port 9010 is taken: another olad runs here" >&2
    exit 77
fi

olad_pid= recorder_pid=
cleanup() {
    [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null || true
    [ -n "$olad_pid" ] && kill "$olad_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

timeout 120 "${as_daemon[@]}" olad -c "$cfg" --no-http --no-register-with-dns-sd \
    --rpc-port 9010 -l 2 >"$work/olad.log" 2>&1 &
olad_pid=$!
for _ in $(seq 50); do
    ola_plugin_info >/dev/null 2>&1 && break
    sleep 0.2
done
ola_plugin_info >/dev/null

timeout 60 ola_recorder --record "$recorded" --universes 1,2,3,4 -l 2 \
    >"$work/record.log" 2>&1 &
recorder_pid=$!
sleep 1  # the recorder registers its universes
timeout 60 ola_recorder --playback "$show" -l 2 >"$work/playback.log" 2>&1
sleep 0.5  # the last frames reach the recorder
kill -INT "$recorder_pid"
wait "$recorder_pid"
recorder_pid=
