package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public abstract class AbstractVariable implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1395840752909725320L;

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
