#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/SaveTable.h"

namespace km {
namespace {

// Keys that share long prefixes, differ only past an eight-byte word, hold a zero byte, or are
// empty: the look-up must tell every one of them apart as the table grows.
std::vector<std::string> AwkwardKeys() {
    std::vector<std::string> keys = {"", "a", "ab", std::string("a\0b", 3), std::string(8, 'x'),
                                     std::string(9, 'x'), std::string(16, 'x'),
                                     std::string(17, 'x')};
    for (int i = 0; i < 300; ++i) {
        keys.push_back("loc_" + std::to_string(i % 7) + "_" + std::to_string(i) + "_wave");
        keys.push_back("analytics_tutorial_stage_" + std::to_string(i));
    }
    return keys;
}

// Checks the table against a plain model: every key found with its value, absent keys not
// found, and entries in first-set order.
void ExpectSameAs(const SaveTable<int>& table, const std::vector<std::string>& order,
                  const std::map<std::string, int>& values, const std::vector<std::string>& all) {
    ASSERT_EQ(table.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(table.entries()[i].key, order[i]) << "entry " << i;
        EXPECT_EQ(table.entries()[i].value, values.at(order[i])) << order[i];
    }
    for (const std::string& k : all) {
        auto it = values.find(k);
        const int* found = table.Find(k);
        EXPECT_EQ(table.Contains(k), it != values.end()) << '"' << k << '"';
        if (it == values.end()) {
            EXPECT_EQ(found, nullptr) << '"' << k << '"';
        } else {
            ASSERT_NE(found, nullptr) << '"' << k << '"';
            EXPECT_EQ(*found, it->second) << '"' << k << '"';
        }
    }
}

TEST(SaveTableTest, FindsEveryKeyItWasGivenInOrderThroughGrowthReplacementAndClearing) {
    const std::vector<std::string> keys = AwkwardKeys();
    std::mt19937 rng(5);
    for (bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved first" : "grown one key at a time");
        SaveTable<int> table;
        if (reserved) table.Reserve(40);
        std::vector<std::string> order;
        std::map<std::string, int> values;
        ExpectSameAs(table, order, values, keys);
        for (int step = 0; step < 1500; ++step) {
            const std::string& k = keys[rng() % keys.size()];
            const int v = static_cast<int>(rng() % 1000);
            const bool isNew = !values.count(k);
            EXPECT_EQ(table.Set(k, v), isNew) << '"' << k << '"';
            if (isNew) order.push_back(k);
            values[k] = v;
            if (step % 100 == 0) ExpectSameAs(table, order, values, keys);
        }
        ExpectSameAs(table, order, values, keys);

        table.Clear();
        order.clear();
        values.clear();
        ExpectSameAs(table, order, values, keys);
        for (size_t i = 0; i < 20; ++i) {
            table.Set(keys[i], static_cast<int>(i));
            order.push_back(keys[i]);
            values[keys[i]] = static_cast<int>(i);
        }
        ExpectSameAs(table, order, values, keys);
        SaveTable<int> copy = table;  // a copy answers on its own
        table.Clear();
        ExpectSameAs(copy, order, values, keys);
    }
}

// Callers look the same keys up from the same text over and over, or build different keys in
// one reused buffer: a look-up answers for the text it is given, whatever was asked before.
TEST(SaveTableTest, OneBufferHoldingKeyAfterKeyFindsEachKeysOwnValue) {
    SaveTable<int> table;
    for (int i = 0; i < 40; ++i) table.Set("slot_" + std::to_string(i % 10) + "_a", i);
    std::string buffer = "slot_0_a";
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) {
            buffer[5] = static_cast<char>('0' + i);  // same place, same length, other key
            const int* v = table.Find(buffer);
            ASSERT_NE(v, nullptr) << buffer;
            EXPECT_EQ(*v, 30 + i) << buffer;
        }
        buffer[7] = 'b';  // a key the table never held, in the same place
        EXPECT_EQ(table.Find(buffer), nullptr) << buffer;
        EXPECT_FALSE(table.Contains(buffer)) << buffer;
        buffer[7] = 'a';
    }
    const std::string_view kept = buffer;
    ASSERT_NE(table.Find(kept), nullptr);
    table.Clear();
    EXPECT_EQ(table.Find(kept), nullptr) << "a cleared table forgets what it found";
    table.Set("other", 1);
    table.Set(buffer, 7);
    ASSERT_NE(table.Find(kept), nullptr);
    EXPECT_EQ(*table.Find(kept), 7);
}

}  // namespace
}  // namespace km
