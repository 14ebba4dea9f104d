#pragma once
// One typed table of the store: keys in insertion order (the order the file is written in),
// with a hash index for look-ups. Replacing a value keeps the key's place; nothing is ever
// removed except by clearing the whole table. Look-ups remember what they found, so a table
// is for one thread at a time (the store's are the frame thread's).

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace km {

// A cheap hash for the store's short keys ("loc_0_wave", "skin_Knight_0"), read eight bytes
// at a time: the game looks values up by key many times a frame.
inline uint64_t SaveKeyHashOf(std::string_view s) noexcept {
    const char* p = s.data();
    size_t n = s.size();
    uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    if (n > 0) {
        uint64_t w = 0;
        for (size_t i = 0; i < n; ++i) w |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
        h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

template <class V>
class SaveTable {
public:
    struct Entry {
        std::string key;
        V value;
    };

    // True when the key is new (appended at the end of the order).
    bool Set(std::string_view key, V value) {
        if (slots_.empty()) Rehash(kMinSlots);
        uint32_t& slot = const_cast<uint32_t&>(*FindSlot(key, SaveKeyHashOf(key)));
        if (slot != 0) {
            entries_[slot - 1].value = std::move(value);
            return false;
        }
        entries_.push_back({std::string(key), std::move(value)});
        slot = static_cast<uint32_t>(entries_.size());
        if (entries_.size() * 2 > slots_.size()) Rehash(slots_.size() * 2);
        return true;
    }
    const V* Find(std::string_view key) const {
        const uint32_t entry = EntryOf(key);
        return entry == 0 ? nullptr : &entries_[entry - 1].value;
    }
    bool Contains(std::string_view key) const { return EntryOf(key) != 0; }
    void Clear() {
        entries_.clear();
        slots_.clear();
        recent_ = {};
    }
    void Reserve(size_t n) {
        entries_.reserve(n);
        if (n * 2 > slots_.size()) {
            size_t size = kMinSlots;
            while (size < n * 2) size *= 2;
            Rehash(size);
        }
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    static constexpr size_t kMinSlots = 16;
    static constexpr size_t kRecent = 32;

    // Most look-ups pass the same key text from the same place frame after frame, so the
    // entries last found are remembered by where the caller's text lies. A remembered entry
    // is only taken when its key equals the text given, so a caller's buffer reused for
    // another key (or a table cleared or moved meanwhile) just misses.
    struct Recent {
        const char* data = nullptr;
        size_t size = 0;
        uint32_t entry = 0;  // index plus one
    };
    // The entry of `key` (index plus one), or 0 when the table does not hold it.
    uint32_t EntryOf(std::string_view key) const {
        const auto at = reinterpret_cast<uintptr_t>(key.data());
        Recent& r = recent_[((at >> 3) ^ (at >> 11) ^ key.size()) & (kRecent - 1)];
        if (r.data == key.data() && r.size == key.size() && r.entry != 0 &&
            r.entry <= entries_.size() && entries_[r.entry - 1].key == key)
            return r.entry;
        const uint32_t entry = *FindSlot(key, SaveKeyHashOf(key));
        if (entry != 0) r = {key.data(), key.size(), entry};
        return entry;
    }

    // The slot holding `key` (an entry's index plus one), or the empty slot (0) where it would
    // go. Open addressing, probed one slot at a time, kept at most half full; a table that has
    // never held a key answers from a single empty slot.
    const uint32_t* FindSlot(std::string_view key, uint64_t hash) const {
        static constexpr uint32_t kNone = 0;
        if (slots_.empty()) return &kNone;
        const size_t mask = slots_.size() - 1;
        for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
            const uint32_t slot = slots_[i];
            if (slot == 0 || entries_[slot - 1].key == key) return &slots_[i];
        }
    }
    void Rehash(size_t size) {
        slots_.assign(size, 0);
        const size_t mask = size - 1;
        for (size_t e = 0; e < entries_.size(); ++e) {
            size_t i = static_cast<size_t>(SaveKeyHashOf(entries_[e].key)) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = static_cast<uint32_t>(e + 1);
        }
    }

    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;
    mutable std::array<Recent, kRecent> recent_{};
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
