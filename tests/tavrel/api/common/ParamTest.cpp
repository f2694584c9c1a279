#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/ResponseStatus.h"
#include "tavrel/api/common/SnmpVersion.h"

namespace tavrel::api::common {
namespace {

namespace lang = platform::lang;

// Two kinds that differ only in class, and one with its own value type.
class KindA final : public Param {
  public:
    explicit KindA(lang::Ref key) : Param(std::move(key)) {}
    std::string_view javaClassName() const noexcept override { return "test.KindA"; }
    std::string toString() const override { return "KindA"; }
};
class KindB final : public Param {
  public:
    explicit KindB(lang::Ref key) : Param(std::move(key)) {}
    std::string_view javaClassName() const noexcept override { return "test.KindB"; }
    std::string toString() const override { return "KindB"; }
};
class OwnValue final : public ParamValue {
  public:
    using ParamValue::ParamValue;
};
class KindWithOwnValue final : public Param {
  public:
    explicit KindWithOwnValue(lang::Ref key) : Param(std::move(key)) {}
    std::string_view javaClassName() const noexcept override { return "test.KindC"; }
    std::string toString() const override { return "KindC"; }

  protected:
    ParamValue::Ptr getParamValue(lang::Ref result, ResponseStatus::Ptr status) const override {
        return std::make_shared<const OwnValue>(std::move(result), std::move(status));
    }
};

TEST(Param, EqualityIsExactKindAndDeepKey) {
    auto bytes = [](std::vector<std::uint8_t> b) { return lang::ByteArray::of(std::move(b)); };
    const KindA textKey(lang::String::of("1.3.6"));
    const KindA arrayKey(bytes({1, 2, 3}));
    struct Case {
        const char* what;
        const Param& a;
        std::shared_ptr<const Param> b;
        bool equal;
    } cases[] = {
        {"equal text keys", textKey, std::make_shared<KindA>(lang::String::of("1.3.6")), true},
        {"other text", textKey, std::make_shared<KindA>(lang::String::of("1.3.7")), false},
        {"other kind", textKey, std::make_shared<KindB>(lang::String::of("1.3.6")), false},
        {"byte keys by content", arrayKey, std::make_shared<KindA>(bytes({1, 2, 3})), true},
        {"other bytes", arrayKey, std::make_shared<KindA>(bytes({1, 2})), false},
        {"absent key", textKey, std::make_shared<KindA>(nullptr), false},
        {"config param vs other kind", *ConfigParam::HOSTNAME(),
         std::make_shared<KindA>(lang::String::of("HOSTNAME")), false},
        {"config param from a stream", *ConfigParam::HOSTNAME(),
         std::make_shared<ConfigParam>("HOSTNAME"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.equals(*c.b), c.equal) << c.what;
        EXPECT_EQ(c.b->equals(c.a), c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(c.a.hashCode(), c.b->hashCode()) << c.what;
        }
    }
    EXPECT_TRUE(KindA(nullptr).equals(KindA(nullptr)));
}

TEST(Param, HashMatchesJava) {
    // Values printed by the JDK for the same keys.
    EXPECT_EQ(ConfigParam::SNMP_TIMEOUT()->hashCode(), 348867423);
    EXPECT_EQ(ConfigParam("IGNORE_NONRESPONDING").hashCode(), -1962744308);
    EXPECT_EQ(KindA(lang::ByteArray::of({1, 0xFF, 0x7F, 0x80})).hashCode(), 956191);
    EXPECT_EQ(KindA(nullptr).hashCode(), 31);
}

TEST(Param, ValuesGoThroughTheKindsFactory) {
    const KindWithOwnValue param(lang::String::of("x"));
    auto abc = lang::String::of("abc");
    struct Case {
        ParamValue::Ptr value;
        lang::Ref expectedValue;
        ResponseStatus::Ptr status;
    } cases[] = {
        {param.getValidValue(abc), abc, ResponseStatus::OK()},
        {param.getErrorValue(), nullptr, ResponseStatus::ERROR()},
        {param.getUnsupportedValue(), nullptr, ResponseStatus::NOT_SUPPORTED()},
        {param.get(*lang::Map::empty()), nullptr, ResponseStatus::ERROR()},
    };
    for (const auto& c : cases) {
        EXPECT_NE(dynamic_cast<const OwnValue*>(c.value.get()), nullptr);
        EXPECT_EQ(c.value->getValue(), c.expectedValue);
        EXPECT_EQ(c.value->getStatus(), c.status);
    }
    auto plain = KindA(nullptr).getErrorValue();
    EXPECT_EQ(typeid(*plain), typeid(ParamValue));
}

TEST(Param, GetFindsEntriesOfEqualParameters) {
    auto stored = ConfigParam::SNMP_TIMEOUT()->getValidValue(lang::Long::of(3000));
    auto config = lang::Map::of({{ConfigParam::SNMP_TIMEOUT(), stored}});
    // As read from a stream: a fresh object under the same name.
    EXPECT_EQ(ConfigParam("SNMP_TIMEOUT").get(*config), stored);
    auto fresh = lang::Map::of({{std::make_shared<ConfigParam>("SNMP_TIMEOUT"), stored}});
    EXPECT_EQ(ConfigParam::SNMP_TIMEOUT()->get(*fresh), stored);

    // Missing entry: an error value, whose typed read yields the default.
    auto missing = ConfigParam::SNMP_TIMEOUT()->get(*lang::Map::empty());
    EXPECT_EQ(missing->getValue(), nullptr);
    EXPECT_EQ(missing->getStatus(), ResponseStatus::ERROR());
    EXPECT_EQ(missing->getLong(1500), 1500);

    auto notAValue = lang::Map::of({{ConfigParam::HOSTNAME(), lang::String::of("x")}});
    EXPECT_THROW(ConfigParam::HOSTNAME()->get(*notAValue), lang::ClassCastException);
}

TEST(ParamValue, TypedReads) {
    auto of = [](lang::Ref v) { return ParamValue(std::move(v), ResponseStatus::OK()); };
    EXPECT_EQ(of(lang::Long::of(-5)).getLong(7), -5);
    EXPECT_EQ(of(lang::Integer::of(3)).getInt(7), 3);
    EXPECT_EQ(of(lang::Boolean::of(true)).getBoolean(false), true);
    EXPECT_EQ(of(lang::String::of("public")).getString("x"), "public");
    EXPECT_EQ(of(nullptr).getString("dflt"), "dflt");
    EXPECT_EQ(of(nullptr).getInt(1), 1);
    EXPECT_EQ(of(nullptr).getBoolean(true), true);
    EXPECT_EQ(of(SnmpVersion::SNMP_V3()).getValueAs<SnmpVersion>(), SnmpVersion::SNMP_V3());
    EXPECT_EQ(of(nullptr).getValueAs<SnmpVersion>(SnmpVersion::SNMP_V1()), SnmpVersion::SNMP_V1());
    auto dflt = lang::String::of("d");
    EXPECT_EQ(of(nullptr).getValue(dflt), dflt);

    // A value of another class than the setting's is a clear failure, never a reinterpretation.
    try {
        of(lang::Integer::of(3)).getLong(0);
        FAIL() << "no failure";
    } catch (const lang::ClassCastException& e) {
        EXPECT_STREQ(e.what(), "class java.lang.Integer cannot be cast to class java.lang.Long");
    }
    EXPECT_THROW(of(lang::String::of("1")).getInt(0), lang::ClassCastException);
    EXPECT_THROW(of(lang::Long::of(1)).getBoolean(false), lang::ClassCastException);
    EXPECT_THROW(of(lang::Long::of(1)).getString(""), lang::ClassCastException);
    EXPECT_THROW(of(lang::Long::of(1)).getValueAs<SnmpVersion>(), lang::ClassCastException);
}

TEST(ParamValue, EqualityComparesArraysByIdentity) {
    auto bytes = lang::ByteArray::of("abc");
    auto text = lang::String::of("abc");
    const ParamValue base(bytes, ResponseStatus::OK());
    struct Case {
        const char* what;
        ParamValue other;
        bool equal;
    } cases[] = {
        {"same array", ParamValue(bytes, ResponseStatus::OK()), true},
        {"equal content, other array", ParamValue(lang::ByteArray::of("abc"), ResponseStatus::OK()),
         false},
        {"other status", ParamValue(bytes, ResponseStatus::ERROR()), false},
        {"absent value", ParamValue(nullptr, ResponseStatus::OK()), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base.equals(c.other), c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(base.hashCode(), c.other.hashCode()) << c.what;
        }
    }
    EXPECT_TRUE(ParamValue(text, nullptr).equals(ParamValue(lang::String::of("abc"), nullptr)));
    EXPECT_TRUE(ParamValue(nullptr, nullptr).equals(ParamValue(nullptr, nullptr)));
    EXPECT_FALSE(ParamValue(text, nullptr).equals(OwnValue(text, nullptr)));
}

TEST(ParamValue, HashMatchesJava) {
    // Statuses hash by identity, so the JDK values are taken without a status.
    EXPECT_EQ(ParamValue(lang::Long::of(1500), nullptr).hashCode(), 47461);
    EXPECT_EQ(ParamValue(lang::String::of("abc"), nullptr).hashCode(), 2987935);
    EXPECT_EQ(ParamValue(lang::Long::of(-5000000000LL), nullptr).hashCode(), 381178243);
    auto status = ResponseStatus::OK();
    EXPECT_EQ(ParamValue(nullptr, status).hashCode(), 31 * 31 + status->hashCode());
}

TEST(ParamValue, TextForm) {
    struct Case {
        ParamValue value;
        const char* text;
    } cases[] = {
        {ParamValue(lang::ByteArray::of("abc"), ResponseStatus::OK()),
         "ParamValue{value=abc, responseStatus=OK}"},
        {ParamValue(lang::Long::of(15000), ResponseStatus::OK()),
         "ParamValue{value=15000, responseStatus=OK}"},
        {ParamValue(nullptr, ResponseStatus::ERROR()),
         "ParamValue{value=null, responseStatus=ERROR}"},
        {ParamValue(SnmpVersion::SNMP_V2C(), nullptr),
         "ParamValue{value=SNMP_V2C, responseStatus=null}"},
        // Bytes that are no UTF-8 are shown with replacement characters.
        {ParamValue(lang::ByteArray::of({'a', 0xFF}), ResponseStatus::OK()),
         "ParamValue{value=a\xEF\xBF\xBD, responseStatus=OK}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.toString(), c.text);
}

TEST(ParamValue, PlainValueIsWrittenAsItself) {
    auto value = std::make_shared<const ParamValue>(nullptr, ResponseStatus::OK());
    EXPECT_EQ(value->writeReplace(value), value);
}

TEST(ConfigParam, ConstantsInDeclarationOrder) {
    const char* names[] = {"SNMP_VERSION",        "IP_ADDRESS",          "HOSTNAME",
                           "TIPSI_TIMEOUT",       "SNMP_TIMEOUT",        "SNMP_RETRIES",
                           "SNMP_COMMUNITY",      "SNMP_CONTEXT",        "SNMP_CONTEXT_ENGINE_ID",
                           "SNMP_SECURITY_NAME",  "SNMP_SECURITY_LEVEL", "SNMP_AUTH_ALGORITHM",
                           "SNMP_PRIV_ALGORITHM", "SNMP_AUTH_PASSWORD",  "SNMP_PRIV_PASSWORD",
                           "SNMP_ERROR",          "IGNORE_NONRESPONDING"};
    const auto& all = ConfigParam::values();
    ASSERT_EQ(all.size(), std::size(names));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->getName()->value(), names[i]);
        EXPECT_EQ(all[i]->toString(), std::string("ConfigParam.") + names[i]);
    }
    EXPECT_EQ(ConfigParam::SNMP_VERSION(), all[0]);
    EXPECT_EQ(ConfigParam::IGNORE_NONRESPONDING(), all[16]);
    EXPECT_EQ(ConfigParam::SNMP_ERROR()->getName()->value(), "SNMP_ERROR");
    EXPECT_EQ(ConfigParam(std::shared_ptr<const lang::String>()).toString(), "ConfigParam.null");
}

TEST(ConfigParam, ConstantsAreMadeOnceAcrossThreads) {
    std::vector<const ConfigParam*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = ConfigParam::SNMP_PRIV_PASSWORD().get(); });
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, ConfigParam::SNMP_PRIV_PASSWORD().get());
}

