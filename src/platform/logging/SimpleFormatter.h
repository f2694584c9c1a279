// The plain text layout: a line with date, time and source, then a line with the level and
// the message (and the attached failure's text, if any), e.g.
//   Dec 20, 2026 1:05:07 AM com.corvanta.connector.client.AgentService run
//   INFO: Corvanta Connector Agent started.
#pragma once

#include <memory>

#include "platform/logging/Formatter.h"

namespace platform::logging {

class SimpleFormatter final : public Formatter {
  public:
    explicit SimpleFormatter(std::shared_ptr<const TimeZone> zone = TimeZone::systemDefault());
    std::string format(const LogRecord& record) const override;

  private:
    std::shared_ptr<const TimeZone> zone_;
};

}  // namespace platform::logging
