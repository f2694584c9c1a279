package peer;

import com.corvanta.connector.api.v1.TaskData;
import com.corvanta.connector.api.v1.TaskResponse;
import com.corvanta.connector.api.v1.TaskStateReference;
import com.corvanta.connector.api.v1.TaskTypeReference;
import com.corvanta.tavrel.api.client.ClientRequest;
import com.corvanta.tavrel.api.client.ClientResponse;
import com.corvanta.tavrel.api.client.discovery.ClientDiscoveryRequest;
import com.corvanta.tavrel.api.common.ConfigParam;
import com.corvanta.tavrel.api.common.ParamValue;
import com.corvanta.tavrel.api.common.ResponseStatus;
import com.corvanta.tavrel.api.common.SnmpVersion;
import com.corvanta.tavrel.api.common.discovery.HostnameRangeImpl;
import com.corvanta.tavrel.api.common.discovery.IpRangeImpl;
import com.corvanta.tavrel.api.common.http.HttpParam;
import com.corvanta.tavrel.api.common.http.HttpRequest;
import com.corvanta.tavrel.api.common.http.HttpResponse;
import com.corvanta.tavrel.api.common.pjl.PjlParam;
import com.corvanta.tavrel.api.common.snmp.SnmpGetParam;
import com.corvanta.tavrel.api.common.snmp.SnmpWalkParam;
import com.corvanta.tavrel.api.common.tipsi.TipsiParam;
import com.corvanta.tavrel.api.common.tipsi.message.CommandHeader;
import com.corvanta.tavrel.api.common.tipsi.message.Message;
import com.corvanta.tavrel.api.common.tipsi.message.MessageHeader.SourceOrDestination;
import com.corvanta.tavrel.api.common.tipsi.message.ResponseHeader;
import com.corvanta.tavrel.api.common.usb.UsbBulkParam;
import com.corvanta.tavrel.api.common.usb.UsbControlParam;
import com.corvanta.tavrel.api.common.usb.UsbHostParam;
import com.corvanta.tavrel.api.common.usb.UsbIoCtlParam;
import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedList;
import java.util.Map;
import org.snmp4j.smi.Counter32;
import org.snmp4j.smi.Counter64;
import org.snmp4j.smi.Gauge32;
import org.snmp4j.smi.Integer32;
import org.snmp4j.smi.Null;
import org.snmp4j.smi.OID;
import org.snmp4j.smi.OctetString;
import org.snmp4j.smi.Opaque;
import org.snmp4j.smi.TimeTicks;
import org.snmp4j.smi.UnsignedInteger32;

/** The agent-server graphs; the C++ tests build the same ones from the agent's own values. */
public final class WireCases {
    static OID oid(int... v) {
        return new OID(v);
    }

    static ParamValue ok(Object value) {
        return new ParamValue(ResponseStatus.OK, value);
    }

    static HashMap<Object, Object> map(Object... kv) {
        HashMap<Object, Object> m = new HashMap<>();
        for (int i = 0; i < kv.length; i += 2) m.put(kv[i], kv[i + 1]);
        return m;
    }

    static HashSet<Object> set(Object... v) {
        return new HashSet<>(Arrays.asList(v));
    }

    static byte[] bytes(int... v) {
        byte[] b = new byte[v.length];
        for (int i = 0; i < v.length; ++i) b[i] = (byte) v[i];
        return b;
    }

