// The data model's own classes: parameters and their kinds, result values and their SNMP serial
// forms, the enumerations, HTTP requests and responses, TIPSI messages, address ranges, and the
// serial forms of client requests, responses and discovery requests.
#include <span>
#include <typeinfo>

#include "connector/api/v1/stream/Bindings.h"
#include "platform/lang/Cast.h"
#include "platform/objectstream/EnumBinding.h"
#include "platform/objectstream/ObjectBinding.h"
#include "platform/objectstream/StandardClasses.h"
#include "platform/snmp/smi/BerWriter.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Counter64.h"
#include "platform/snmp/smi/Gauge32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/TimeTicks.h"
#include "platform/snmp/smi/Variable.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/ResponseStatus.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/api/common/discovery/HostnameRangeImpl.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/exception/SerializationException.h"
#include "tavrel/api/common/http/HttpParam.h"
#include "tavrel/api/common/http/HttpRequest.h"
#include "tavrel/api/common/http/HttpResponse.h"
#include "tavrel/api/common/pjl/PjlParam.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/api/common/tipsi/TipsiParam.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/api/common/tipsi/message/MessageHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/api/common/usb/UsbBulkParam.h"
#include "tavrel/api/common/usb/UsbControlParam.h"
#include "tavrel/api/common/usb/UsbHostParam.h"
#include "tavrel/api/common/usb/UsbIoCtlParam.h"

namespace connector::api::v1::stream::bindings {

namespace {

namespace common = tavrel::api::common;
namespace client = tavrel::api::client;
namespace smi = platform::snmp::smi;
using common::ConfigParam;
using common::Param;
using common::ParamValue;
using common::ResponseStatus;
using common::SnmpVersion;
using common::discovery::AddressRange;
using common::discovery::HostnameRangeImpl;
using common::discovery::IpRangeImpl;
using common::http::HttpParam;
using common::http::HttpRequest;
using common::http::HttpResponse;
using common::snmp::SnmpGetParam;
using common::snmp::SnmpWalkParam;
using common::tipsi::TipsiParam;
using common::tipsi::message::CommandHeader;
using common::tipsi::message::Message;
using common::tipsi::message::MessageHeader;
using common::tipsi::message::ResponseHeader;
using os::FieldValues;
using os::ObjectBinding;
using os::ObjectWriter;

constexpr std::string_view OBJECT = "Ljava/lang/Object;";
constexpr std::string_view STRING = "Ljava/lang/String;";
constexpr std::string_view HASH_MAP = "Ljava/util/HashMap;";
constexpr std::string_view HASH_SET = "Ljava/util/HashSet;";
constexpr std::string_view RESPONSE_STATUS = "Lcom/corvanta/tavrel/api/common/ResponseStatus;";
constexpr std::string_view SOURCE_OR_DESTINATION =
    "Lcom/corvanta/tavrel/api/common/tipsi/message/MessageHeader$SourceOrDestination;";

os::FieldInfo object(std::string name, std::string_view type) {
    return {'L', std::move(name), std::string(type)};
}
os::FieldInfo array(std::string name, std::string_view type) {
    return {'[', std::move(name), std::string(type)};
}
os::FieldInfo primitive(char code, std::string name) {
    return {code, std::move(name), ""};
}

const os::ClassBinding& paramBinding() {
    static const os::SuperClassBinding binding(
        ownClass(Param::JAVA_CLASS_NAME, Param::SERIAL_VERSION_UID, {object("parameter", OBJECT)}));
    return binding;
}

// A parameter kind: its own descriptor with Param's as super class, the key in `parameter`.
template <class Kind>
struct KindBinding {
    using Builder = lang::Ref (*)(const FieldValues&);
    static const ObjectBinding<Kind>& make(Builder build) {
        static const ObjectBinding<Kind> binding(
            ownClass(Kind::JAVA_CLASS_NAME, Kind::SERIAL_VERSION_UID, {}, &paramBinding()),
            [](ObjectWriter& out, const Kind& p) { out.writeObject(p.getParameter()); }, build);
        return binding;
    }
};

template <class Key>
std::shared_ptr<const Key> keyOf(const FieldValues& f, std::string_view where,
                                 std::string_view expected) {
    return field<Key>(f, 0, where, expected);
}

const os::ClassBinding& responseStatus() {
    static const os::EnumBinding binding(std::string(ResponseStatus::JAVA_CLASS_NAME),
                                         constantsOf(ResponseStatus::values()));
    return binding;
}

std::shared_ptr<const ResponseStatus> statusField(const FieldValues& f, std::size_t slot,
                                                  std::string_view where) {
    return field<ResponseStatus>(f, slot, where, ResponseStatus::JAVA_CLASS_NAME);
}

const ObjectBinding<ParamValue>& paramValue() {
    static const ObjectBinding<ParamValue> binding(
        ownClass(ParamValue::JAVA_CLASS_NAME, ParamValue::SERIAL_VERSION_UID,
                 {object("responseStatus", RESPONSE_STATUS), object("value", OBJECT)}),
        [](ObjectWriter& out, const ParamValue& v) {
            out.writeObject(v.getStatus());
            out.writeObject(v.getValue());
        },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const ParamValue>(
                f.getObject(1), statusField(f, 0, "ParamValue.responseStatus"));
        });
    return binding;
}

const os::ClassBinding& sourceOrDestination() {
    static const os::EnumBinding binding(
        std::string(MessageHeader::SourceOrDestination::JAVA_CLASS_NAME),
        constantsOf(MessageHeader::SourceOrDestination::values()));
    return binding;
}

const ObjectBinding<MessageHeader>& messageHeader() {
    static const ObjectBinding<MessageHeader> binding(
        ownClass(MessageHeader::JAVA_CLASS_NAME, MessageHeader::SERIAL_VERSION_UID,
                 {primitive('B', "commandOrLu")}),
        [](ObjectWriter& out, const MessageHeader& h) { out.writeByte(h.getCommandOrLu()); },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const MessageHeader>(f.getByte(0));
        });
    return binding;
}

