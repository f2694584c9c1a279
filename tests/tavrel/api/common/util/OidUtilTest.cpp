#include <gtest/gtest.h>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/SmiExceptions.h"
#include "tavrel/api/common/util/OidUtil.h"

namespace tavrel::api::common::util {
namespace {

namespace lang = platform::lang;
using platform::snmp::smi::OID;

std::string text(const OidUtil::OIDRef& oid) {
    return oid->toString();
}

TEST(OidUtil, BuildsNewOids) {
    auto base = OidUtil::oid("1.3.6.1.2");
    const std::vector<std::uint32_t> numbers{4294967295u, 0};
    struct Case {
        OidUtil::OIDRef actual;
        const char* expected;
    } cases[] = {
        {OidUtil::oid(std::nullopt), ""},
        {OidUtil::oid(""), ""},
        {OidUtil::oid(".1.3.6"), "1.3.6"},
        {OidUtil::oid("1.3.6"), "1.3.6"},
        {OidUtil::oid(OidUtil::oid("1.3"), {6, 1}), "1.3.6.1"},
        {OidUtil::oid(OidUtil::oid("1.3"), OidUtil::oid("6.1")), "1.3.6.1"},
        {OidUtil::oid(OidUtil::oid("1.3"), ".6.1"), "1.3.6.1"},
        {OidUtil::oid(OidUtil::oid("1.3"), std::span<const std::uint32_t>(numbers)),
         "1.3.4294967295.0"},
        {OidUtil::oid({1, 3, 6}), "1.3.6"},
        {OidUtil::oid(std::span<const std::uint32_t>(numbers)), "4294967295.0"},
        {OidUtil::rightEnd(base, 2), "6.1.2"},
        {OidUtil::rightEnd(base, 5), ""},
        {OidUtil::rightEnd(base, 0), "1.3.6.1.2"},
        {OidUtil::last(base, 2), "1.2"},
        {OidUtil::last(base, 0), ""},
        {OidUtil::last(base, 5), "1.3.6.1.2"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.actual), c.expected);
    EXPECT_TRUE(OidUtil::oid(".1.3.6")->equals(*OidUtil::oid("1.3.6")));
    // Arguments stay as they were.
    auto prefix = OidUtil::oid("1.3");
    OidUtil::oid(prefix, {6});
    EXPECT_EQ(text(prefix), "1.3");
    EXPECT_EQ(text(base), "1.3.6.1.2");
}

TEST(OidUtil, BadInput) {
    try {
        OidUtil::oid("1..3");
        FAIL() << "no failure";
    } catch (const lang::RuntimeException& e) {
        EXPECT_STREQ(e.what(), "OID '1..3' cannot be parsed");
        EXPECT_THROW(std::rethrow_exception(e.getCause()), platform::snmp::smi::ParseException);
    }
    try {
        OidUtil::oid(OidUtil::oid("1"), "4294967296");
        FAIL() << "no failure";
    } catch (const lang::RuntimeException& e) {
        EXPECT_STREQ(e.what(), "OID '4294967296' cannot be parsed");
    }
    // Not a parse error of the format: passes through.
    EXPECT_THROW(OidUtil::oid("1.x.3"), platform::snmp::smi::NumberFormatException);

    auto base = OidUtil::oid("1.3.6");
    EXPECT_THROW(OidUtil::rightEnd(base, 4), lang::IndexOutOfBoundsException);
    EXPECT_THROW(OidUtil::rightEnd(base, -1), lang::IndexOutOfBoundsException);
    EXPECT_THROW(OidUtil::last(base, 4), lang::IndexOutOfBoundsException);
    EXPECT_THROW(OidUtil::last(base, -1), lang::IndexOutOfBoundsException);
    EXPECT_THROW(OidUtil::rightEnd(nullptr, 0), lang::NullPointerException);
    EXPECT_THROW(OidUtil::oid(nullptr, {1}), lang::NullPointerException);
    EXPECT_THROW(OidUtil::oid(base, OidUtil::OIDRef()), lang::NullPointerException);
    EXPECT_THROW(OidUtil::oid(nullptr, "1"), lang::NullPointerException);
}

}  // namespace
}  // namespace tavrel::api::common::util