    static HashMap<Object, Object> fullConfig() {
        HashMap<Object, Object> errors = map(oid(1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0), new Counter32(3));
        return map(
                new ConfigParam("SNMP_VERSION"), ok(SnmpVersion.SNMP_V3),
                new ConfigParam("IP_ADDRESS"), ok("192.168.1.20"),
                new ConfigParam("HOSTNAME"), ok("printer.example"),
                new ConfigParam("TIPSI_TIMEOUT"), ok(15000L),
                new ConfigParam("SNMP_TIMEOUT"), ok(2000L),
                new ConfigParam("SNMP_RETRIES"), ok(1),
                new ConfigParam("SNMP_COMMUNITY"), ok("public"),
                new ConfigParam("SNMP_CONTEXT"), ok(""),
                new ConfigParam("SNMP_CONTEXT_ENGINE_ID"), ok("80001f8880"),
                new ConfigParam("SNMP_SECURITY_NAME"), ok("shaaesUser"),
                new ConfigParam("SNMP_SECURITY_LEVEL"), ok(3),
                new ConfigParam("SNMP_AUTH_ALGORITHM"), ok(oid(1, 3, 6, 1, 6, 3, 10, 1, 1, 3)),
                new ConfigParam("SNMP_PRIV_ALGORITHM"), ok(oid(1, 3, 6, 1, 6, 3, 10, 1, 2, 4)),
                new ConfigParam("SNMP_AUTH_PASSWORD"), ok("sha\u00e9 <auth>"),
                new ConfigParam("SNMP_PRIV_PASSWORD"), ok("priv\0pass"),
                new ConfigParam("SNMP_ERROR"), new ParamValue(ResponseStatus.ERROR, errors),
                new ConfigParam("IGNORE_NONRESPONDING"), ok(Boolean.TRUE));
    }

    static HashSet<Object> allParams() {
        HashMap<String, String> headers = new HashMap<>();
        headers.put("Accept", "text/html");
        headers.put("X-Trace", "1");
        return set(
                new SnmpGetParam(oid(1, 3, 6, 1, 2, 1, 1, 5, 0)),
                new SnmpWalkParam(oid(1, 3, 6, 1, 2, 1, 43, 10)),
                new HttpParam(new HttpRequest(null, headers, null, "GET", "/status?page=1")),
                new HttpParam(new HttpRequest(bytes(1, 2, 255), null, "application/octet-stream", "POST", "/upload")),
                new PjlParam("@PJL INFO STATUS"),
                new UsbHostParam("VID"),
                new UsbControlParam(bytes(0xC0, 6, 0, 1)),
                new UsbBulkParam(bytes()),
                new UsbIoCtlParam(bytes(1, 2, 3, 4, 0xAA, 0xBB)),
                new TipsiParam(new Message(bytes(0x10, 0x20),
                        new CommandHeader(false, SourceOrDestination.COMPONENT, true, (byte) 0x12))));
    }

