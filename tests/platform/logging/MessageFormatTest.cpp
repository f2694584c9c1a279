#include "platform/logging/MessageFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"

namespace platform::logging {
namespace {

struct Case {
    const char* pattern;
    std::vector<LogParam> parameters;
    const char* expected;  // nullptr: the pattern is rejected
};

// Expected texts are those of the platform's message format in the English locale.
TEST(MessageFormatTest, FormatsPatterns) {
    const Case cases[] = {
        {"Count {0}", {1234}, "Count 1,234"},
        {"Count {0}", {-1234567LL}, "Count -1,234,567"},
        {"v {0}", {std::numeric_limits<std::int64_t>::min()}, "v -9,223,372,036,854,775,808"},
        {"v {0}", {std::numeric_limits<std::uint64_t>::max()}, "v 18,446,744,073,709,551,615"},
        {"v {0}", {1234.5678}, "v 1,234.568"},
        {"v {0}", {0.0625}, "v 0.062"},
        {"v {0}", {0.1875}, "v 0.188"},
        {"v {0}", {0.8055}, "v 0.805"},
        {"v {0}", {0.0015}, "v 0.002"},
        {"v {0}", {2.0005}, "v 2.001"},
        {"v {0}", {1.0005}, "v 1"},
        {"v {0}", {999.9995}, "v 1,000"},
        {"v {0}", {0.9995}, "v 1"},
        {"v {0}", {0.1}, "v 0.1"},
        {"v {0}", {1.0}, "v 1"},
        {"v {0}", {-0.0}, "v -0"},
        {"v {0}", {-0.0001}, "v -0"},
        {"v {0}", {2.5e-7}, "v 0"},
        {"v {0}", {std::nan("")}, "v NaN"},
        {"v {0}", {std::numeric_limits<double>::infinity()}, "v \u221E"},
        {"v {0}", {std::make_shared<lang::Integer>(4096)}, "v 4,096"},
        {"v {0}", {std::make_shared<lang::Long>(-5000000000LL)}, "v -5,000,000,000"},
        {"v {0}", {std::make_shared<lang::Double>(1.5)}, "v 1.5"},
        {"v {0}", {std::make_shared<lang::String>("s")}, "v s"},
        {"v {0}", {lang::Ref(std::make_shared<lang::Integer>(-7000))}, "v -7,000"},
        {"v {0}", {lang::Ref()}, "v null"},
        {"v {0}", {true}, "v true"},
        {"v {0}", {nullptr}, "v null"},
        {"it''s {0}", {"a"}, "it's a"},
        {"it's {0}", {"a"}, "its {0}"},
        {"'{0}' {0}", {"a"}, "{0} a"},
        {"'{0'} x", {1}, "{0} x"},
        {"a '' b {0}", {1}, "a ' b 1"},
        {"{1} {0}", {"a"}, "{1} a"},
        {"{0}{1}{0}", {"x", 5}, "x5x"},
        {"{0}}", {"a"}, "a}"},
        {"{0,number}", {1234}, "1,234"},
        {"{0, number}", {12}, "12"},
        {"{0,NUMBER}", {3000}, "3,000"},
        {"{0,number,integer}", {1234.5}, "1,234"},
        {"{0,number,integer}", {1235.5}, "1,236"},
        {"{0,number, integer}", {3.7}, "4"},
        {"x {0,number,integer} y", {7LL}, "x 7 y"},
        {"{0,number}", {nullptr}, "null"},
        {"{0", {"a"}, nullptr},
        {"{ 0}", {"a"}, nullptr},
        {"{0 }", {"a"}, nullptr},
        {"{-1}", {"a"}, nullptr},
        {"{a}", {"a"}, nullptr},
        {"{0,foo}", {1}, nullptr},
        {"{0,number}", {"text"}, nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(MessageFormat::format(c.pattern, c.parameters), c.expected) << c.pattern;
        } else {
            EXPECT_THROW(MessageFormat::format(c.pattern, c.parameters),
                         lang::IllegalArgumentException)
                << c.pattern;
        }
    }
}

TEST(MessageFormatTest, LogMessagesAreFormattedOnlyWhenTheyReferToParameters) {
    const Case cases[] = {
        {"Configuration: {0}", {}, "Configuration: {0}"},
        {"Configuration: {0}", {"/etc/agent"}, "Configuration: /etc/agent"},
        {"Value {4} and {5}", {1, 2, 3, 4, 5, 6}, "Value {4} and {5}"},
        {"Value {3} and {4}", {1, 2, 3, 4, 5}, "Value 4 and 5"},
        {"No element, it's {x}", {1}, "No element, it's {x}"},
        {"Bad {0", {1}, "Bad {0"},
        {"Bad {0,date} type", {1}, "Bad {0,date} type"},
        {"100% {0} %s %n", {"sure"}, "100% sure %s %n"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatLogMessage(c.pattern, c.parameters), c.expected);
}

}  // namespace
}  // namespace platform::logging
