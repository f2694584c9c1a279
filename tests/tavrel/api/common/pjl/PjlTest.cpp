#include <gtest/gtest.h>

#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/pjl/PjlParam.h"

namespace tavrel::api::common::pjl {
namespace {

TEST(PjlParam, TextEqualityAndHash) {
    PjlParam p("@PJL INFO STATUS");
    EXPECT_EQ(p.toString(), "PjlParam.@PJL INFO STATUS");
    EXPECT_EQ(p.hashCode(), 875716085);  // as the JDK computes it
    EXPECT_TRUE(p.equals(PjlParam("@PJL INFO STATUS")));
    EXPECT_FALSE(PjlParam("HOSTNAME").equals(*ConfigParam::HOSTNAME()));
    EXPECT_EQ(PjlParam(std::shared_ptr<const platform::lang::String>()).toString(),
              "PjlParam.null");
}

}  // namespace
}  // namespace tavrel::api::common::pjl
