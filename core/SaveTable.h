#pragma once
// One typed table of the store: keys in insertion order (the order the file is written in),
// with a hash index for look-ups. Replacing a value keeps the key's place; nothing is ever
// removed except by clearing the whole table.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace km {

// Lets the index be searched with a string_view without building a std::string.
struct SaveKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

template <class V>
class SaveTable {
public:
    struct Entry {
        std::string key;
        V value;
    };

    // True when the key is new (appended at the end of the order).
    bool Set(std::string_view key, V value) {
        if (auto it = index_.find(key); it != index_.end()) {
            entries_[it->second].value = std::move(value);
            return false;
        }
        index_.emplace(std::string(key), entries_.size());
        entries_.push_back({std::string(key), std::move(value)});
        return true;
    }
    const V* Find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].value;
    }
    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    void Clear() {
        entries_.clear();
        index_.clear();
    }
    void Reserve(size_t n) {
        entries_.reserve(n);
        index_.reserve(n);
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t, SaveKeyHash, std::equal_to<>> index_;
};

// The four tables the file holds, in the file's section order.
struct SaveTables {
    SaveTable<int32_t> ints;
    SaveTable<double> doubles;
    SaveTable<float> floats;
    SaveTable<std::string> strings;  // date-times live here too, as text

    void Clear() {
        ints.Clear();
        doubles.Clear();
        floats.Clear();
        strings.Clear();
    }
    size_t size() const { return ints.size() + doubles.size() + floats.size() + strings.size(); }
};

}  // namespace km
