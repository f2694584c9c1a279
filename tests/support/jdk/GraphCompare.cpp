#include "support/jdk/GraphCompare.h"

#include <map>
#include <mutex>
#include <typeinfo>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"

namespace support::jdk {

namespace lang = platform::lang;

namespace {

std::map<std::type_index, FieldLister>& listers() {
    static std::map<std::type_index, FieldLister> all;
    return all;
}

std::string diff(const lang::Ref& e, const lang::Ref& a, const std::string& path);

// The element of `candidates` equal by meaning to `probe`, or nullptr.
template <class Range>
lang::Ref findMatch(const Range& candidates, const lang::Ref& probe);

std::string diff(const lang::Ref& e, const lang::Ref& a, const std::string& path) {
    if (!e || !a) {
        if (e == a) return {};
        return path + ": expected " + lang::toString(e) + ", got " + lang::toString(a);
    }
    const lang::Object& eo = *e;
    const lang::Object& ao = *a;
    if (typeid(eo) != typeid(ao))
        return path + ": expected " + std::string(e->javaClassName()) + ", got " +
               std::string(a->javaClassName());
    if (auto* x = dynamic_cast<const lang::ByteArray*>(e.get()))
        return x->contentEquals(static_cast<const lang::ByteArray&>(*a)) ? ""
                                                                         : path + ": bytes differ";
    if (auto* x = dynamic_cast<const lang::IntArray*>(e.get()))
        return x->contentEquals(static_cast<const lang::IntArray&>(*a)) ? ""
                                                                        : path + ": ints differ";
    if (auto* x = dynamic_cast<const lang::List*>(e.get())) {
        auto& y = static_cast<const lang::List&>(*a);
        if (x->size() != y.size()) return path + ": list sizes differ";
        for (std::size_t i = 0; i < x->size(); ++i) {
            auto d = diff(x->elements()[i], y.elements()[i], path + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return {};
    }
    if (auto* x = dynamic_cast<const lang::Set*>(e.get())) {
        auto& y = static_cast<const lang::Set&>(*a);
        if (x->size() != y.size()) return path + ": set sizes differ";
        for (const auto& element : *x)
            if (!findMatch(y, element))
                return path + ": element " + element->toString() + " missing";
        return {};
    }
    if (auto* x = dynamic_cast<const lang::Map*>(e.get())) {
        auto& y = static_cast<const lang::Map&>(*a);
        if (x->size() != y.size()) return path + ": map sizes differ";
        for (const auto& [key, value] : *x) {
            const lang::Map::Entry* match = nullptr;
            for (const auto& entry : y)
                if (!match && diff(key, entry.first, "").empty()) match = &entry;
            if (!match) return path + ": key " + key->toString() + " missing";
            auto d = diff(value, match->second, path + "{" + key->toString() + "}");
            if (!d.empty()) return d;
        }
        return {};
    }
    const auto it = listers().find(std::type_index(typeid(eo)));
    if (it != listers().end()) {
        std::vector<lang::Ref> fe, fa;
        it->second(*e, fe);
        it->second(*a, fa);
        for (std::size_t i = 0; i < fe.size(); ++i) {
            auto d = diff(fe[i], fa[i],
                          path + "." + std::string(e->javaClassName()) + "#" + std::to_string(i));
            if (!d.empty()) return d;
        }
        return {};
    }
    return e->equals(*a) ? "" : path + ": expected " + e->toString() + ", got " + a->toString();
}

template <class Range>
lang::Ref findMatch(const Range& candidates, const lang::Ref& probe) {
    for (const auto& c : candidates)
        if (diff(probe, c, "").empty()) return c;
    return nullptr;
}

}  // namespace

std::string graphDifferences(const lang::Ref& expected, const lang::Ref& actual) {
    return diff(expected, actual, "$");
}

void registerFields(std::type_index type, FieldLister lister) {
    listers()[type] = std::move(lister);
}

}  // namespace support::jdk
