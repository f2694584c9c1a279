package peer;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.ObjectInputStream;
import java.io.ObjectOutputStream;
import java.lang.reflect.Array;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Collection;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;

/**
 * Shared driver for the stream peer programs: "write DIR" writes every case of the program to
 * DIR/name.ser with ObjectOutputStream; "check DIR" reads every DIR/name.ser present with
 * ObjectInputStream and compares it with the case by meaning, printing "OK name" or
 * "FAIL name: why" per case.
 */
public final class StreamPeer {
    private StreamPeer() {}

    public static void main(String[] args, Map<String, Object> cases) throws Exception {
        if (args.length != 2) throw new IllegalArgumentException("usage: write|check DIR");
        Path dir = Path.of(args[1]);
        if (args[0].equals("write")) {
            for (Map.Entry<String, Object> c : cases.entrySet())
                Files.write(dir.resolve(c.getKey() + ".ser"), serialize(c.getValue()));
        } else if (args[0].equals("check")) {
            for (Map.Entry<String, Object> c : cases.entrySet()) {
                Path file = dir.resolve(c.getKey() + ".ser");
                if (!Files.exists(file)) continue;
                String why;
                try {
                    why = differences(c.getValue(), deserialize(Files.readAllBytes(file)));
                } catch (Exception e) {
                    why = "cannot read: " + e;
                }
                System.out.println(why == null ? "OK " + c.getKey() : "FAIL " + c.getKey() + ": " + why);
            }
        } else {
            throw new IllegalArgumentException("unknown mode " + args[0]);
        }
    }

    public static byte[] serialize(Object value) throws Exception {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (ObjectOutputStream out = new ObjectOutputStream(bytes)) {
            out.writeObject(value);
        }
        return bytes.toByteArray();
    }

    public static Object deserialize(byte[] stream) throws Exception {
        try (ObjectInputStream in = new ObjectInputStream(new ByteArrayInputStream(stream))) {
            Object value = in.readObject();
            if (in.read() != -1) throw new IllegalStateException("bytes after the object");
            return value;
        }
    }

    /** Null when equal by meaning, else what differs. Arrays by content; other values by class and fields. */
    public static String differences(Object expected, Object actual) {
        return diff(expected, actual, "$");
    }

    private static String diff(Object e, Object a, String path) {
        if (e == null || a == null) return e == a ? null : path + ": expected " + e + ", got " + a;
        if (e.getClass() != a.getClass())
            return path + ": expected class " + e.getClass().getName() + ", got " + a.getClass().getName();
        if (e.getClass().isArray()) {
            int n = Array.getLength(e);
            if (n != Array.getLength(a)) return path + ": array length " + n + " vs " + Array.getLength(a);
            for (int i = 0; i < n; ++i) {
                String d = diff(Array.get(e, i), Array.get(a, i), path + "[" + i + "]");
                if (d != null) return d;
            }
            return null;
        }
        if (e instanceof List) {
            List<?> le = (List<?>) e, la = (List<?>) a;
            if (le.size() != la.size()) return path + ": list size " + le.size() + " vs " + la.size();
            for (int i = 0; i < le.size(); ++i) {
                String d = diff(le.get(i), la.get(i), path + "[" + i + "]");
                if (d != null) return d;
            }
            return null;
        }
        if (e instanceof Map) {
            Map<?, ?> me = (Map<?, ?>) e, ma = (Map<?, ?>) a;
            if (me.size() != ma.size()) return path + ": map size " + me.size() + " vs " + ma.size();
            for (Map.Entry<?, ?> entry : me.entrySet()) {
                Object key = find(ma.keySet(), entry.getKey());
                if (key == NONE) return path + ": key " + entry.getKey() + " missing";
                String d = diff(entry.getKey(), key, path + ".key(" + entry.getKey() + ")");
                if (d == null) d = diff(entry.getValue(), ma.get(key), path + "{" + entry.getKey() + "}");
                if (d != null) return d;
            }
            return null;
        }
        if (e instanceof Set) {
            Set<?> se = (Set<?>) e, sa = (Set<?>) a;
            if (se.size() != sa.size()) return path + ": set size " + se.size() + " vs " + sa.size();
            for (Object element : se) {
                Object match = find(sa, element);
                if (match == NONE) return path + ": element " + element + " missing";
                String d = diff(element, match, path + "<" + element + ">");
                if (d != null) return d;
            }
            return null;
        }
        if (e instanceof Collection) {  // other collections: in iteration order
            Iterator<?> ie = ((Collection<?>) e).iterator(), ia = ((Collection<?>) a).iterator();
            int i = 0;
            while (ie.hasNext() && ia.hasNext()) {
                String d = diff(ie.next(), ia.next(), path + "[" + i++ + "]");
                if (d != null) return d;
            }
            return ie.hasNext() || ia.hasNext() ? path + ": collection sizes differ" : null;
        }
        if (e instanceof Fields) return ((Fields) e).differences((Fields) a, path);
        if (e instanceof Throwable) {
            Throwable te = (Throwable) e, ta = (Throwable) a;
            if (!Objects.equals(te.getMessage(), ta.getMessage()))
                return path + ": message " + te.getMessage() + " vs " + ta.getMessage();
            return diff(te.getCause(), ta.getCause(), path + ".cause");
        }
        return e.equals(a) ? null : path + ": expected " + e + ", got " + a;
    }

    private static final Object NONE = new Object();

    // The element of `values` equal by meaning to `probe` (hash lookup first, then a scan).
    private static Object find(Set<?> values, Object probe) {
        if (values.contains(probe)) {
            for (Object v : values) if (Objects.equals(v, probe)) return v;
        }
        for (Object v : values) if (diff(probe, v, "") == null) return v;
        return NONE;
    }

    /** Values compared field by field: each class lists its fields for the comparison. */
    public interface Fields {
        Object[] fields();

        default String differences(Fields other, String path) {
            Object[] e = fields(), a = other.fields();
            for (int i = 0; i < e.length; ++i) {
                String d = diff(e[i], a[i], path + "." + getClass().getSimpleName() + "#" + i);
                if (d != null) return d;
            }
            return null;
        }
    }

    public static String hex(byte[] bytes) {
        StringBuilder out = new StringBuilder();
        for (byte b : bytes) out.append(String.format("%02X", b));
        return out.toString();
    }
}
