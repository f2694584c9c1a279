#include "platform/lang/Collections.h"

#include "platform/lang/Exceptions.h"
#include "platform/lang/JavaHash.h"

namespace platform::lang {

namespace detail {

void HashIndex::reserve(std::size_t count) {
    std::size_t want = 8;
    while (want < count * 2) want *= 2;
    if (want <= slots_.size()) return;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(want, Slot{0, 0});
    used_ = 0;
    for (const Slot& s : old)
        if (s.positionPlusOne != 0) insert(s.hash, s.positionPlusOne - 1);
}

void HashIndex::grow() {
    reserve(slots_.empty() ? 4 : slots_.size());
}

void HashIndex::insert(std::int32_t hash, std::size_t position) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::uint32_t>(hash) * 0x9E3779B1u & mask;
    while (slots_[i].positionPlusOne != 0) i = (i + 1) & mask;
    slots_[i] = Slot{hash, static_cast<std::uint32_t>(position + 1)};
    ++used_;
}

}  // namespace detail

namespace {
void requirePresent(const Ref& ref, const char* what) {
    if (!ref) throw NullPointerException(std::string("absent ") + what);
}
}  // namespace

// ---- Map

Map::Builder::Builder(const Map& start)
    : entries_(start.entries_), index_(start.index_), hashes_(start.hashes_) {}

Map::Builder& Map::Builder::reserve(std::size_t count) {
    entries_.reserve(count);
    hashes_.reserve(count);
    index_.reserve(count);
    return *this;
}

Map::Builder& Map::Builder::put(Ref key, Ref value) {
    requirePresent(key, "map key");
    requirePresent(value, "map value");
    const std::int32_t h = key->hashCode();
    const auto at = [this](std::size_t i) -> const Object& { return *entries_[i].first; };
    const std::size_t found = index_.find(*key, h, at);
    if (found != detail::HashIndex::npos) {
        entries_[found].second = std::move(value);
    } else {
        index_.insert(h, entries_.size());
        hashes_.push_back(h);
        entries_.emplace_back(std::move(key), std::move(value));
    }
    return *this;
}

Map::Builder& Map::Builder::putIfAbsent(Ref key, Ref value) {
    requirePresent(key, "map key");
    requirePresent(value, "map value");
    const std::int32_t h = key->hashCode();
    const auto at = [this](std::size_t i) -> const Object& { return *entries_[i].first; };
    if (index_.find(*key, h, at) == detail::HashIndex::npos) {
        index_.insert(h, entries_.size());
        hashes_.push_back(h);
        entries_.emplace_back(std::move(key), std::move(value));
    }
    return *this;
}

Map::Builder& Map::Builder::putAll(const Map& other) {
    for (const auto& [k, v] : other.entries_) put(k, v);
    return *this;
}

std::shared_ptr<const Map> Map::Builder::build() {
    std::shared_ptr<Map> map(new Map());
    map->entries_ = std::move(entries_);
    map->hashes_ = std::move(hashes_);
    map->index_ = std::move(index_);
    entries_.clear();
    hashes_.clear();
    index_ = {};
    return map;
}

const std::shared_ptr<const Map>& Map::empty() {
    static const std::shared_ptr<const Map> instance = Builder().build();
    return instance;
}

std::shared_ptr<const Map> Map::of(std::initializer_list<Entry> entries) {
    Builder b;
    b.reserve(entries.size());
    for (const auto& [k, v] : entries) b.put(k, v);
    return b.build();
}

Ref Map::get(const Object& key) const {
    const auto at = [this](std::size_t i) -> const Object& { return *entries_[i].first; };
    const std::size_t found = index_.find(key, key.hashCode(), at);
    return found == detail::HashIndex::npos ? nullptr : entries_[found].second;
}

bool Map::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    if (!o) return false;
    if (o == this) return true;
    if (o->size() != size()) return false;
    for (const auto& [k, v] : entries_) {
        if (!lang::equals(v, o->get(*k))) return false;
    }
    return true;
}

std::int32_t Map::hashCode() const {
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        sum = addHashes(sum, hashes_[i] ^ entries_[i].second->hashCode());
    return sum;
}

std::string Map::toString() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : entries_) {
        if (!first) out += ", ";
        first = false;
        out += k.get() == this ? "(this Map)" : k->toString();
        out += '=';
        out += v.get() == this ? "(this Map)" : v->toString();
    }
    return out + "}";
}

// ---- Set

Set::Builder& Set::Builder::reserve(std::size_t count) {
    elements_.reserve(count);
    hashes_.reserve(count);
    index_.reserve(count);
    return *this;
}

Set::Builder& Set::Builder::add(Ref element) {
    requirePresent(element, "set element");
    const std::int32_t h = element->hashCode();
    const auto at = [this](std::size_t i) -> const Object& { return *elements_[i]; };
    if (index_.find(*element, h, at) == detail::HashIndex::npos) {
        index_.insert(h, elements_.size());
        hashes_.push_back(h);
        elements_.push_back(std::move(element));
    }
    return *this;
}

std::shared_ptr<const Set> Set::Builder::build() {
    std::shared_ptr<Set> set(new Set());
    set->elements_ = std::move(elements_);
    set->hashes_ = std::move(hashes_);
    set->index_ = std::move(index_);
    elements_.clear();
    hashes_.clear();
    index_ = {};
    return set;
}

const std::shared_ptr<const Set>& Set::empty() {
    static const std::shared_ptr<const Set> instance = Builder().build();
    return instance;
}

std::shared_ptr<const Set> Set::of(std::initializer_list<Ref> elements) {
    Builder b;
    b.reserve(elements.size());
    for (const auto& e : elements) b.add(e);
    return b.build();
}

bool Set::contains(const Object& element) const {
    const auto at = [this](std::size_t i) -> const Object& { return *elements_[i]; };
    return index_.find(element, element.hashCode(), at) != detail::HashIndex::npos;
}

bool Set::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    if (!o) return false;
    if (o == this) return true;
    if (o->size() != size()) return false;
    for (const auto& e : elements_)
        if (!o->contains(*e)) return false;
    return true;
}

std::int32_t Set::hashCode() const {
    std::int32_t sum = 0;
    for (std::int32_t h : hashes_) sum = addHashes(sum, h);
    return sum;
}

namespace {
std::string listText(const std::vector<Ref>& elements) {
    std::string out = "[";
    bool first = true;
    for (const auto& e : elements) {
        if (!first) out += ", ";
        first = false;
        out += lang::toString(e);
    }
    return out + "]";
}
}  // namespace

std::string Set::toString() const {
    return listText(elements_);
}

// ---- List

List::List(std::vector<Ref> elements) : elements_(std::move(elements)) {
    for (const auto& e : elements_) requirePresent(e, "list element");
}

const std::shared_ptr<const List>& List::empty() {
    static const std::shared_ptr<const List> instance =
        std::make_shared<const List>(std::vector<Ref>{});
    return instance;
}

std::shared_ptr<const List> List::of(std::vector<Ref> elements) {
    return std::make_shared<const List>(std::move(elements));
}

bool List::equals(const Object& other) const {
    auto* o = sameClass(*this, other);
    if (!o) return false;
    if (o->size() != size()) return false;
    for (std::size_t i = 0; i < elements_.size(); ++i)
        if (!lang::equals(elements_[i], o->elements_[i])) return false;
    return true;
}

std::int32_t List::hashCode() const {
    HashBuilder h;
    for (const auto& e : elements_) h.add(hashOf(e));
    return h.get();
}

std::string List::toString() const {
    return listText(elements_);
}

}  // namespace platform::lang
