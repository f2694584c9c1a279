package com.corvanta.connector.api.v1;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class TaskStateReference implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public String name;
    public TaskStateReference() {}
    public TaskStateReference(String name) {
        this.name = name;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {name}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
