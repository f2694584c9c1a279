#include "platform/logging/StackTrace.h"

#include <algorithm>

#include "platform/lang/Exceptions.h"
#include "platform/logging/Formatter.h"

namespace platform::logging {

namespace {

std::exception_ptr causeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const platform::lang::Throwable& t) {
        return t.getCause();
    } catch (const std::nested_exception& n) {
        return n.nested_ptr();
    } catch (...) {
    }
    return nullptr;
}

}  // namespace

std::vector<std::exception_ptr> failureChain(const std::exception_ptr& failure) {
    std::vector<std::exception_ptr> chain;
    for (auto current = failure; current; current = causeOf(current)) {
        if (std::find(chain.begin(), chain.end(), current) != chain.end()) break;
        chain.push_back(current);
    }
    return chain;
}

std::string stackTraceText(const std::exception_ptr& failure) {
    std::string text;
    bool first = true;
    for (const auto& current : failureChain(failure)) {
        if (!first) text += "Caused by: ";
        first = false;
        text += platform::lang::describe(current);
        text += LINE_SEPARATOR;
    }
    return text;
}

}  // namespace platform::logging
