package com.corvanta.tavrel.api.client;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class ClientRequest {
    public static class SerializedFormV1 implements java.io.Serializable, peer.StreamPeer.Fields {
        private static final long serialVersionUID = 2L;
        public java.util.HashMap<Object, Object> configParams;
        public java.util.HashSet<Object> requestParams;

        public SerializedFormV1(java.util.HashMap<Object, Object> configParams, java.util.HashSet<Object> requestParams) {
            this.configParams = configParams;
            this.requestParams = requestParams;
        }

        public Object[] fields() {
            return new Object[] {configParams, requestParams};
        }
    }
}