    public static Map<String, Object> cases() {
        Map<String, Object> c = new LinkedHashMap<>();
        c.put("queryTaskSmall", new TaskData(
                new ClientRequest.SerializedFormV1(map(new ConfigParam("SNMP_COMMUNITY"), ok("public")),
                        set(new SnmpGetParam(oid(1, 3, 6, 1, 2, 1, 1, 5, 0)))),
                "t-1", new TaskTypeReference("QUERY")));
        c.put("queryTaskFull", new TaskData(new ClientRequest.SerializedFormV1(fullConfig(), allParams()), "t-full",
                new TaskTypeReference("QUERY")));
        LinkedList<Object> ranges = new LinkedList<>();
        ranges.add(new IpRangeImpl(0xC0A80001, 0xC0A800FE));
        ranges.add(new HostnameRangeImpl(new HashSet<>(Arrays.asList("printer1", "printer2"))));
        c.put("discoverTask", new TaskData(
                new ClientDiscoveryRequest.SerializedFormV1(256, 10, 1000,
                        map(new ConfigParam("SNMP_VERSION"), ok(SnmpVersion.SNMP_V1)),
                        new SnmpGetParam(oid(1, 3, 6, 1, 2, 1, 1, 2, 0)), ranges,
                        set(new SnmpGetParam(oid(1, 3, 6, 1, 2, 1, 1, 5, 0)))),
                "t-scan", new TaskTypeReference("DISCOVER")));
        HashMap<OID, byte[]> walk = new HashMap<>();
        walk.put(oid(1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 1), bytes(0x41, 0x02, 0x30, 0x39));
        walk.put(oid(1, 3, 6, 1, 2, 1, 43, 10, 2, 1, 4, 1, 2), bytes(0x04, 0x03, 'a', 'b', 'c'));
        HashMap<String, String> responseHeaders = new HashMap<>();
        responseHeaders.put("Content-Type", "text/plain");
        HashMap<Object, Object> values = map(
                new SnmpGetParam(oid(1, 3, 6, 1, 2, 1, 1, 5, 0)),
                new SnmpGetParam.SnmpGetParamValue.SerializedFormV1(ResponseStatus.OK, bytes(0x04, 0x03, 'a', 'b', 'c')),
                new SnmpGetParam(oid(1, 3, 6, 1, 2, 1, 1, 6, 0)),
                new SnmpGetParam.SnmpGetParamValue.SerializedFormV1(ResponseStatus.ERROR, null),
                new SnmpWalkParam(oid(1, 3, 6, 1, 2, 1, 43, 10)),
                new SnmpWalkParam.SnmpWalkParamValue.SerializedFormV1(ResponseStatus.OK, walk),
                new HttpParam(new HttpRequest(null, null, null, "GET", "/")),
                ok(new HttpResponse(200, bytes('o', 'k'), responseHeaders, "text/plain")),
                new TipsiParam(new Message(bytes(0x01),
                        new CommandHeader(true, SourceOrDestination.LOGICAL_UNIT, false, (byte) -3))),
                ok(new Message(bytes(0x01, 0xAB), new ResponseHeader(SourceOrDestination.COMPONENT, true,
                        ResponseHeader.CommandDataCheckType.DATA_ERROR, ResponseHeader.PrinterStatus.OPERATOR_REQUIRED,
                        (byte) 7))),
                new UsbHostParam("SERIAL_NUMBER"), new ParamValue(ResponseStatus.NOT_SUPPORTED, null));
        c.put("responseSucceeded", new TaskResponse(
                new ClientResponse.SerializedFormV1(fullConfig(), values), "t-full", null,
                new TaskStateReference("SUCCEEDED")));
        c.put("responseRunning", new TaskResponse(null, "t-2", 0.25, new TaskStateReference("RUNNING")));
        HashMap<OID, byte[]> oneWalk = new HashMap<>();
        oneWalk.put(oid(1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 1, 1), bytes(0x02, 0x01, 0x05));
        c.put("responseWalkSmall", new TaskResponse(
                new ClientResponse.SerializedFormV1(map(new ConfigParam("IP_ADDRESS"), ok("10.0.0.1")),
                        map(new SnmpWalkParam(oid(1, 3, 6, 1, 2, 1, 43)),
                                new SnmpWalkParam.SnmpWalkParamValue.SerializedFormV1(ResponseStatus.OK, oneWalk))),
                "t-3", null, new TaskStateReference("SUCCEEDED")));
        c.put("variables", ok(new LinkedList<>(Arrays.asList(
                oid(1, 3, 6, -1), new Integer32(-5), new UnsignedInteger32(4294967295L), new Counter32(7),
                new Gauge32(8), new TimeTicks(9), new Counter64(-1L), new OctetString(bytes('a', 'b', 'c')),
                new Opaque(bytes(0x9F, 0x78)), new Null(5), new Null(128)))));
        ConfigParam hostname = new ConfigParam("HOSTNAME");
        c.put("sharedConfigParam", new TaskResponse(
                new ClientResponse.SerializedFormV1(map(hostname, ok("a.example")), map(hostname, ok("b.example"))),
                "t-4", null, new TaskStateReference("SUCCEEDED")));
        c.put("responseFailed", new TaskResponse(new RuntimeException("boom"), "t-5", null, new TaskStateReference("FAILED")));
        c.put("responseFailedWithCause", new TaskResponse(
                new RuntimeException("outer", new RuntimeException("inner \u00e9")), "t-6", 0.5,
                new TaskStateReference("FAILED")));
        return c;
    }

    public static void main(String[] args) throws Exception {
        StreamPeer.main(args, cases());
    }
}
