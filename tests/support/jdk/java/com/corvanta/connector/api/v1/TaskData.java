package com.corvanta.connector.api.v1;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class TaskData implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public java.io.Serializable data;
    public String id;
    public TaskTypeReference type;
    public TaskData() {}
    public TaskData(java.io.Serializable data, String id, TaskTypeReference type) {
        this.data = data;
        this.id = id;
        this.type = type;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {data, id, type}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
