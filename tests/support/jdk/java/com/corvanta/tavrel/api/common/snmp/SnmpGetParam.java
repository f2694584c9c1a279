package com.corvanta.tavrel.api.common.snmp;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class SnmpGetParam extends com.corvanta.tavrel.api.common.Param {
    private static final long serialVersionUID = 1L;

    public SnmpGetParam(org.snmp4j.smi.OID parameter) {
        super(parameter);
    }

    public static class SnmpGetParamValue {
        public static class SerializedFormV1 implements java.io.Serializable, peer.StreamPeer.Fields {
            private static final long serialVersionUID = 1L;
            public com.corvanta.tavrel.api.common.ResponseStatus status;
            public byte[] value;

            public SerializedFormV1(com.corvanta.tavrel.api.common.ResponseStatus status, byte[] value) {
                this.status = status;
                this.value = value;
            }

            public Object[] fields() {
                return new Object[] {status, value};
            }
        }
    }
}
