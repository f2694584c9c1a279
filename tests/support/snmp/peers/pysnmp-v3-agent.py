# A second SNMPv3 agent with an engine of its own (pysnmp): authPriv users whose AES-192 and
# AES-256 keys need the key extension. Run with Debian's Python:
#
#     /usr/bin/python3 pysnmp-v3-agent.py ADDRESS
#
# It answers GET, GETNEXT and GETBULK on ADDRESS:161 from pysnmp's own MIB, prints "ready" once
# it listens, and runs until it is stopped.
import sys

from pysnmp.carrier.asyncore.dgram import udp
from pysnmp.entity import config, engine
from pysnmp.entity.rfc3413 import cmdrsp, context
from pysnmp.proto.api import v2c

USERS = [
    ("shaaes256User", config.usmHMACSHAAuthProtocol, "shaauthpass",
     config.usmAesBlumenthalCfb256Protocol, "aes256privpass"),
    ("md5aes192User", config.usmHMACMD5AuthProtocol, "md5authpass",
     config.usmAesBlumenthalCfb192Protocol, "aes192privpass"),
    ("sha256aes256User", config.usmHMAC192SHA256AuthProtocol, "sha256authpass",
     config.usmAesBlumenthalCfb256Protocol, "aes256privpass"),
]

snmp = engine.SnmpEngine(snmpEngineID=v2c.OctetString(hexValue="8000000001c0ffee0001"))
config.addTransport(snmp, udp.domainName,
                    udp.UdpTransport().openServerMode((sys.argv[1], 161)))
for name, auth, authKey, priv, privKey in USERS:
    config.addV3User(snmp, name, auth, authKey, priv, privKey)
    config.addVacmUser(snmp, 3, name, "authPriv", (1, 3, 6), (1, 3, 6))
mib = context.SnmpContext(snmp)
cmdrsp.GetCommandResponder(snmp, mib)
cmdrsp.NextCommandResponder(snmp, mib)
cmdrsp.BulkCommandResponder(snmp, mib)
print("ready", flush=True)
snmp.transportDispatcher.jobStarted(1)
snmp.transportDispatcher.runDispatcher()
