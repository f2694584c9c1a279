#include "platform/system/SystemProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lang/Exceptions.h"

namespace platform::system {
namespace {

std::vector<std::string> parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "program");
    return SystemProperties::parseArguments(static_cast<int>(arguments.size()), arguments.data());
}

TEST(SystemPropertiesTest, LeadingSettingsBecomePropertiesAndTheRestIsReturned) {
    SystemProperties::clearProperty("configDir");
    SystemProperties::clearProperty("flag");
    EXPECT_EQ(parse({"-DconfigDir=first", "-Dflag", "-DconfigDir=a=b c", "start", "-Dlate=1"}),
              (std::vector<std::string>{"start", "-Dlate=1"}));
    EXPECT_EQ(SystemProperties::getProperty("configDir"), "a=b c");
    EXPECT_EQ(SystemProperties::getProperty("flag"), "");
    EXPECT_EQ(SystemProperties::getProperty("late"), std::nullopt);
    EXPECT_EQ(SystemProperties::getProperty("late", "."), ".");
    EXPECT_EQ(parse({}), std::vector<std::string>{});

    SystemProperties::clearProperty("configDir");
    EXPECT_EQ(SystemProperties::getProperty("configDir", "."), ".");
    SystemProperties::setProperty("configDir", "config");
    EXPECT_EQ(SystemProperties::getProperty("configDir", "."), "config");
    SystemProperties::clearProperty("configDir");
}

TEST(SystemPropertiesTest, SettingWithoutANameIsRefused) {
    EXPECT_THROW(parse({"-D"}), lang::IllegalArgumentException);
    EXPECT_THROW(parse({"-D=value"}), lang::IllegalArgumentException);
}

}  // namespace
}  // namespace platform::system
