#!/bin/sh
# Runs a command with real SNMP agents beside it, inside a private user and network namespace
# (unshare -rn): Debian's snmpd on 127.0.0.2:161 (v1, v2c and v3; see peers/snmpd-full.conf.in)
# and on 127.0.0.3:161 (SNMPv1 only, community v1comm). Nothing reaches the host's network.
#
#     tests/support/snmp/run-with-peers.sh <command> [args...]
#
# The command sees SNMP_PEER_FULL and SNMP_PEER_V1 (the agents' addresses), and
# SNMP_PERSISTENT_DIR, MIBS and MIBDIRS set so that Net-SNMP's tools touch nothing outside a
# temporary folder. Where no namespace can be made, the command runs with
# SNMP_PEERS_UNAVAILABLE=1 and its peer tests skip. The agents are stopped by process id.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${SNMP_PEERS_INSIDE:-}" ]; then
    if unshare -rn true 2>/dev/null && command -v snmpd >/dev/null 2>&1; then
        SNMP_PEERS_INSIDE=1 exec unshare -rn "$0" "$@"
    fi
    echo "run-with-peers: no private network namespace or no snmpd; peer tests skip" >&2
    SNMP_PEERS_UNAVAILABLE=1 exec "$@"
fi

ip link set lo up
work=$(mktemp -d "${TMPDIR:-/tmp}/snmp-peers.XXXXXX")
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export SNMP_PERSISTENT_DIR="$work/tools" MIBS= MIBDIRS=/nonexistent
mkdir -p "$SNMP_PERSISTENT_DIR"

# start_snmpd NAME ADDRESS: one agent from peers/snmpd-NAME.conf.in.
start_snmpd() {
    mkdir -p "$work/$1"
    sed -e "s|@ADDRESS@|$2|g" -e "s|@PERSISTENT_DIR@|$work/$1|g" \
        "$here/peers/snmpd-$1.conf.in" > "$work/$1/snmpd.conf"
    snmpd -f -Lf "$work/$1/snmpd.log" -C -c "$work/$1/snmpd.conf" -p "$work/$1/snmpd.pid" \
        > /dev/null 2>&1 &
    pids="$pids $!"
}

# wait_agent VERSION COMMUNITY ADDRESS: until the agent answers sysName.0.
wait_agent() {
    i=0
    until snmpget -v "$1" -c "$2" -t 0.2 -r 0 -On "$3" 1.3.6.1.2.1.1.5.0 > /dev/null 2>&1; do
        i=$((i + 1))
        if [ "$i" -ge 100 ]; then
            echo "run-with-peers: agent $3 did not start" >&2
            cat "$work"/*/snmpd.log >&2 || true
            exit 1
        fi
        sleep 0.1
    done
}

start_snmpd full 127.0.0.2
start_snmpd v1only 127.0.0.3
wait_agent 2c public 127.0.0.2
wait_agent 1 v1comm 127.0.0.3
export SNMP_PEER_FULL=127.0.0.2 SNMP_PEER_V1=127.0.0.3 SNMP_PEERS_PIDS="$pids"

status=0
"$@" || status=$?
exit $status
