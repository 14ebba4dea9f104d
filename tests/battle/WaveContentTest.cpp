/*
 * Writes a small content folder to a temporary directory and loads it through ContentLibrary, to
 * check how wave lists are validated. The parameterised test feeds in one faulty waves.json at a
 * time and expects the load to fail with a message naming the fault. A last test loads a sound
 * list and finds its document again, which shows that the folder layout itself is not what makes
 * the others fail.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Content.h"
#include "support/TempDir.h"

namespace km::test {
namespace {

// A wave list is content like a template: a fault in it stops the load with its place named.
struct WaveDocCase {
    // Becomes the end of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* json;
    // A part of the message is enough: it is searched for within the first error.
    const char* expected;
    // GoogleTest finds this by argument lookup and prints the case by its name instead of its
    // bytes.
    friend void PrintTo(const WaveDocCase& c, std::ostream* os) { *os << c.name; }
};

class WaveContentTest : public ::testing::TestWithParam<WaveDocCase> {};

TEST_P(WaveContentTest, BadWaveListStopsTheLoad) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "battle");
    std::filesystem::create_directories(dir.path() / "templates" / "battle");
    // This is the only template in the folder, so "battle/ghost" cannot be resolved, while the
    // entries naming "battle/grunt" get past that check to the fault they are about.
    WriteFile(dir.path() / "templates" / "battle" / "grunt.json", R"({"name": "Grunt"})");
    WriteFile(dir.path() / "battle" / "waves.json", GetParam().json);
    ContentLibrary lib;
    std::vector<std::string> errors;
    EXPECT_FALSE(lib.LoadFolder(dir.path(), errors));
    // An assertion, because errors[0] below may not be read from an empty list.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find(GetParam().expected), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(
    Waves, WaveContentTest,
    ::testing::Values(
        WaveDocCase{"UnknownEnemy", R"({"waves": [{"mobs": [{"entity": "battle/ghost", "count": 2}]}]})",
                    "battle/waves.json: waves[0].mobs[0].entity: no template 'battle/ghost'"},
        WaveDocCase{"WrongType", R"({"waves": [{"maxInBattle": "lots", "mobs": []}]})",
                    "waves[0].maxInBattle: expected a whole number"},
        WaveDocCase{"Misspelt", R"({"waves": [{"mobz": []}]})", "unknown field 'mobz'"},
        WaveDocCase{"MinProgressPastTheWave",
                    R"({"waves": [{"mobs": [{"entity": "battle/grunt", "count": 2, "minProgress": 2}]}]})",
                    "waves[0].mobs[0]: minProgress must be from 0 to 1"},
        WaveDocCase{"NegativeCount", R"({"waves": [{"mobs": [{"entity": "battle/grunt", "count": -6}]}]})",
                    "count must be 0 or more"},
        WaveDocCase{"NoRoomOnTheField", R"({"waves": [{"maxInBattle": 0, "mobs": []}]})",
                    "maxInBattle must be 1 or more"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveContent, GoodWaveListLoads) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "battle");
    std::filesystem::create_directories(dir.path() / "templates" / "battle");
    WriteFile(dir.path() / "templates" / "battle" / "grunt.json", R"({"name": "Grunt"})");
    WriteFile(dir.path() / "battle" / "waves.json",
              R"({"waves": [{"mobs": [{"entity": "battle/grunt", "count": 2}]}]})");
    ContentLibrary lib;
    std::vector<std::string> errors;
    // The message picks errors[0] only if there is one, as a load could fail without reporting
    // any.
    EXPECT_TRUE(lib.LoadFolder(dir.path(), errors)) << (errors.empty() ? "" : errors[0]);
    EXPECT_NE(lib.Document("battle/waves"), nullptr);
}

}  // namespace
}  // namespace km::test