void addParameters(os::BasicCatalog& catalog) {
    namespace usb = common::usb;
    catalog.accept(paramBinding())
        .write(typeid(ConfigParam),
               KindBinding<ConfigParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const ConfigParam>(
                       keyOf<lang::String>(f, "ConfigParam.parameter", "java.lang.String"));
               }))
        .write(typeid(SnmpGetParam),
               KindBinding<SnmpGetParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const SnmpGetParam>(
                       keyOf<smi::OID>(f, "SnmpGetParam.parameter", "org.snmp4j.smi.OID"));
               }))
        .write(typeid(SnmpWalkParam),
               KindBinding<SnmpWalkParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const SnmpWalkParam>(
                       keyOf<smi::OID>(f, "SnmpWalkParam.parameter", "org.snmp4j.smi.OID"));
               }))
        .write(typeid(HttpParam),
               KindBinding<HttpParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const HttpParam>(
                       keyOf<HttpRequest>(f, "HttpParam.parameter", HttpRequest::JAVA_CLASS_NAME));
               }))
        .write(typeid(common::pjl::PjlParam),
               KindBinding<common::pjl::PjlParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const common::pjl::PjlParam>(
                       keyOf<lang::String>(f, "PjlParam.parameter", "java.lang.String"));
               }))
        .write(typeid(usb::UsbHostParam),
               KindBinding<usb::UsbHostParam>::make([](const FieldValues& f) -> lang::Ref {
                   return usb::UsbHostParam::restore(
                       keyOf<lang::String>(f, "UsbHostParam.parameter", "java.lang.String"));
               }))
        .write(typeid(usb::UsbControlParam),
               KindBinding<usb::UsbControlParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const usb::UsbControlParam>(
                       keyOf<lang::ByteArray>(f, "UsbControlParam.parameter", "[B"));
               }))
        .write(typeid(usb::UsbBulkParam),
               KindBinding<usb::UsbBulkParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const usb::UsbBulkParam>(
                       keyOf<lang::ByteArray>(f, "UsbBulkParam.parameter", "[B"));
               }))
        .write(typeid(usb::UsbIoCtlParam),
               KindBinding<usb::UsbIoCtlParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const usb::UsbIoCtlParam>(
                       keyOf<lang::ByteArray>(f, "UsbIoCtlParam.parameter", "[B"));
               }))
        .write(typeid(TipsiParam),
               KindBinding<TipsiParam>::make([](const FieldValues& f) -> lang::Ref {
                   return std::make_shared<const TipsiParam>(
                       keyOf<Message>(f, "TipsiParam.parameter", Message::JAVA_CLASS_NAME));
               }));
}

