package com.corvanta.connector.api.v1;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class TaskResponse implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public java.io.Serializable data;
    public String id;
    public Double progress;
    public TaskStateReference state;
    public TaskResponse() {}
    public TaskResponse(java.io.Serializable data, String id, Double progress, TaskStateReference state) {
        this.data = data;
        this.id = id;
        this.progress = progress;
        this.state = state;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {data, id, progress, state}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
