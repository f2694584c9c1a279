#!/bin/sh
# The agent benchmark in a private user and network namespace, with snmpd on udp:0.0.0.0:161
# answering every 127/8 address: start-up times, resident memory idle and connected, and a
# DISCOVER of 4,096 addresses (127.0.1.0 to 127.0.16.255) at interval 1 ms and time-out 1000 ms.
#
#     bench/agent/run-agent-bench.sh build/<dir>/bench/agent/agent_bench \
#         build/<dir>/src/connector/client/main/corvanta-agent-console
#
# snmpd is stopped by its process id.
set -eu
bench=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
console=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")

if [ -z "${AGENT_BENCH_INSIDE:-}" ]; then
    command -v unshare >/dev/null && unshare -rn true 2>/dev/null || {
        echo "run-agent-bench: no private network namespace (unshare -rn)" >&2
        exit 1
    }
    AGENT_BENCH_INSIDE=1 exec unshare -rn "$0" "$@"
fi

ip link set lo up
work=$(mktemp -d "${TMPDIR:-/tmp}/agent-bench.XXXXXX")
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export SNMP_PERSISTENT_DIR="$work/tools" MIBS= MIBDIRS=/nonexistent
mkdir -p "$SNMP_PERSISTENT_DIR" "$work/agent"
cat > "$work/agent/snmpd.conf" <<CONF
agentaddress udp:0.0.0.0:161
[snmp] persistentDir $work/agent
rocommunity public 127.0.0.0/8
sysName bench-agent
CONF
snmpd -f -Lf "$work/agent/snmpd.log" -C -c "$work/agent/snmpd.conf" -p "$work/agent/snmpd.pid" \
    > /dev/null 2>&1 &
pid=$!
i=0
until snmpget -v 2c -c public -t 0.2 -r 0 -On 127.0.1.1 1.3.6.1.2.1.1.5.0 > /dev/null 2>&1; do
    i=$((i + 1))
    if [ "$i" -ge 100 ]; then
        echo "run-agent-bench: snmpd did not start" >&2
        exit 1
    fi
    sleep 0.1
done

"$bench" "$console" 127.0.1.0 127.0.16.255 1 1000
