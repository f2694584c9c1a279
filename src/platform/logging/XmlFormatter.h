// The XML record layout: a head naming the file's encoding, one <record> element per record,
// and the "</log>" tail when the file is closed. Lines end with "\n" on every host.
#pragma once

#include <memory>

#include "platform/logging/Formatter.h"

namespace platform::logging {

class XmlFormatter final : public Formatter {
  public:
    explicit XmlFormatter(std::shared_ptr<const TimeZone> zone = TimeZone::systemDefault());
    std::string format(const LogRecord& record) const override;
    std::string getHead() const override;
    std::string getTail() const override;

  private:
    std::shared_ptr<const TimeZone> zone_;
};

}  // namespace platform::logging
