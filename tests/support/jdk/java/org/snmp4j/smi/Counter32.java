package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class Counter32 extends UnsignedInteger32 {
    private static final long serialVersionUID = 6140742767439142144L;

    public Counter32(long value) {
        super(value);
    }

    public Object[] fields() {
        return super.fields();
    }
}
