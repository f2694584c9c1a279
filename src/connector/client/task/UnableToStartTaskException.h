// A task that could not be started: an unknown type, or a description of the wrong kind. The
// server link logs it and answers nothing; it never crosses the link.
#pragma once

#include <exception>
#include <string>

#include "platform/lang/Exceptions.h"

namespace connector::client::task {

class UnableToStartTaskException final
    : public platform::lang::Failure<
          "com.corvanta.connector.client.task.UnableToStartTaskException",
          platform::lang::Exception> {
  public:
    using Failure::Failure;
    // The message-cause-flags form of the failure family; the flags have no meaning here.
    UnableToStartTaskException(std::string message, std::exception_ptr cause,
                               bool enableSuppression, bool writableStackTrace)
        : Failure(std::move(message), std::move(cause)) {
        (void)enableSuppression;
        (void)writableStackTrace;
    }
};

}  // namespace connector::client::task
