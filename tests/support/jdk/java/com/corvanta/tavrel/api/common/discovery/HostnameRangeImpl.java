package com.corvanta.tavrel.api.common.discovery;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class HostnameRangeImpl implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public java.util.Collection<String> hosts;
    public HostnameRangeImpl() {}
    public HostnameRangeImpl(java.util.Collection<String> hosts) {
        this.hosts = hosts;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {hosts}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