// The object as a variable, or nullptr: the common variable classes by their exact type, which
// spares the search through the class tree that a dynamic cast makes for each of many values.
const smi::Variable* asVariable(const lang::Object& object) {
    // Addresses, not names: comparing type names costs a string comparison per miss.
    static const std::type_info* const common[] = {
        &typeid(smi::OctetString), &typeid(smi::Integer32), &typeid(smi::Counter32),
        &typeid(smi::Gauge32),     &typeid(smi::TimeTicks), &typeid(smi::Counter64),
        &typeid(smi::OID)};
    const std::type_info* type = &typeid(object);
    for (const std::type_info* known : common)
        if (type == known) return static_cast<const smi::Variable*>(&object);
    return dynamic_cast<const smi::Variable*>(&object);
}

// A walk value is written as its form, as SnmpWalkParamValue::writeReplace makes it, but straight
// into the stream: the form's map of BER bytes is never built, which matters for walks of many
// thousand values.
class WalkValueBinding final : public os::ClassBinding {
  public:
    using WalkValue = SnmpWalkParam::SnmpWalkParamValue;
    using WalkForm = WalkValue::SerializedFormV1;

    explicit WalkValueBinding(const ObjectBinding<WalkForm>& form)
        : ClassBinding(ownClass(
              "com.corvanta.tavrel.api.common.snmp.SnmpWalkParam$SnmpWalkParamValue", 1, {})),
          form_(form) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        const auto& value = static_cast<const WalkValue&>(*object);
        out.beginObject(form_, object);
        out.writeObject(value.getStatus());
        const auto map = value.getMap();
        if (!map) {
            out.writeObject(nullptr);
            return;
        }
        os::StandardClasses::beginNewHashMap(out, map->size());
        // The variables' encodings pile up in one buffer, which is started afresh now and then
        // so that it stays small: no allocation per variable.
        constexpr std::size_t BUFFER_LIMIT = 16 * 1024;
        smi::BerWriter ber(1024);
        for (const auto& [oid, variable] : *map) {
            const lang::Object& key = *oid;  // maps hold no absent keys
            if (&typeid(key) != &typeid(smi::OID)) lang::cast<smi::OID>(oid, "org.snmp4j.smi.OID");
            const smi::Variable* v = asVariable(*variable);
            if (!v) lang::cast<smi::Variable>(variable, "org.snmp4j.smi.Variable");
            if (ber.size() > BUFFER_LIMIT) ber = smi::BerWriter(1024);
            const std::size_t start = ber.size();
            try {
                v->encodeBER(ber);
            } catch (const lang::IOException&) {
                throw common::exception::SerializationException(std::current_exception());
            }
            out.writeObject(oid);
            os::StandardClasses::writeNewByteArray(
                out, std::span<const std::uint8_t>(ber.bytes()).subspan(start));
        }
        out.writeEndBlockData();
    }

  private:
    const ObjectBinding<WalkForm>& form_;
};

// A walk form is read from its map's entries: each variable is decoded from the bytes where
// they stand in the stream, so neither the map of BER bytes nor its byte arrays are made unless
// something else in the stream refers to them.
class WalkFormBinding final
    : public ObjectBinding<SnmpWalkParam::SnmpWalkParamValue::SerializedFormV1> {
  public:
    using ObjectBinding::ObjectBinding;
    bool takesMapEntries(std::size_t slot) const noexcept override { return slot == VALUE; }
    static constexpr std::size_t VALUE = 1;
};

// The value SerializedFormV1::readResolve makes from the map of these entries, or nullptr
// where it might not make one (an entry of other classes, bytes that are no variable): then
// readResolve itself refuses the map, as it would have.
SnmpWalkParam::SnmpWalkParamValue::Ptr resolveEntries(const FieldValues& f,
                                                      const ResponseStatus::Ptr& status,
                                                      std::span<const os::MapEntryItem> entries) {
    lang::Map::Builder variables;
    variables.reserve(entries.size());
    for (const os::MapEntryItem& entry : entries) {
        const lang::Object& key = *entry.key;  // the reader refuses absent keys
        if (typeid(key) != typeid(smi::OID)) return nullptr;
        std::span<const std::uint8_t> bytes;
        if (auto raw = f.rawValue(entry, os::StandardClasses::byteArray()))
            bytes = *raw;
        else if (const lang::Object* value = entry.value.get();
                 value && typeid(*value) == typeid(lang::ByteArray))
            bytes = static_cast<const lang::ByteArray&>(*value).bytes();
        else
            return nullptr;
        try {
            // Equal keys merge as in the map: the first key stays, the last value counts.
            variables.put(entry.key, smi::Variable::decodeBER(bytes));
        } catch (const std::exception&) {
            return nullptr;  // perhaps a value the map would have replaced
        }
    }
    return SnmpWalkParam::SnmpWalkParamValue::SerializedFormV1::resolved(status, variables.build());
}

