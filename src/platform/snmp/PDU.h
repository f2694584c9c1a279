// A protocol data unit: its type, request id, error status and index (for GETBULK the
// non-repeaters and max-repetitions) and its variable bindings, with its BER form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/VariableBinding.h"

namespace platform::snmp {

namespace smi {
class BerReader;
class BerWriter;
}  // namespace smi

class PDU {
  public:
    static constexpr int GET = 0xA0;
    static constexpr int GETNEXT = 0xA1;
    static constexpr int RESPONSE = 0xA2;
    static constexpr int SET = 0xA3;
    static constexpr int V1TRAP = 0xA4;
    static constexpr int GETBULK = 0xA5;
    static constexpr int INFORM = 0xA6;
    static constexpr int TRAP = 0xA7;
    static constexpr int REPORT = 0xA8;

    static constexpr int NO_ERROR = 0;
    static constexpr int TOO_BIG = 1;
    static constexpr int NO_SUCH_NAME = 2;
    static constexpr int BAD_VALUE = 3;
    static constexpr int READ_ONLY = 4;
    static constexpr int GEN_ERR = 5;

    PDU() = default;
    explicit PDU(int type) : type_(type) {}
    virtual ~PDU() = default;
    PDU(const PDU&) = default;
    PDU& operator=(const PDU&) = default;

    int getType() const noexcept { return type_; }
    void setType(int type) noexcept { type_ = type; }
    std::int32_t getRequestID() const noexcept { return requestID_; }
    void setRequestID(std::int32_t id) noexcept { requestID_ = id; }
    std::int32_t getErrorStatus() const noexcept { return errorStatus_; }
    void setErrorStatus(std::int32_t status) noexcept { errorStatus_ = status; }
    std::int32_t getErrorIndex() const noexcept { return errorIndex_; }
    void setErrorIndex(std::int32_t index) noexcept { errorIndex_ = index; }
    // GETBULK keeps these in the error status and error index fields.
    std::int32_t getNonRepeaters() const noexcept { return errorStatus_; }
    void setNonRepeaters(std::int32_t n) noexcept { errorStatus_ = n; }
    std::int32_t getMaxRepetitions() const noexcept { return errorIndex_; }
    void setMaxRepetitions(std::int32_t n) noexcept { errorIndex_ = n; }

    const std::vector<smi::VariableBinding>& getVariableBindings() const noexcept { return vbs_; }
    std::size_t size() const noexcept { return vbs_.size(); }
    const smi::VariableBinding& get(std::size_t i) const { return vbs_.at(i); }
    void add(smi::VariableBinding vb) { vbs_.push_back(std::move(vb)); }
    // A binding of the OID with the NULL value.
    void addOID(smi::OID oid) { vbs_.emplace_back(std::move(oid)); }
    void clear() noexcept { vbs_.clear(); }

    virtual std::unique_ptr<PDU> clone() const { return std::make_unique<PDU>(*this); }
    virtual std::string toString() const;

    // The PDU itself: [type] { request-id, error-status, error-index, variable-bindings }.
    virtual void encodeBER(smi::BerWriter& out) const;
    // Reads one PDU; throws lang::IOException for malformed input or an unknown PDU type.
    static std::unique_ptr<PDU> decodeBER(smi::BerReader& in);

    static std::string_view typeName(int type) noexcept;

  protected:
    void decodeBody(smi::BerReader& in);

  private:
    int type_ = GET;
    std::int32_t requestID_ = 0;
    std::int32_t errorStatus_ = 0;
    std::int32_t errorIndex_ = 0;
    std::vector<smi::VariableBinding> vbs_;
};

}  // namespace platform::snmp
