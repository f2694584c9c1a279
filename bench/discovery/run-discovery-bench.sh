#!/bin/sh
# The discovery benchmark, each scenario in a private user and network namespace of its own:
#   S1: snmpd on udp:0.0.0.0:161 answers every 127/8 address; 4,096 of them (127.0.1.0 to
#       127.0.16.255) at interval 1 ms and time-out 1000 ms, every device found read for
#       sysName.0; then Debian's onesixtyone (-w 1) and braa on the same addresses.
#   S2: nothing answers; 16,384 addresses (127.1.0.0 to 127.1.63.255) at interval 0 and
#       time-out 1000 ms.
#
#     bench/discovery/run-discovery-bench.sh build/<dir>/bench/discovery/discovery_bench
#
# Each line of output holds one run's figures. snmpd is stopped by its process id.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bench=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

case "${DISCOVERY_BENCH_INSIDE:-}" in
"")
    command -v unshare >/dev/null && unshare -rn true 2>/dev/null || {
        echo "run-discovery-bench: no private network namespace (unshare -rn)" >&2
        exit 1
    }
    DISCOVERY_BENCH_INSIDE=S1 unshare -rn "$0" "$@"
    DISCOVERY_BENCH_INSIDE=S2 unshare -rn "$0" "$@"
    exit 0
    ;;
S2)
    ip link set lo up
    exec "$bench" 127.1.0.0 127.1.63.255 0 1000 S2
    ;;
esac

# S1
ip link set lo up
work=$(mktemp -d "${TMPDIR:-/tmp}/discovery-bench.XXXXXX")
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
        echo "run-discovery-bench: snmpd did not start" >&2
        cat "$work/agent/snmpd.log" >&2 || true
        exit 1
    fi
    sleep 0.1
done

"$bench" 127.0.1.0 127.0.16.255 1 1000 S1

/usr/bin/python3 - "$work/hosts" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    for n in range(0x7F000100, 0x7F001100):
        out.write(".".join(str(n >> s & 255) for s in (24, 16, 8, 0)) + "\n")
PY
# One community, no retry (braa counts passes: -r 1 is a single one); braa asks sysName.0 as
# the agent does, onesixtyone its fixed sysDescr.0.
/usr/bin/python3 "$here/time-scanner.py" S1-onesixtyone-w1 4096 '^(\S+) \[public\]' -- \
    onesixtyone -w 1 -i "$work/hosts" public
/usr/bin/python3 "$here/time-scanner.py" S1-braa-d1000 4096 '^([0-9.]+):' -- \
    braa -d 1000 -r 1 -t 1 public@127.0.1.0-127.0.16.255:161:.1.3.6.1.2.1.1.5.0
/usr/bin/python3 "$here/time-scanner.py" S1-braa 4096 '^([0-9.]+):' -- \
    braa -r 1 -t 1 public@127.0.1.0-127.0.16.255:161:.1.3.6.1.2.1.1.5.0
