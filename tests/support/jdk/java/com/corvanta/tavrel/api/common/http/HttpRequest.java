package com.corvanta.tavrel.api.common.http;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class HttpRequest implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public byte[] content;
    public java.util.HashMap<String, String> headers;
    public String mediaType;
    public String method;
    public String path;
    public HttpRequest() {}
    public HttpRequest(byte[] content, java.util.HashMap<String, String> headers, String mediaType, String method, String path) {
        this.content = content;
        this.headers = headers;
        this.mediaType = mediaType;
        this.method = method;
        this.path = path;
    }

    public Object[] fields() { return concat(new Object[0], new Object[] {content, headers, mediaType, method, path}); }

    static Object[] concat(Object[] a, Object[] b) {
        Object[] all = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }
}
