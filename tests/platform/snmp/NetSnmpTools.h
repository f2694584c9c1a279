// Net-SNMP's tools as the reference for peer tests: run one, split what it prints into OID and
// value text, and print the engine's variables the way it does.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/Opaque.h"
#include "platform/snmp/smi/UnsignedInteger32.h"
#include "platform/snmp/smi/VariableBinding.h"

namespace platform::snmp::test {

using Bindings = std::vector<std::pair<std::string, std::string>>;

inline const char* peer(const char* name) {
    if (std::getenv("SNMP_PEERS_UNAVAILABLE")) return nullptr;
    return std::getenv(name);
}

// The text Net-SNMP prints with -On -Ox for a value.
inline std::string netSnmpText(const smi::Variable& v) {
    char buf[64];
    switch (v.syntax()) {
        case 0x02:
            return "INTEGER: " + v.toString();
        case 0x04: {
            const auto& bytes = static_cast<const smi::OctetString&>(v).value();
            if (bytes.empty()) return "\"\"";
            std::string out = "Hex-STRING: ";
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
                out += buf;
                if (i % 16 == 15 && i + 1 < bytes.size()) out += "\n";
            }
            return out;
        }
        case 0x05:
            return "NULL";
        case 0x06:
            return "OID: ." + v.toString();
        case 0x40:
            return "IpAddress: " + v.toString();
        case 0x41:
            return "Counter32: " + v.toString();
        case 0x42:
            return "Gauge32: " + v.toString();
        case 0x43: {
            const auto ticks = static_cast<const smi::UnsignedInteger32&>(v).value();
            return "Timeticks: (" + std::to_string(ticks) + ") " + v.toString();
        }
        case 0x44: {
            // Net-SNMP unwraps the opaque float of the UCD MIB (RFC draft: 9f 78 04 ...).
            const auto& b = static_cast<const smi::Opaque&>(v).value();
            if (b.size() == 7 && b[0] == 0x9f && b[1] == 0x78 && b[2] == 0x04) {
                std::uint32_t bits = std::uint32_t{b[3]} << 24 | std::uint32_t{b[4]} << 16 |
                                     std::uint32_t{b[5]} << 8 | b[6];
                float f;
                std::memcpy(&f, &bits, sizeof f);
                std::snprintf(buf, sizeof buf, "Opaque: Float: %f", static_cast<double>(f));
                return buf;
            }
            return "OPAQUE: " + v.toString();
        }
        case 0x46:
            return "Counter64: " + v.toString();
        case 0x80:
            return "No Such Object available on this agent at this OID";
        case 0x81:
            return "No Such Instance currently exists at this OID";
        case 0x82:
            return "No more variables left in this MIB View (It is past the end of the MIB tree)";
        default:
            return "?";
    }
}

// Runs a Net-SNMP tool and splits its output into OID and value text.
inline Bindings netSnmp(const std::string& command) {
    Bindings out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    std::string text;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe)) text += buf;
    ::pclose(pipe);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = line.find(" = ");
        if (!line.empty() && line[0] == '.' && eq != std::string::npos) {
            out.emplace_back(line.substr(1, eq - 1), line.substr(eq + 3));
        } else if (!out.empty()) {
            out.back().second += "\n" + line;  // hex strings continue on further lines
        }
    }
    for (auto& [oid, value] : out) {
        while (!value.empty() && value.back() == '\n') value.pop_back();
    }
    return out;
}

// Values that change between two reads are compared by type only.
inline std::string stable(const std::string& text) {
    for (const char* volatileType : {"Counter32: ", "Counter64: ", "Timeticks: ", "Opaque: "}) {
        if (text.rfind(volatileType, 0) == 0) return volatileType;
    }
    return text;
}

inline Bindings stable(Bindings bindings) {
    for (auto& [oid, value] : bindings) value = stable(value);
    return bindings;
}

// The first difference, for a readable failure.
inline std::string firstDifference(const Bindings& a, const Bindings& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i].first + " = " + a[i].second : "(none)";
        const std::string y = i < b.size() ? b[i].first + " = " + b[i].second : "(none)";
        if (x != y) return "at " + std::to_string(i) + ": ours " + x + " / Net-SNMP " + y;
    }
    return "";
}

inline Bindings ours(const std::vector<smi::VariableBinding>& vbs) {
    Bindings out;
    for (const auto& vb : vbs) out.emplace_back(vb.oid().toString(), netSnmpText(*vb.variable()));
    return out;
}

}  // namespace platform::snmp::test
