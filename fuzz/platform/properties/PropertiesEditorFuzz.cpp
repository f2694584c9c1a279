// Any bytes: the reader never fails other than by refusing a malformed escape, and every edit
// leaves the other entries as the reader saw them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"
#include "platform/properties/Properties.h"
#include "platform/properties/PropertiesEditor.h"

using platform::properties::Properties;
using platform::properties::PropertiesEditor;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Every entry of `before` but `key` is in `after` with the same value.
void othersKept(const Properties& before, const Properties& after, const std::string& key) {
    for (const auto& [k, v] : before.entries())
        if (k != key) check(after.get(k) == v);
}

void edit(const std::string& bytes, const Properties& before, const std::string& key,
          const std::string& value) {
    PropertiesEditor editor(bytes);
    editor.set(key, value);
    const Properties set = Properties::parse(editor.bytes());
    check(set.get(key) == value);
    othersKept(before, set, key);
    check(set.size() == before.size() + (before.contains(key) ? 0 : 1));

    check(editor.remove(key));
    const Properties removed = Properties::parse(editor.bytes());
    check(!removed.contains(key));
    othersKept(before, removed, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Properties before;
    try {
        before = Properties::parse(bytes);
    } catch (const platform::lang::IllegalArgumentException&) {
        return 0;
    }
    const std::string value = platform::lang::latin1ToUtf8(bytes.substr(0, 16));
    edit(bytes, before, "proxyPasswordHash", value);
    if (!before.empty()) edit(bytes, before, before.entries().front().first, value);
    return 0;
}
