package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class UnsignedInteger32 extends AbstractVariable {
    private static final long serialVersionUID = -2155365655395258383L;
    public long value;

    public UnsignedInteger32(long value) {
        this.value = value;
    }

    public Object[] fields() {
        return new Object[] {value};
    }
}
