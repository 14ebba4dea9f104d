#pragma once
// Remembers the texts last made from a few numbers (or from a pattern, a number and a word), so
// a label refreshed every frame formats only when what it is made from changes. A number matches only bit for bit (0 and -0 differ, a NaN
// matches only the same NaN), so the text handed back is always the one the formatting would
// make. Only for formatting that depends on nothing but the number.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace km {

template <size_t N>
class NumberTexts {
public:
    // make(value) builds the text; it runs only when value is not one of the remembered ones,
    // and then replaces the oldest.
    template <class Make>
    const std::string& Get(double value, Make&& make) {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        for (Entry& e : entries_)
            if (e.filled && e.bits == bits) return e.text;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % N;
        e.text = make(value);
        e.bits = bits;
        e.filled = true;
        return e.text;
    }

private:
    struct Entry {
        uint64_t bits = 0;
        bool filled = false;
        std::string text;
    };
    std::array<Entry, N> entries_;
    size_t next_ = 0;
};

// The text last filled in from a pattern, a number (two small ones packed, or a double's bits)
// and a word; filled again only when one of the three differs from the last call.
class FilledText {
public:
    template <class Make>
    const std::string& Get(const std::string& pattern, uint64_t number, std::string_view word, Make&& make) {
        if (!filled_ || number != number_ || pattern != pattern_ || word != word_) {
            text_ = make();
            pattern_ = pattern;
            number_ = number;
            word_.assign(word);
            filled_ = true;
        }
        return text_;
    }

    static uint64_t Pack(int32_t high, int32_t low) {
        return (uint64_t{static_cast<uint32_t>(high)} << 32) | static_cast<uint32_t>(low);
    }

private:
    bool filled_ = false;
    uint64_t number_ = 0;
    std::string pattern_;
    std::string word_;
    std::string text_;
};

}  // namespace km
