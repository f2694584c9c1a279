package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class TimeTicks extends UnsignedInteger32 {
    private static final long serialVersionUID = 8663761323061572311L;

    public TimeTicks(long value) {
        super(value);
    }

    public Object[] fields() {
        return super.fields();
    }
}