void addValues(os::BasicCatalog& catalog) {
    using GetValue = SnmpGetParam::SnmpGetParamValue;
    using GetForm = GetValue::SerializedFormV1;
    using WalkValue = SnmpWalkParam::SnmpWalkParamValue;
    using WalkForm = WalkValue::SerializedFormV1;
    static const ObjectBinding<GetForm> getForm(
        ownClass(GetForm::JAVA_CLASS_NAME, GetForm::SERIAL_VERSION_UID,
                 {object("status", RESPONSE_STATUS), array("value", "[B")}),
        [](ObjectWriter& out, const GetForm& form) {
            out.writeObject(form.getStatus());
            out.writeObject(form.getValue());
        },
        [](const FieldValues& f) -> lang::Ref {
            return GetForm(statusField(f, 0, "SnmpGetParamValue$SerializedFormV1.status"),
                           field<lang::ByteArray>(f, 1, "SnmpGetParamValue$SerializedFormV1.value",
                                                  "[B"))
                .readResolve();
        });
    static const WalkFormBinding walkForm(
        ownClass(WalkForm::JAVA_CLASS_NAME, WalkForm::SERIAL_VERSION_UID,
                 {object("status", RESPONSE_STATUS), object("value", HASH_MAP)}),
        [](ObjectWriter& out, const WalkForm& form) {
            out.writeObject(form.getStatus());
            out.writeObject(form.getValue());
        },
        [](const FieldValues& f) -> lang::Ref {
            auto status = statusField(f, 0, "SnmpWalkParamValue$SerializedFormV1.status");
            if (auto entries = f.mapEntries(WalkFormBinding::VALUE, os::StandardClasses::hashMap()))
                if (auto value = resolveEntries(f, status, *entries)) return value;
            return WalkForm(std::move(status),
                            field<lang::Map>(f, WalkFormBinding::VALUE,
                                             "SnmpWalkParamValue$SerializedFormV1.value",
                                             "java.util.HashMap"))
                .readResolve();
        });
    // The SNMP values never travel as themselves: their replacement hooks give the forms.
    static const os::ReplacingBinding<GetValue, GetForm> getValue(
        ownClass("com.corvanta.tavrel.api.common.snmp.SnmpGetParam$SnmpGetParamValue", 1, {}),
        getForm, [](const GetValue& v, const lang::Ref& self) {
            return std::dynamic_pointer_cast<const GetForm>(v.writeReplace(self));
        });
    static const WalkValueBinding walkValue(walkForm);
    static const os::EnumBinding snmpVersion(std::string(SnmpVersion::JAVA_CLASS_NAME),
                                             constantsOf(SnmpVersion::values()));
    catalog.write(typeid(ParamValue), paramValue())
        .write(typeid(ResponseStatus), responseStatus())
        .write(typeid(SnmpVersion), snmpVersion)
        .write(typeid(GetForm), getForm)
        .write(typeid(WalkForm), walkForm)
        .writeOnly(typeid(GetValue), getValue)
        .writeOnly(typeid(WalkValue), walkValue);
}

