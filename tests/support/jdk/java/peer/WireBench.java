package peer;

import com.corvanta.connector.api.v1.TaskData;
import com.corvanta.connector.api.v1.TaskResponse;
import com.corvanta.connector.api.v1.TaskStateReference;
import com.corvanta.connector.api.v1.TaskTypeReference;
import com.corvanta.tavrel.api.client.ClientRequest;
import com.corvanta.tavrel.api.client.ClientResponse;
import com.corvanta.tavrel.api.common.ConfigParam;
import com.corvanta.tavrel.api.common.ParamValue;
import com.corvanta.tavrel.api.common.ResponseStatus;
import com.corvanta.tavrel.api.common.SnmpVersion;
import com.corvanta.tavrel.api.common.snmp.SnmpGetParam;
import com.corvanta.tavrel.api.common.snmp.SnmpWalkParam;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.ObjectInputStream;
import java.io.ObjectOutputStream;
import java.math.BigInteger;
import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.Map;
import org.snmp4j.smi.Counter32;
import org.snmp4j.smi.Integer32;
import org.snmp4j.smi.OID;
import org.snmp4j.smi.OctetString;

/**
 * The JDK's ObjectOutputStream and ObjectInputStream on the benchmark graphs of bench/wire: a
 * query task with 50 parameters and the 17 configuration entries, and a task response carrying
 * a walk of 10,000 values. Prints "name nanosecondsPerOperation streamBytes" per measurement.
 * The stand-in classes have no replacement hooks, so each measured operation also does, in plain
 * Java, the work that the agent's replacement forms do: fresh collections and the variables'
 * BER encoding when writing; BER decoding and immutable copies when reading.
 */
public final class WireBench {
    static ParamValue ok(Object value) {
        return new ParamValue(ResponseStatus.OK, value);
    }

    static HashMap<Object, Object> config() {
        HashMap<Object, Object> c = new HashMap<>();
        c.put(new ConfigParam("SNMP_VERSION"), ok(SnmpVersion.SNMP_V2C));
        c.put(new ConfigParam("IP_ADDRESS"), ok("192.168.10.20"));
        c.put(new ConfigParam("HOSTNAME"), ok("printer-20.example"));
        c.put(new ConfigParam("TIPSI_TIMEOUT"), ok(15000L));
        c.put(new ConfigParam("SNMP_TIMEOUT"), ok(2000L));
        c.put(new ConfigParam("SNMP_RETRIES"), ok(1));
        c.put(new ConfigParam("SNMP_COMMUNITY"), ok("public"));
        c.put(new ConfigParam("SNMP_CONTEXT"), ok(""));
        c.put(new ConfigParam("SNMP_CONTEXT_ENGINE_ID"), ok(""));
        c.put(new ConfigParam("SNMP_SECURITY_NAME"), ok("monitor"));
        c.put(new ConfigParam("SNMP_SECURITY_LEVEL"), ok(1));
        c.put(new ConfigParam("SNMP_AUTH_ALGORITHM"), ok(new OID(new int[] {1, 3, 6, 1, 6, 3, 10, 1, 1, 3})));
        c.put(new ConfigParam("SNMP_PRIV_ALGORITHM"), ok(new OID(new int[] {1, 3, 6, 1, 6, 3, 10, 1, 2, 4})));
        c.put(new ConfigParam("SNMP_AUTH_PASSWORD"), ok("authpass"));
        c.put(new ConfigParam("SNMP_PRIV_PASSWORD"), ok("privpass"));
        c.put(new ConfigParam("SNMP_ERROR"), ok(new HashMap<>()));
        c.put(new ConfigParam("IGNORE_NONRESPONDING"), ok(Boolean.FALSE));
        return c;
    }

    // The agent's values: parameters and configuration; a walk as OID to variable.
    static HashSet<Object> queryParams() {
        HashSet<Object> params = new HashSet<>();
        for (int i = 0; i < 45; ++i)
            params.add(new SnmpGetParam(new OID(new int[] {1, 3, 6, 1, 4, 1, 2435, 2, 3, 9, 4, 2, 1, 5, 5, i, 0})));
        for (int i = 0; i < 5; ++i) params.add(new SnmpWalkParam(new OID(new int[] {1, 3, 6, 1, 2, 1, 43, 10 + i})));
        return params;
    }

    static HashMap<OID, Object> walkValues() {
        HashMap<OID, Object> values = new HashMap<>();
        for (int i = 0; i < 10000; ++i) {
            OID oid = new OID(new int[] {1, 3, 6, 1, 2, 1, 2, 2, 1, 2 + i % 3, i});
            Object variable;
            if (i % 3 == 0) variable = new OctetString(("ifDescr-" + i).getBytes(StandardCharsets.US_ASCII));
            else if (i % 3 == 1) variable = new Integer32(i);
            else variable = new Counter32(i * 7L);
            values.put(oid, variable);
        }
        return values;
    }

    // Writing a query: the request's replacement form holds fresh collections.
    static byte[] writeQuery(HashSet<Object> params, HashMap<Object, Object> config) throws Exception {
        return write(new TaskData(new ClientRequest.SerializedFormV1(new HashMap<>(config), new HashSet<>(params)),
                "bench-query", new TaskTypeReference("QUERY")));
    }

