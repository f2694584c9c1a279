#include "platform/system/SystemProperties.h"

#include <map>
#include <mutex>

#include "platform/lang/Exceptions.h"

namespace platform::system {

namespace {

struct Registry {
    std::mutex mutex;  // taken alone
    std::map<std::string, std::string, std::less<>> values;
};

// Never destroyed: threads may read settings while the process exits.
Registry& registry() {
    static auto* instance = new Registry();
    return *instance;
}

}  // namespace

std::optional<std::string> SystemProperties::getProperty(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.values.find(name);
    if (found == r.values.end()) return std::nullopt;
    return found->second;
}

std::string SystemProperties::getProperty(std::string_view name, std::string_view defaultValue) {
    return getProperty(name).value_or(std::string(defaultValue));
}

void SystemProperties::setProperty(std::string_view name, std::string_view value) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.values.insert_or_assign(std::string(name), std::string(value));
}

void SystemProperties::clearProperty(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto found = r.values.find(name); found != r.values.end()) r.values.erase(found);
}

std::vector<std::string> SystemProperties::parseArguments(int argc, const char* const* argv) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (!argument.starts_with("-D")) break;
        const std::string_view setting = argument.substr(2);
        const std::size_t equals = setting.find('=');
        const std::string_view name = setting.substr(0, equals);
        if (name.empty())
            throw lang::IllegalArgumentException("A property needs a name: " +
                                                 std::string(argument));
        setProperty(name, equals == std::string_view::npos ? std::string_view()
                                                           : setting.substr(equals + 1));
    }
    std::vector<std::string> rest;
    for (; i < argc; ++i) rest.emplace_back(argv[i]);
    return rest;
}

}  // namespace platform::system
