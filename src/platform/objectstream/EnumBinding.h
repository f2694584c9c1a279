// An enumeration in object streams: its constants travel by name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Enum.h"
#include "platform/objectstream/ClassBinding.h"

namespace platform::objectstream {

// An enumeration: flags SC_SERIALIZABLE | SC_ENUM, serial version 0, super class
// java.lang.Enum; constants by name.
class EnumBinding final : public ClassBinding {
  public:
    EnumBinding(std::string name, std::vector<std::shared_ptr<const lang::EnumConstant>> constants);

    void write(ObjectWriter& out, const lang::Ref& object) const override;
    lang::Ref constantNamed(std::string_view name) const override;

  private:
    std::vector<std::shared_ptr<const lang::EnumConstant>> constants_;
};

}  // namespace platform::objectstream