    // Reading a query: the form resolves into a request holding immutable copies.
    static Object readQuery(byte[] stream) throws Exception {
        TaskData task = (TaskData) read(stream);
        ClientRequest.SerializedFormV1 form = (ClientRequest.SerializedFormV1) task.data;
        return new Object[] {Collections.unmodifiableSet(new LinkedHashSet<>(form.requestParams)),
                Collections.unmodifiableMap(new LinkedHashMap<>(form.configParams))};
    }

    static final SnmpWalkParam WALK = new SnmpWalkParam(new OID(new int[] {1, 3, 6, 1, 2, 1, 2, 2}));

    // Writing a walk response: the walk value's form holds each variable's BER bytes.
    static byte[] writeWalk(HashMap<OID, Object> walk, HashMap<Object, Object> config) throws Exception {
        HashMap<OID, byte[]> encoded = new HashMap<>();
        for (Map.Entry<OID, Object> e : walk.entrySet()) encoded.put(e.getKey(), ber(e.getValue()));
        HashMap<Object, Object> value = new HashMap<>();
        value.put(WALK, new SnmpWalkParam.SnmpWalkParamValue.SerializedFormV1(ResponseStatus.OK, encoded));
        return write(new TaskResponse(new ClientResponse.SerializedFormV1(new HashMap<>(config), value),
                "bench-walk", null, new TaskStateReference("SUCCEEDED")));
    }

    // Reading a walk response: the forms resolve, every variable decoded from its BER bytes.
    static Object readWalk(byte[] stream) throws Exception {
        TaskResponse response = (TaskResponse) read(stream);
        ClientResponse.SerializedFormV1 form = (ClientResponse.SerializedFormV1) response.data;
        LinkedHashMap<Object, Object> values = new LinkedHashMap<>();
        for (Map.Entry<Object, Object> e : form.value.entrySet()) {
            SnmpWalkParam.SnmpWalkParamValue.SerializedFormV1 walk =
                    (SnmpWalkParam.SnmpWalkParamValue.SerializedFormV1) e.getValue();
            HashMap<OID, Object> decoded = new HashMap<>();
            for (Map.Entry<OID, byte[]> v : walk.value.entrySet()) decoded.put(v.getKey(), unber(v.getValue()));
            values.put(e.getKey(), decoded);
        }
        return new Object[] {Collections.unmodifiableMap(values),
                Collections.unmodifiableMap(new LinkedHashMap<>(form.config))};
    }

    static byte[] ber(Object variable) {
        if (variable instanceof OctetString) return tlv(0x04, ((OctetString) variable).value);
        if (variable instanceof Integer32) return tlv(0x02, BigInteger.valueOf(((Integer32) variable).value).toByteArray());
        return tlv(0x41, BigInteger.valueOf(((Counter32) variable).value).toByteArray());
    }

    static byte[] tlv(int tag, byte[] contents) {
        byte[] out = new byte[2 + contents.length];
        out[0] = (byte) tag;
        out[1] = (byte) contents.length;
        System.arraycopy(contents, 0, out, 2, contents.length);
        return out;
    }

    static Object unber(byte[] ber) {
        byte[] contents = Arrays.copyOfRange(ber, 2, 2 + (ber[1] & 0xFF));
        switch (ber[0]) {
            case 0x04: return new OctetString(contents);
            case 0x02: return new Integer32(new BigInteger(contents).intValue());
            default: return new Counter32(new BigInteger(1, contents).longValue());
        }
    }

    static byte[] write(Object value) throws Exception {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(512);
        try (ObjectOutputStream out = new ObjectOutputStream(bytes)) {
            out.writeObject(value);
        }
        return bytes.toByteArray();
    }

    static Object read(byte[] stream) throws Exception {
        try (ObjectInputStream in = new ObjectInputStream(new ByteArrayInputStream(stream))) {
            return in.readObject();
        }
    }

    interface Op {
        Object run() throws Exception;
    }

    static Object sink;

    // Nanoseconds per operation: warm-up, then the best of five timed rounds.
    static double measure(Op op, double seconds) throws Exception {
        long end = System.nanoTime() + (long) (seconds * 1e9);
        long runs = 0;
        while (System.nanoTime() < end) {
            sink = op.run();
            ++runs;
        }
        long perRound = Math.max(1, runs / 5);
        double best = Double.MAX_VALUE;
        for (int round = 0; round < 5; ++round) {
            long start = System.nanoTime();
            for (long i = 0; i < perRound; ++i) sink = op.run();
            best = Math.min(best, (System.nanoTime() - start) / (double) perRound);
        }
        return best;
    }

    public static void main(String[] args) throws Exception {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 2.0;
        HashSet<Object> params = queryParams();
        HashMap<Object, Object> config = config();
        HashMap<OID, Object> walk = walkValues();
        byte[] queryBytes = writeQuery(params, config);
        byte[] walkBytes = writeWalk(walk, config);
        System.out.println("queryEncode " + measure(() -> writeQuery(params, config), seconds) + " " + queryBytes.length);
        System.out.println("queryDecode " + measure(() -> readQuery(queryBytes), seconds) + " " + queryBytes.length);
        System.out.println("walkEncode " + measure(() -> writeWalk(walk, config), seconds) + " " + walkBytes.length);
        System.out.println("walkDecode " + measure(() -> readWalk(walkBytes), seconds) + " " + walkBytes.length);
    }
}