void addHttp(os::BasicCatalog& catalog) {
    static const ObjectBinding<HttpRequest> request(
        ownClass(HttpRequest::JAVA_CLASS_NAME, HttpRequest::SERIAL_VERSION_UID,
                 {array("content", "[B"), object("headers", HASH_MAP), object("mediaType", STRING),
                  object("method", STRING), object("path", STRING)}),
        [](ObjectWriter& out, const HttpRequest& r) {
            out.writeObject(r.getContent());
            out.writeObject(r.getHeaders());
            writeText(out, r.getMediaType());
            writeText(out, r.getMethod());
            writeText(out, r.getPath());
        },
        [](const FieldValues& f) -> lang::Ref {
            return HttpRequest::restore(textField(f, 3, "HttpRequest.method"),
                                        textField(f, 4, "HttpRequest.path"),
                                        field<lang::ByteArray>(f, 0, "HttpRequest.content", "[B"),
                                        textField(f, 2, "HttpRequest.mediaType"),
                                        textMapField(f, 1, "HttpRequest.headers"));
        });
    static const ObjectBinding<HttpResponse> response(
        ownClass(HttpResponse::JAVA_CLASS_NAME, HttpResponse::SERIAL_VERSION_UID,
                 {primitive('I', "status"), array("content", "[B"), object("headers", HASH_MAP),
                  object("mediaType", STRING)}),
        [](ObjectWriter& out, const HttpResponse& r) {
            out.writeInt(r.getStatus());
            out.writeObject(r.getContent());
            out.writeObject(r.getHeaders());
            writeText(out, r.getMediaType());
        },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const HttpResponse>(
                field<lang::ByteArray>(f, 1, "HttpResponse.content", "[B"),
                textField(f, 3, "HttpResponse.mediaType"), f.getInt(0),
                textMapField(f, 2, "HttpResponse.headers"));
        });
    catalog.write(typeid(HttpRequest), request).write(typeid(HttpResponse), response);
}

void addTipsi(os::BasicCatalog& catalog) {
    using CheckType = ResponseHeader::CommandDataCheckType;
    using PrinterStatus = ResponseHeader::PrinterStatus;
    static const os::EnumBinding checkType(std::string(CheckType::JAVA_CLASS_NAME),
                                           constantsOf(CheckType::values()));
    static const os::EnumBinding printerStatus(std::string(PrinterStatus::JAVA_CLASS_NAME),
                                               constantsOf(PrinterStatus::values()));
    static const ObjectBinding<Message> message(
        ownClass(
            Message::JAVA_CLASS_NAME, Message::SERIAL_VERSION_UID,
            {array("data", "[B"),
             object("header", "Lcom/corvanta/tavrel/api/common/tipsi/message/MessageHeader;")}),
        [](ObjectWriter& out, const Message& m) {
            out.writeObject(m.getData());
            out.writeObject(m.getHeader());
        },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const Message>(
                field<MessageHeader>(f, 1, "Message.header", MessageHeader::JAVA_CLASS_NAME),
                field<lang::ByteArray>(f, 0, "Message.data", "[B"));
        });
    static const ObjectBinding<CommandHeader> command(
        ownClass(CommandHeader::JAVA_CLASS_NAME, CommandHeader::SERIAL_VERSION_UID,
                 {primitive('Z', "noOperation"), primitive('Z', "replyRequired"),
                  object("destination", SOURCE_OR_DESTINATION)},
                 &messageHeader()),
        [](ObjectWriter& out, const CommandHeader& h) {
            out.writeByte(h.getCommandOrLu());
            out.writeBoolean(h.getNoOperation());
            out.writeBoolean(h.getReplyRequired());
            out.writeObject(h.getDestination());
        },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const CommandHeader>(
                f.getBoolean(1),
                field<MessageHeader::SourceOrDestination>(
                    f, 3, "CommandHeader.destination",
                    MessageHeader::SourceOrDestination::JAVA_CLASS_NAME),
                f.getBoolean(2), f.getByte(0));
        });
    static const ObjectBinding<ResponseHeader> response(
        ownClass(
            ResponseHeader::JAVA_CLASS_NAME, ResponseHeader::SERIAL_VERSION_UID,
            {primitive('Z', "replyType"),
             object("commandDataCheck",
                    "Lcom/corvanta/tavrel/api/common/tipsi/message/"
                    "ResponseHeader$CommandDataCheckType;"),
             object("printerStatus",
                    "Lcom/corvanta/tavrel/api/common/tipsi/message/ResponseHeader$PrinterStatus;"),
             object("source", SOURCE_OR_DESTINATION)},
            &messageHeader()),
        [](ObjectWriter& out, const ResponseHeader& h) {
            out.writeByte(h.getCommandOrLu());
            out.writeBoolean(h.getReplyType());
            out.writeObject(h.getCommandDataCheck());
            out.writeObject(h.getPrinterStatus());
            out.writeObject(h.getSource());
        },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const ResponseHeader>(
                field<MessageHeader::SourceOrDestination>(
                    f, 4, "ResponseHeader.source",
                    MessageHeader::SourceOrDestination::JAVA_CLASS_NAME),
                f.getBoolean(1),
                field<CheckType>(f, 2, "ResponseHeader.commandDataCheck",
                                 CheckType::JAVA_CLASS_NAME),
                field<PrinterStatus>(f, 3, "ResponseHeader.printerStatus",
                                     PrinterStatus::JAVA_CLASS_NAME),
                f.getByte(0));
        });
    catalog.write(typeid(Message), message)
        .write(typeid(MessageHeader), messageHeader())
        .write(typeid(CommandHeader), command)
        .write(typeid(ResponseHeader), response)
        .write(typeid(MessageHeader::SourceOrDestination), sourceOrDestination())
        .write(typeid(CheckType), checkType)
        .write(typeid(PrinterStatus), printerStatus);
}

