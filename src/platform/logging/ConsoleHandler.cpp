#include "platform/logging/ConsoleHandler.h"

#include <unistd.h>

#include <cerrno>

#include "platform/lang/Exceptions.h"
#include "platform/logging/SimpleFormatter.h"

namespace platform::logging {

ConsoleHandler::ConsoleHandler()
    : StreamHandler(Level::INFO, std::make_shared<const SimpleFormatter>()) {}

void ConsoleHandler::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw platform::lang::IOException("Cannot write to standard error");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace platform::logging
