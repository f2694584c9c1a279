package peer;

import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedList;
import java.util.Map;

/** Graphs of standard value classes only; the C++ tests build the same ones. */
public final class StandardCases {
    public static Map<String, Object> cases() {
        Map<String, Object> c = new LinkedHashMap<>();
        c.put("long5", Long.valueOf(5));
        c.put("integerMin", Integer.valueOf(Integer.MIN_VALUE));
        c.put("doubles", new LinkedList<>(Arrays.asList(0.1, -0.0, Double.NaN, Double.NEGATIVE_INFINITY)));
        c.put("booleans", new LinkedList<>(Arrays.asList(Boolean.TRUE, Boolean.FALSE, Boolean.TRUE)));
        String shared = "twice";
        c.put("texts", new LinkedList<>(Arrays.asList("", "plain", "nul\0inside", "\u00e9\u00fc\u00df \u20ac",
                "\ud83d\ude00", "\u2028", shared, shared)));
        c.put("longText", "x".repeat(70000) + "\u00e9");
        c.put("emptyMap", new HashMap<>());
        HashMap<String, Long> one = new HashMap<>();
        one.put("k", 7L);
        c.put("map1", one);
        HashMap<String, Integer> many = new HashMap<>();
        for (int i = 0; i < 20; ++i) many.put("key" + i, i * 1000);
        c.put("mapMany", many);
        HashSet<Long> set = new HashSet<>();
        set.add(1L);
        set.add(-2L);
        set.add(3000000000L);
        c.put("set", set);
        HashMap<String, Object> nested = new HashMap<>();
        nested.put("list", new LinkedList<>(Arrays.asList(1, 2)));
        nested.put("bytes", new byte[] {1, -1, 0});
        nested.put("ints", new int[] {1, -2, Integer.MAX_VALUE});
        c.put("nested", nested);
        c.put("bytesEmpty", new byte[0]);
        c.put("ints", new int[] {7, -7});
        LinkedList<Object> sharing = new LinkedList<>();
        sharing.add(one);
        sharing.add(one);
        c.put("sharedMap", sharing);
        return c;
    }

    public static void main(String[] args) throws Exception {
        StreamPeer.main(args, cases());
    }
}
