package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class Integer32 extends AbstractVariable {
    private static final long serialVersionUID = 5046132399890132416L;
    public int value;

    public Integer32(int value) {
        this.value = value;
    }

    public Object[] fields() {
        return new Object[] {value};
    }
}
