// The build's content cache as the game meets it: written only from content without faults,
// used at start while the content is as it was, and never in the way of a template a modder
// broke after the build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/GameBoot.h"
#include "engine/Content.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// Builds the content cache in a temporary folder, loads the game content from it and checks when
// the cache is used, passed over or removed. SetUp writes one good template and a scene that names
// it; Break then spoils the template. Build and load share one list of errors, and the log tells
// whether the cache was accepted.
class ContentCacheBuild : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data / "content/templates");
        fs::create_directories(data / "content/scenes");
        test::WriteFile(data / "content/templates/plain.json", R"({"name": "Plain"})");
        test::WriteFile(data / "content/scenes/main.json", R"({"objects": ["plain"]})");
    }
    // The library is global, so it is cleared before the next test.
    void TearDown() override { ContentLibrary::Set(nullptr); }
    void Break() {
        // Still valid JSON: the fault shows only when the component type is looked up.
        test::WriteFile(data / "content/templates/plain.json",
                        R"({"name": "Plain", "components": [{"type": "NoSuchThing"}]})");
    }
    std::string Joined() const { return ::testing::PrintToString(errors); }

    // Order matters: data is built from dir, and cache from data.
    test::TempDir dir;
    fs::path data = dir.path() / "data";
    fs::path cache = data / kContentCacheFile;
    std::vector<std::string> errors;
};

TEST_F(ContentCacheBuild, TheCacheOfGoodContentIsWhatTheNextStartUses) {
    ASSERT_TRUE(BuildContentCache(data, errors)) << Joined();
    ASSERT_TRUE(fs::exists(cache));
    test::LogCapture log;
    ASSERT_TRUE(LoadGameContent(data, errors)) << Joined();
    // Silence is the sign of success here, as a cache that is turned down leaves a line in the
    // log.
    EXPECT_FALSE(log.Contains("content cache")) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(ContentLibrary::Get().HasTemplate("plain"));
    EXPECT_NE(ContentLibrary::Get().Document("scenes/main"), nullptr);
}

TEST_F(ContentCacheBuild, ATemplateBrokenAfterTheBuildStopsTheStartWithItsFileNamed) {
    ASSERT_TRUE(BuildContentCache(data, errors)) << Joined();
    Break();
    test::LogCapture log;
    EXPECT_FALSE(LoadGameContent(data, errors));
    EXPECT_TRUE(log.Contains("templates/plain.json changed"))
        << ::testing::PrintToString(log.lines());
    ASSERT_EQ(errors.size(), 1u) << Joined();
    EXPECT_NE(errors[0].find("templates/plain.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("unknown component type 'NoSuchThing'"), std::string::npos)
        << errors[0];
}

TEST_F(ContentCacheBuild, ContentWithFaultsLeavesNoCacheBehind) {
    // A good build comes first, so there is a cache for the failed one to remove.
    ASSERT_TRUE(BuildContentCache(data, errors)) << Joined();
    Break();
    EXPECT_FALSE(BuildContentCache(data, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("templates/plain.json"), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists(cache))
        << "the old cache would stand for content that no longer passes";
}

}  // namespace
}  // namespace km
