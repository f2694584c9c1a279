// Writes records to the process's standard error in the plain text layout, from INFO up, for
// entries that run in a console. Nothing attaches it by default.
#pragma once

#include "platform/logging/StreamHandler.h"

namespace platform::logging {

class ConsoleHandler final : public StreamHandler {
  public:
    ConsoleHandler();

  protected:
    bool hasOutput() const override { return open_; }
    void write(std::string_view bytes) override;
    void closeOutput() override { open_ = false; }  // standard error itself stays open

  private:
    bool open_ = true;
};

}  // namespace platform::logging
