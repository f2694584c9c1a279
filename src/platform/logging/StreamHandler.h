// A handler that writes formatted records to an output: the formatter's head before the first
// record, its tail when the output is closed. Subclasses provide the output.
#pragma once

#include <mutex>
#include <string_view>

#include "platform/logging/Handler.h"

namespace platform::logging {

class StreamHandler : public Handler {
  public:
    void publish(const LogRecord& record) override;
    void flush() override;
    void close() override;

  protected:
    StreamHandler(Level level, std::shared_ptr<const Formatter> formatter);

    // The output, used with mutex_ held. write and flushOutput throw on failure.
    virtual bool hasOutput() const = 0;
    virtual void write(std::string_view bytes) = 0;
    virtual void flushOutput() {}
    virtual void closeOutput() = 0;

    // With mutex_ held: formats and writes one admitted record (head first when due).
    void publishLocked(const LogRecord& record);
    void flushLocked();
    // Writes the head if nothing was written yet, then the tail, and closes the output.
    void closeLocked();
    // A new output begins: its head is due again.
    void outputOpened() { headWritten_ = false; }

    std::mutex mutex_;  // serialises writes, rotations and closing; taken before Handler's lock

  private:
    bool headWritten_ = false;
};

}  // namespace platform::logging
