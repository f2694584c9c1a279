// Immutable ordered collections keyed by Java equality (equals and hashCode of the elements,
// never pointer identity). Iteration follows insertion order. Absent elements, keys and values
// are refused. On the Java side they are a HashMap, a HashSet and a LinkedList.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/lang/Object.h"

namespace platform::lang {

namespace detail {
// Open-addressing index from hash to position in an entry vector.
class HashIndex {
  public:
    void reserve(std::size_t count);
    // Position of the element equal to `probe`, or npos. `at(i)` yields the element at i.
    template <class At>
    std::size_t find(const Object& probe, std::int32_t hash, At&& at) const;
    void insert(std::int32_t hash, std::size_t position);
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    void grow();
    struct Slot {
        std::int32_t hash;
        std::uint32_t positionPlusOne;  // 0: empty
    };
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

template <class At>
std::size_t HashIndex::find(const Object& probe, std::int32_t hash, At&& at) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::uint32_t>(hash) * 0x9E3779B1u & mask;;
         i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.positionPlusOne == 0) return npos;
        if (slot.hash == hash) {
            const std::size_t position = slot.positionPlusOne - 1;
            const Object& candidate = at(position);
            if (&candidate == &probe || candidate.equals(probe)) return position;
        }
    }
}
}  // namespace detail

class Map final : public Object {
  public:
    using Entry = std::pair<Ref, Ref>;

    class Builder {
      public:
        Builder() = default;
        explicit Builder(const Map& start);
        Builder& reserve(std::size_t count);
        // Sets the value of an equal key (the first key object stays), or appends the entry.
        Builder& put(Ref key, Ref value);
        // Adds the entry only when no equal key is present.
        Builder& putIfAbsent(Ref key, Ref value);
        Builder& putAll(const Map& other);
        std::size_t size() const { return entries_.size(); }
        std::shared_ptr<const Map> build();

      private:
        std::vector<Entry> entries_;
        detail::HashIndex index_;
        std::vector<std::int32_t> hashes_;
    };

    static const std::shared_ptr<const Map>& empty();
    static std::shared_ptr<const Map> of(std::initializer_list<Entry> entries);

    std::size_t size() const noexcept { return entries_.size(); }
    bool isEmpty() const noexcept { return entries_.empty(); }
    // The value stored under a key equal to `key`, or nullptr.
    Ref get(const Object& key) const;
    Ref get(const Ref& key) const { return key ? get(*key) : nullptr; }
    bool containsKey(const Object& key) const { return get(key) != nullptr; }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    std::string_view javaClassName() const noexcept override { return "java.util.HashMap"; }
    // Map.equals: same size and every key maps to an equal value.
    bool equals(const Object& other) const override;
    // Sum of key hash XOR value hash.
    std::int32_t hashCode() const override;
    // "{k=v, k2=v2}"
    std::string toString() const override;

  private:
    Map() = default;
    std::vector<Entry> entries_;
    std::vector<std::int32_t> hashes_;
    detail::HashIndex index_;
};

class Set final : public Object {
  public:
    class Builder {
      public:
        Builder& reserve(std::size_t count);
        // Adds the element unless an equal one is present (the first stays).
        Builder& add(Ref element);
        std::size_t size() const { return elements_.size(); }
        std::shared_ptr<const Set> build();

      private:
        std::vector<Ref> elements_;
        std::vector<std::int32_t> hashes_;
        detail::HashIndex index_;
    };

    static const std::shared_ptr<const Set>& empty();
    static std::shared_ptr<const Set> of(std::initializer_list<Ref> elements);

    std::size_t size() const noexcept { return elements_.size(); }
    bool isEmpty() const noexcept { return elements_.empty(); }
    bool contains(const Object& element) const;
    const std::vector<Ref>& elements() const noexcept { return elements_; }
    auto begin() const { return elements_.begin(); }
    auto end() const { return elements_.end(); }

    std::string_view javaClassName() const noexcept override { return "java.util.HashSet"; }
    bool equals(const Object& other) const override;
    // Sum of the element hashes.
    std::int32_t hashCode() const override;
    // "[a, b]"
    std::string toString() const override;

  private:
    Set() = default;
    std::vector<Ref> elements_;
    std::vector<std::int32_t> hashes_;
    detail::HashIndex index_;
};

class List final : public Object {
  public:
    explicit List(std::vector<Ref> elements);
    static const std::shared_ptr<const List>& empty();
    static std::shared_ptr<const List> of(std::vector<Ref> elements);

    std::size_t size() const noexcept { return elements_.size(); }
    bool isEmpty() const noexcept { return elements_.empty(); }
    const std::vector<Ref>& elements() const noexcept { return elements_; }
    auto begin() const { return elements_.begin(); }
    auto end() const { return elements_.end(); }

    std::string_view javaClassName() const noexcept override { return "java.util.LinkedList"; }
    bool equals(const Object& other) const override;
    // List.hashCode: the 31-multiplier rule over the elements.
    std::int32_t hashCode() const override;
    std::string toString() const override;

  private:
    std::vector<Ref> elements_;
};

}  // namespace platform::lang
