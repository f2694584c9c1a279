package com.corvanta.tavrel.api.common;

// A stand-in of the stream class of the same name, written from its serial form alone.
public abstract class Param implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 2L;
    public Object parameter;

    protected Param(Object parameter) {
        this.parameter = parameter;
    }

    public Object[] fields() {
        return new Object[] {parameter};
    }
}
