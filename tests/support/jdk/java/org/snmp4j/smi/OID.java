package org.snmp4j.smi;

// A stand-in of the stream class of the same name, written from its serial form alone.
public class OID extends AbstractVariable {
    private static final long serialVersionUID = 7521667239352941172L;
    public int[] value;

    public OID(int[] value) {
        this.value = value;
    }

    @Override
    public boolean equals(Object o) {
        return o instanceof OID && java.util.Arrays.equals(value, ((OID) o).value);
    }

    @Override
    public int hashCode() {
        return java.util.Arrays.hashCode(value);
    }

    @Override
    public String toString() {
        StringBuilder s = new StringBuilder();
        for (int v : value) s.append(s.length() == 0 ? "" : ".").append(v & 0xFFFFFFFFL);
        return s.toString();
    }

    public Object[] fields() {
        return new Object[] {value};
    }
}
