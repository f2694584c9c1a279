package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class Gauge32 extends UnsignedInteger32 {
    private static final long serialVersionUID = 1469573439175461445L;

    public Gauge32(long value) {
        super(value);
    }

    public Object[] fields() {
        return super.fields();
    }
}
