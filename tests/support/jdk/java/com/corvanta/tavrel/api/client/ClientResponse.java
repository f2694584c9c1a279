package com.corvanta.tavrel.api.client;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class ClientResponse {
    public static class SerializedFormV1 implements java.io.Serializable, peer.StreamPeer.Fields {
        private static final long serialVersionUID = 2L;
        public java.util.HashMap<Object, Object> config;
        public java.util.HashMap<Object, Object> value;

        public SerializedFormV1(java.util.HashMap<Object, Object> config, java.util.HashMap<Object, Object> value) {
            this.config = config;
            this.value = value;
        }

        public Object[] fields() {
            return new Object[] {config, value};
        }
    }
}
