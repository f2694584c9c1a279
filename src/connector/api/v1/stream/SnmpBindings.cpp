// The SNMP engine's OID and variable classes as they travel inside configuration values.
#include <limits>
#include <typeinfo>

#include "connector/api/v1/stream/Bindings.h"
#include "platform/objectstream/ObjectBinding.h"
#include "platform/objectstream/StandardClasses.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Counter64.h"
#include "platform/snmp/smi/Gauge32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/Opaque.h"
#include "platform/snmp/smi/TimeTicks.h"
#include "platform/snmp/smi/UnsignedInteger32.h"

namespace connector::api::v1::stream::bindings {

namespace {

namespace smi = platform::snmp::smi;
using os::FieldValues;
using os::ObjectBinding;
using os::ObjectWriter;

const os::ClassBinding& abstractVariable() {
    static const os::SuperClassBinding binding(
        ownClass("org.snmp4j.smi.AbstractVariable", 1395840752909725320LL, {}));
    return binding;
}

std::uint32_t unsignedValue(const FieldValues& f, std::string_view where) {
    const std::int64_t value = f.getLong(0);
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
        throw os::InvalidObjectException(std::string(where) + " value " + std::to_string(value) +
                                         " is outside 0 to 4294967295");
    return static_cast<std::uint32_t>(value);
}

void writeUnsigned(ObjectWriter& out, const smi::UnsignedInteger32& v) {
    out.writeLong(static_cast<std::int64_t>(v.value()));
}

const ObjectBinding<smi::UnsignedInteger32>& unsignedInteger32() {
    static const ObjectBinding<smi::UnsignedInteger32> binding(
        ownClass("org.snmp4j.smi.UnsignedInteger32", -2155365655395258383LL, {{'J', "value", ""}},
                 &abstractVariable()),
        writeUnsigned, [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const smi::UnsignedInteger32>(
                unsignedValue(f, "org.snmp4j.smi.UnsignedInteger32"));
        });
    return binding;
}

template <class T>
const ObjectBinding<T>& unsignedKind(const char* name, std::int64_t serialVersion) {
    static const ObjectBinding<T> binding(
        ownClass(name, serialVersion, {}, &unsignedInteger32()),
        [](ObjectWriter& out, const T& v) { writeUnsigned(out, v); },
        [](const FieldValues& f) -> lang::Ref {
            return T::of(unsignedValue(f, "org.snmp4j.smi.UnsignedInteger32"));
        });
    return binding;
}

const ObjectBinding<smi::OctetString>& octetString() {
    static const ObjectBinding<smi::OctetString> binding(
        ownClass("org.snmp4j.smi.OctetString", 4125661211046256289LL, {{'[', "value", "[B"}},
                 &abstractVariable()),
        [](ObjectWriter& out, const smi::OctetString& v) {
            os::StandardClasses::writeNewByteArray(out, v.value());
        },
        [](const FieldValues& f) -> lang::Ref {
            if (auto raw = f.rawArray(0, os::StandardClasses::byteArray()))
                return std::make_shared<const smi::OctetString>(*raw);
            auto bytes = field<lang::ByteArray>(f, 0, "org.snmp4j.smi.OctetString.value", "[B");
            if (!bytes)
                throw os::InvalidObjectException("org.snmp4j.smi.OctetString without its value");
            return smi::OctetString::of(bytes->bytes());
        });
    return binding;
}

}  // namespace

void addSnmpClasses(os::BasicCatalog& catalog) {
    static const ObjectBinding<smi::OID> oid(
        ownClass("org.snmp4j.smi.OID", 7521667239352941172LL, {{'[', "value", "[I"}},
                 &abstractVariable()),
        [](ObjectWriter& out, const smi::OID& v) {
            out.beginArray(os::StandardClasses::intArray(), nullptr,
                           static_cast<std::int32_t>(v.size()));
            std::uint8_t* raw = out.extend(v.size() * 4);
            for (std::uint32_t sub : v.value()) {
                raw[0] = static_cast<std::uint8_t>(sub >> 24);
                raw[1] = static_cast<std::uint8_t>(sub >> 16);
                raw[2] = static_cast<std::uint8_t>(sub >> 8);
                raw[3] = static_cast<std::uint8_t>(sub);
                raw += 4;
            }
        },
        [](const FieldValues& f) -> lang::Ref {
            if (auto raw = f.rawArray(0, os::StandardClasses::intArray())) {
                std::vector<std::uint32_t> subs(raw->size() / 4);
                const std::uint8_t* b = raw->data();
                for (std::uint32_t& sub : subs) {
                    sub = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                          std::uint32_t{b[2]} << 8 | b[3];
                    b += 4;
                }
                return std::make_shared<const smi::OID>(std::move(subs));
            }
            auto ints = field<lang::IntArray>(f, 0, "org.snmp4j.smi.OID.value", "[I");
            if (!ints) throw os::InvalidObjectException("org.snmp4j.smi.OID without its value");
            std::vector<std::uint32_t> subs(ints->values().begin(), ints->values().end());
            return std::make_shared<const smi::OID>(std::move(subs));
        });
    static const ObjectBinding<smi::Integer32> integer32(
        ownClass("org.snmp4j.smi.Integer32", 5046132399890132416LL, {{'I', "value", ""}},
                 &abstractVariable()),
        [](ObjectWriter& out, const smi::Integer32& v) { out.writeInt(v.value()); },
        [](const FieldValues& f) -> lang::Ref { return smi::Integer32::of(f.getInt(0)); });
    static const ObjectBinding<smi::Counter64> counter64(
        ownClass("org.snmp4j.smi.Counter64", 8741539680564150071LL, {{'J', "value", ""}},
                 &abstractVariable()),
        [](ObjectWriter& out, const smi::Counter64& v) {
            out.writeLong(static_cast<std::int64_t>(v.value()));
        },
        [](const FieldValues& f) -> lang::Ref {
            return smi::Counter64::of(static_cast<std::uint64_t>(f.getLong(0)));
        });
    static const ObjectBinding<smi::Opaque> opaque(
        ownClass("org.snmp4j.smi.Opaque", -17056771587100877LL, {}, &octetString()),
        [](ObjectWriter& out, const smi::Opaque& v) {
            os::StandardClasses::writeNewByteArray(out, v.value());
        },
        [](const FieldValues& f) -> lang::Ref {
            if (auto raw = f.rawArray(0, os::StandardClasses::byteArray()))
                return smi::Opaque::of(std::vector<std::uint8_t>(raw->begin(), raw->end()));
            auto bytes = field<lang::ByteArray>(f, 0, "org.snmp4j.smi.Opaque.value", "[B");
            if (!bytes) throw os::InvalidObjectException("org.snmp4j.smi.Opaque without its value");
            return smi::Opaque::of(bytes->bytes());
        });
    static const ObjectBinding<smi::Null> null(
        ownClass("org.snmp4j.smi.Null", 6907924131098190092LL, {{'I', "syntax", ""}},
                 &abstractVariable()),
        [](ObjectWriter& out, const smi::Null& v) { out.writeInt(v.syntax()); },
        [](const FieldValues& f) -> lang::Ref {
            return std::make_shared<const smi::Null>(f.getInt(0));  // refuses other syntaxes
        });

    catalog.accept(abstractVariable())
        .write(typeid(smi::OID), oid)
        .write(typeid(smi::Integer32), integer32)
        .write(typeid(smi::UnsignedInteger32), unsignedInteger32())
        .write(typeid(smi::Counter32),
               unsignedKind<smi::Counter32>("org.snmp4j.smi.Counter32", 6140742767439142144LL))
        .write(typeid(smi::Gauge32),
               unsignedKind<smi::Gauge32>("org.snmp4j.smi.Gauge32", 1469573439175461445LL))
        .write(typeid(smi::TimeTicks),
               unsignedKind<smi::TimeTicks>("org.snmp4j.smi.TimeTicks", 8663761323061572311LL))
        .write(typeid(smi::Counter64), counter64)
        .write(typeid(smi::OctetString), octetString())
        .write(typeid(smi::Opaque), opaque)
        .write(typeid(smi::Null), null);
}

}  // namespace connector::api::v1::stream::bindings
