package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class Opaque extends OctetString {
    private static final long serialVersionUID = -17056771587100877L;

    public Opaque(byte[] value) {
        super(value);
    }

    public Object[] fields() {
        return super.fields();
    }
}