void addRanges(os::BasicCatalog& catalog) {
    static const ObjectBinding<IpRangeImpl> ipRange(
        ownClass(IpRangeImpl::JAVA_CLASS_NAME, IpRangeImpl::SERIAL_VERSION_UID,
                 {primitive('I', "first"), primitive('I', "last")}),
        [](ObjectWriter& out, const IpRangeImpl& r) {
            out.writeInt(r.getFirstValue());
            out.writeInt(r.getLastValue());
        },
        [](const FieldValues& f) -> lang::Ref {
            return IpRangeImpl::restore(f.getInt(0), f.getInt(1));
        });
    static const ObjectBinding<HostnameRangeImpl> hostRange(
        ownClass(HostnameRangeImpl::JAVA_CLASS_NAME, HostnameRangeImpl::SERIAL_VERSION_UID,
                 {object("hosts", "Ljava/util/Collection;")}),
        [](ObjectWriter& out, const HostnameRangeImpl& r) { out.writeObject(r.getHosts()); },
        [](const FieldValues& f) -> lang::Ref {
            // The constructor refuses an absent set and elements that are not texts.
            return std::make_shared<const HostnameRangeImpl>(
                field<lang::Set>(f, 0, "HostnameRangeImpl.hosts", "java.util.HashSet"));
        });
    catalog.write(typeid(IpRangeImpl), ipRange).write(typeid(HostnameRangeImpl), hostRange);
}

// Values of Source written as the object of a form class, with the form's fields written
// from the value itself.
template <class Source>
class FormBinding final : public os::ClassBinding {
  public:
    using FieldWriter = void (*)(ObjectWriter& out, const Source& value);

    FormBinding(Shape sourceSpec, const os::ClassBinding& form, FieldWriter writeFields)
        : ClassBinding(std::move(sourceSpec)), form_(form), writeFields_(writeFields) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        out.beginObject(form_, object);
        writeFields_(out, static_cast<const Source&>(*object));
    }

  private:
    const os::ClassBinding& form_;
    FieldWriter writeFields_;
};

