package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class Null extends AbstractVariable {
    private static final long serialVersionUID = 6907924131098190092L;
    public int syntax;

    public Null(int syntax) {
        this.syntax = syntax;
    }

    public Object[] fields() {
        return new Object[] {syntax};
    }
}
