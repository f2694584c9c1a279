package com.corvanta.tavrel.api.common.http;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class HttpResponse implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public int status;
    public byte[] content;
    public java.util.HashMap<String, String> headers;
    public String mediaType;
    public HttpResponse() {}
    public HttpResponse(int status, byte[] content, java.util.HashMap<String, String> headers, String mediaType) {
        this.status = status;
        this.content = content;
        this.headers = headers;
        this.mediaType = mediaType;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {status, content, headers, mediaType}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
