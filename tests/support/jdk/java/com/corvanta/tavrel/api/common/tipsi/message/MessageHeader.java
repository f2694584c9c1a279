package com.corvanta.tavrel.api.common.tipsi.message;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class MessageHeader implements java.io.Serializable, peer.StreamPeer.Fields {
    private static final long serialVersionUID = 1L;
    public byte commandOrLu;

    public MessageHeader(byte commandOrLu) {
        this.commandOrLu = commandOrLu;
    }

    public enum SourceOrDestination { COMPONENT, LOGICAL_UNIT }

    public Object[] fields() {
        return new Object[] {commandOrLu};
    }
}