TEST(Enumerations, NamesOrderAndLookup) {
    std::vector<std::string> statuses, versions;
    for (const auto& s : ResponseStatus::values()) statuses.push_back(s->toString());
    for (const auto& v : SnmpVersion::values()) versions.push_back(v->toString());
    EXPECT_EQ(statuses, (std::vector<std::string>{"OK", "NOT_SUPPORTED", "ERROR"}));
    EXPECT_EQ(versions,
              (std::vector<std::string>{"SNMP_V1", "SNMP_V2C", "SNMP_V2C_SINGLE_PDU", "SNMP_V3"}));
    EXPECT_EQ(ResponseStatus::valueOf("ERROR"), ResponseStatus::ERROR());
    EXPECT_EQ(SnmpVersion::valueOf("SNMP_V2C_SINGLE_PDU"), SnmpVersion::SNMP_V2C_SINGLE_PDU());
    EXPECT_EQ(SnmpVersion::valueOf("SNMP_V4"), nullptr);
    EXPECT_EQ(ResponseStatus::valueOf("ok"), nullptr);
    EXPECT_EQ(SnmpVersion::SNMP_V3()->ordinal(), 3);
}

TEST(SnmpVersion, ProposeVersion) {
    using V = std::vector<SnmpVersion::Ptr>;
    EXPECT_EQ(
        SnmpVersion::proposeVersion(nullptr),
        (V{SnmpVersion::SNMP_V2C(), SnmpVersion::SNMP_V2C_SINGLE_PDU(), SnmpVersion::SNMP_V1()}));
    for (const auto& v : SnmpVersion::values()) EXPECT_EQ(SnmpVersion::proposeVersion(v), V{v});
}

}  // namespace
}  // namespace tavrel::api::common
