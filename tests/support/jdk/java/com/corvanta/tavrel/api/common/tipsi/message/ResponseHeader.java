package com.corvanta.tavrel.api.common.tipsi.message;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class ResponseHeader extends MessageHeader {
    private static final long serialVersionUID = 1L;
    public boolean replyType;
    public CommandDataCheckType commandDataCheck;
    public PrinterStatus printerStatus;
    public SourceOrDestination source;

    public ResponseHeader(SourceOrDestination source, boolean replyType, CommandDataCheckType commandDataCheck,
            PrinterStatus printerStatus, byte commandOrLu) {
        super(commandOrLu);
        this.source = source;
        this.replyType = replyType;
        this.commandDataCheck = commandDataCheck;
        this.printerStatus = printerStatus;
    }

    public enum CommandDataCheckType { NO_ERRORS_WERE_DETECTED, COMMAND_REJECTED, DATA_ERROR, COMMAND_ERROR, OTHER }

    public enum PrinterStatus {
        PRINTER_IS_FINE((byte) 0), PRINTER_IS_STILL_OK((byte) 1), OPERATOR_REQUIRED((byte) 2), SERVICE_REQUIRED((byte) 3);

        public final byte flag;

        PrinterStatus(byte flag) {
            this.flag = flag;
        }
    }

    public Object[] fields() {
        return new Object[] {commandOrLu, replyType, commandDataCheck, printerStatus, source};
    }
}