void addClientForms(os::BasicCatalog& catalog) {
    using RequestForm = client::ClientRequest::SerializedFormV1;
    using ResponseForm = client::ClientResponse::SerializedFormV1;
    using DiscoveryRequest = client::discovery::ClientDiscoveryRequest;
    using DiscoveryForm = DiscoveryRequest::SerializedFormV1;
    static const ObjectBinding<RequestForm> requestForm(
        ownClass(RequestForm::JAVA_CLASS_NAME, RequestForm::SERIAL_VERSION_UID,
                 {object("configParams", HASH_MAP), object("requestParams", HASH_SET)}),
        [](ObjectWriter& out, const RequestForm& form) {
            out.writeObject(form.getConfigParams());
            out.writeObject(form.getRequestParams());
        },
        [](const FieldValues& f) -> lang::Ref {
            return RequestForm(
                       field<lang::Map>(f, 0, "ClientRequest$SerializedFormV1.configParams",
                                        "java.util.HashMap"),
                       field<lang::Set>(f, 1, "ClientRequest$SerializedFormV1.requestParams",
                                        "java.util.HashSet"))
                .readResolve();
        });
    static const ObjectBinding<ResponseForm> responseForm(
        ownClass(ResponseForm::JAVA_CLASS_NAME, ResponseForm::SERIAL_VERSION_UID,
                 {object("config", HASH_MAP), object("value", HASH_MAP)}),
        [](ObjectWriter& out, const ResponseForm& form) {
            out.writeObject(form.getConfig());
            out.writeObject(form.getValue());
        },
        [](const FieldValues& f) -> lang::Ref {
            return ResponseForm(field<lang::Map>(f, 0, "ClientResponse$SerializedFormV1.config",
                                                 "java.util.HashMap"),
                                field<lang::Map>(f, 1, "ClientResponse$SerializedFormV1.value",
                                                 "java.util.HashMap"))
                .readResolve();
        });
    static const ObjectBinding<DiscoveryForm> discoveryForm(
        ownClass(DiscoveryForm::JAVA_CLASS_NAME, DiscoveryForm::SERIAL_VERSION_UID,
                 {primitive('J', "count"), primitive('J', "interval"), primitive('J', "timeout"),
                  object("configParams", HASH_MAP),
                  object("queryParam", "Lcom/corvanta/tavrel/api/common/snmp/SnmpGetParam;"),
                  object("range", "Ljava/util/LinkedList;"), object("requestedParams", HASH_SET)}),
        [](ObjectWriter& out, const DiscoveryForm& form) {
            out.writeLong(form.getCount());
            out.writeLong(form.getInterval());
            out.writeLong(form.getTimeout());
            out.writeObject(form.getConfigParams());
            out.writeObject(form.getQueryParam());
            out.writeObject(form.getRange());
            out.writeObject(form.getRequestedParams());
        },
        [](const FieldValues& f) -> lang::Ref {
            return DiscoveryForm(
                       f.getLong(0), f.getLong(1), f.getLong(2),
                       field<lang::Map>(f, 3,
                                        "ClientDiscoveryRequest$SerializedFormV1.configParams",
                                        "java.util.HashMap"),
                       field<SnmpGetParam>(f, 4,
                                           "ClientDiscoveryRequest$SerializedFormV1.queryParam",
                                           SnmpGetParam::JAVA_CLASS_NAME),
                       field<lang::List>(f, 5, "ClientDiscoveryRequest$SerializedFormV1.range",
                                         "java.util.LinkedList"),
                       field<lang::Set>(f, 6,
                                        "ClientDiscoveryRequest$SerializedFormV1.requestedParams",
                                        "java.util.HashSet"))
                .readResolve();
        });
    // The three values are written as their forms, with the fresh collections their
    // writeReplace hooks would build, straight into the stream.
    static const FormBinding<client::ClientRequest> request(
        ownClass(client::ClientRequest::JAVA_CLASS_NAME, client::ClientRequest::SERIAL_VERSION_UID,
                 {}),
        requestForm, [](ObjectWriter& out, const client::ClientRequest& r) {
            writeNewHashMap(out, *r.getConfigParams());
            writeNewHashSet(out, *r.getParams());
        });
    static const FormBinding<client::ClientResponse> response(
        ownClass(client::ClientResponse::JAVA_CLASS_NAME,
                 client::ClientResponse::SERIAL_VERSION_UID, {}),
        responseForm, [](ObjectWriter& out, const client::ClientResponse& r) {
            if (!r.getConfig()) throw lang::NullPointerException("config is null");
            writeNewHashMap(out, *r.getConfig());
            writeNewHashMap(out, *r.getValue());
        });
    static const FormBinding<DiscoveryRequest> discovery(
        ownClass(DiscoveryRequest::JAVA_CLASS_NAME, DiscoveryRequest::SERIAL_VERSION_UID, {}),
        discoveryForm, [](ObjectWriter& out, const DiscoveryRequest& r) {
            out.writeLong(r.getCount());
            out.writeLong(r.getInterval());
            out.writeLong(r.getTimeout());
            writeNewHashMap(out, *r.getConfigParams());
            out.writeObject(r.getQueryParam());
            writeNewLinkedList(out, *r.getRange());
            writeNewHashSet(out, *r.getRequestParams());
        });
    catalog.write(typeid(RequestForm), requestForm)
        .write(typeid(ResponseForm), responseForm)
        .write(typeid(DiscoveryForm), discoveryForm)
        .writeOnly(typeid(client::ClientRequest), request)
        .writeOnly(typeid(client::ClientResponse), response)
        .writeOnly(typeid(DiscoveryRequest), discovery);
}

}  // namespace

void addModelClasses(os::BasicCatalog& catalog) {
    addParameters(catalog);
    addValues(catalog);
    addHttp(catalog);
    addTipsi(catalog);
    addRanges(catalog);
    addClientForms(catalog);
}

}  // namespace connector::api::v1::stream::bindings
