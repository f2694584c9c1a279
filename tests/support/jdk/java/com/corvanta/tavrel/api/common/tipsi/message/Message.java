package com.corvanta.tavrel.api.common.tipsi.message;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class Message implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public byte[] data;
    public MessageHeader header;
    public Message() {}
    public Message(byte[] data, MessageHeader header) {
        this.data = data;
        this.header = header;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {data, header}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
