package com.corvanta.tavrel.api.common.tipsi.message;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class CommandHeader extends MessageHeader {
    private static final long serialVersionUID = 1L;
    public boolean noOperation;
    public boolean replyRequired;
    public SourceOrDestination destination;

    public CommandHeader(boolean noOperation, SourceOrDestination destination, boolean replyRequired, byte commandOrLu) {
        super(commandOrLu);
        this.noOperation = noOperation;
        this.destination = destination;
        this.replyRequired = replyRequired;
    }

    public Object[] fields() {
        return new Object[] {commandOrLu, noOperation, replyRequired, destination};
    }
}
