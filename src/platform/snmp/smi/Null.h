// NULL (syntax 5) and the SNMPv2 exception values noSuchObject (128), noSuchInstance (129) and
// endOfMibView (130), which share one class and differ by syntax.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class Null final : public Variable {
  public:
    static constexpr std::uint8_t NULL_SYNTAX = 5;
    static constexpr std::uint8_t NO_SUCH_OBJECT = 128;
    static constexpr std::uint8_t NO_SUCH_INSTANCE = 129;
    static constexpr std::uint8_t END_OF_MIB_VIEW = 130;

    Null() noexcept = default;
    // Throws IllegalArgumentException for a syntax other than the four above.
    explicit Null(std::int32_t syntax);

    // Shared instances.
    static const std::shared_ptr<const Null>& instance();
    static const std::shared_ptr<const Null>& noSuchObject();
    static const std::shared_ptr<const Null>& noSuchInstance();
    static const std::shared_ptr<const Null>& endOfMibView();

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.Null"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override { return syntax_; }
    std::string toString() const override;

    std::uint8_t syntax() const noexcept override { return syntax_; }
    std::string_view syntaxName() const noexcept override;
    void encodeBER(BerWriter& out) const override;
    using Variable::encodeBER;

  private:
    std::uint8_t syntax_ = NULL_SYNTAX;
};

}  // namespace platform::snmp::smi
