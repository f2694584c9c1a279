package com.corvanta.tavrel.api.common.discovery;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class IpRangeImpl implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public int first;
    public int last;
    public IpRangeImpl() {}
    public IpRangeImpl(int first, int last) {
        this.first = first;
        this.last = last;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {first, last}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
