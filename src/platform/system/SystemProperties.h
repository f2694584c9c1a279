// Process-wide named settings given on the command line as "-Dname=value", before the
// program's own arguments (the configuration directory "configDir", for example). Safe from any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::system {

class SystemProperties {
  public:
    SystemProperties() = delete;

    static std::optional<std::string> getProperty(std::string_view name);
    static std::string getProperty(std::string_view name, std::string_view defaultValue);
    static void setProperty(std::string_view name, std::string_view value);
    static void clearProperty(std::string_view name);

    // Takes the leading "-Dname=value" arguments ("-Dname" alone sets the empty text; a later
    // setting of a name wins) and returns the arguments after them. Throws
    // platform::lang::IllegalArgumentException for "-D" without a name.
    static std::vector<std::string> parseArguments(int argc, const char* const* argv);
};

}  // namespace platform::system
