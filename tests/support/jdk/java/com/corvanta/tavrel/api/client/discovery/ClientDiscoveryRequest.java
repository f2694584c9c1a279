package com.corvanta.tavrel.api.client.discovery;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class ClientDiscoveryRequest {
    public static class SerializedFormV1 implements java.io.Serializable, peer.StreamPeer.Fields {
        private static final long serialVersionUID = 1L;
        public long count;
        public long interval;
        public long timeout;
        public java.util.HashMap<Object, Object> configParams;
        public com.corvanta.tavrel.api.common.snmp.SnmpGetParam queryParam;
        public java.util.LinkedList<Object> range;
        public java.util.HashSet<Object> requestedParams;

        public SerializedFormV1(long count, long interval, long timeout, java.util.HashMap<Object, Object> configParams, com.corvanta.tavrel.api.common.snmp.SnmpGetParam queryParam, java.util.LinkedList<Object> range, java.util.HashSet<Object> requestedParams) {
            this.count = count;
            this.interval = interval;
            this.timeout = timeout;
            this.configParams = configParams;
            this.queryParam = queryParam;
            this.range = range;
            this.requestedParams = requestedParams;
        }

        public Object[] fields() {
            return new Object[] {count, interval, timeout, configParams, queryParam, range, requestedParams};
        }
    }
}
