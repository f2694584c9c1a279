package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class Counter64 extends AbstractVariable {
    private static final long serialVersionUID = 8741539680564150071L;
    public long value;

    public Counter64(long value) {
        this.value = value;
    }

    public Object[] fields() {
        return new Object[] {value};
    }
}
