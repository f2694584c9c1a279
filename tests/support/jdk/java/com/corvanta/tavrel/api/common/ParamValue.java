package com.corvanta.tavrel.api.common;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class ParamValue implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 2L;
    public com.corvanta.tavrel.api.common.ResponseStatus responseStatus;
    public Object value;
    public ParamValue() {}
    public ParamValue(com.corvanta.tavrel.api.common.ResponseStatus responseStatus, Object value) {
        this.responseStatus = responseStatus;
        this.value = value;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {responseStatus, value}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
