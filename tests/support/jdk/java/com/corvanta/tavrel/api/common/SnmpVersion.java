package com.corvanta.tavrel.api.common;

// A stand-in of the stream class of the same name, written from its serial form alone.
public enum SnmpVersion { SNMP_V1, SNMP_V2C, SNMP_V2C_SINGLE_PDU, SNMP_V3 }
