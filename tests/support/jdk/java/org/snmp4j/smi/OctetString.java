package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class OctetString extends AbstractVariable {
    private static final long serialVersionUID = 4125661211046256289L;
    public byte[] value;

    public OctetString(byte[] value) {
        this.value = value;
    }

    public Object[] fields() {
        return new Object[] {value};
    }
}
