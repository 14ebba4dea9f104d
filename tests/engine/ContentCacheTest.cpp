// The content cache: a start takes the documents from it only while every file is what the
// cache was written from; an edit, an added or removed file, another game's cache or a damaged
// cache each fall back to reading and checking the folder, with one line saying why.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace km {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The component that the test templates carry. Its one number shows which value reached the built
// object: 40 from the lamp template, 60 from the room's override.
class CacheLamp : public Component {
public:
    KM_COMPONENT(CacheLamp)
    int watts = 0;
    void Visit(FieldVisitor& v) override { v.Field("watts", watts); }
};
KM_REGISTER_COMPONENT(CacheLamp);

// Log lines of one level and up, for the life of the object.
class LevelCapture {
public:
    // The sink holds a pointer to this object, so the object must stay where it was built. The
    // text is copied, as a string_view does not own its characters. The destructor puts the former
    // sink back, so captures that overlap must end in reverse order.
    LevelCapture() {
        previous_ = Log::SetSink([this](LogLevel level, std::string_view m) {
            lines.push_back({level, std::string(m)});
        });
    }
    ~LevelCapture() { Log::SetSink(std::move(previous_)); }
    struct Line {
        LogLevel level;
        std::string text;
    };
    std::vector<Line> lines;

private:
    Log::Sink previous_;
};

std::string Joined(const std::vector<std::string>& lines) {
    return ::testing::PrintToString(lines);
}

// The cache's own hash (64-bit FNV-1a), to write a cache whose body is well hashed but wrong.
uint64_t Fnv1a(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    // The bytes are taken as unsigned: a signed char of 0x80 or more would extend its sign into
    // the upper bits and give another hash. The product wraps modulo 2^64, as FNV expects.
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}
constexpr std::string_view kMagic = "kettlemark content cache 1\n";

// Lays out a whole cache file: the magic line, the hash of the body in eight bytes with the lowest
// first, then the body as MessagePack. A hash of 0x0102 would be written as 02, 01 and six zeros.
std::string Cache(const json& body) {
    std::vector<uint8_t> packed = json::to_msgpack(body);
    std::string rest(packed.begin(), packed.end());
    std::string bytes(kMagic);
    uint64_t hash = Fnv1a(rest);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((hash >> (8 * i)) & 0xff));
    return bytes + rest;
}
// The reverse of Cache. It skips the 27 characters of the magic line and the 8 of the hash without
// checking either, so it is meant for a cache that is whole; substr throws on one shorter than 35
// bytes.
json Body(const std::string& cache) {
    return json::from_msgpack(cache.substr(kMagic.size() + 8));
}

// A content folder of two templates (one nesting the other), a scene and a plain document,
// loaded and written to a cache.
class ContentCache : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directories(root / "templates");
        fs::create_directories(root / "scenes");
        fs::create_directories(root / "notes");
        Write("templates/lamp.json",
              R"({"name": "Lamp", "components": [{"type": "CacheLamp", "watts": 40}]})");
        Write(
            "templates/room.json",
            R"({"name": "Room", "children": [{"template": "lamp", "overrides": {":CacheLamp.watts": 60}}]})");
        Write("scenes/main.json", R"({"objects": ["room"]})");
        Write("notes/plain.json", R"({"text": "hello"})");
        // This library lives only for SetUp, so a test starts with an empty one of its own and
        // shares nothing with the writer but the files. A failed assertion here keeps the test
        // body from running.
        ContentLibrary written;
        ASSERT_TRUE(written.LoadFolder(root, errors)) << Joined(errors);
        std::string error;
        ASSERT_TRUE(written.WriteCache(cacheFile, error)) << error;
    }
    void Write(const std::string& rel, std::string_view text) { test::WriteFile(root / rel, text); }
    // Moves a file's modification time on, as an editor saving it later would.
    void Touch(const std::string& rel) {
        // The step counts from the file's own time, not from the clock, and leaves the contents
        // alone.
        fs::last_write_time(root / rel, fs::last_write_time(root / rel) + std::chrono::seconds(5));
    }
    // Builds the main scene from the library and reads the lamp inside the room. A missing room or
    // lamp gives -1, which no template here uses.
    int Watts(ContentLibrary& lib) {
        EXPECT_TRUE(lib.InstantiateScene(game.scene(), "scenes/main"));
        GameObject* room = game.scene().Find("Room");
        if (!room) return -1;
        auto* lamp = room->transform().Find("Lamp");
        return lamp ? lamp->gameObject()->GetComponent<CacheLamp>()->watts : -1;
    }

    // The paths below are built from dir, so it has to be declared before them.
    test::TempDir dir;
    fs::path root = dir.path() / "content";
    fs::path cacheFile = dir.path() / "content.cache";
    std::vector<std::string> errors;
    HeadlessGame game{{}};
};

TEST_F(ContentCache, AFreshCacheIsUsedSilentlyAndBuildsWhatTheFolderBuilds) {
    ContentLibrary lib;
    LevelCapture log;
    ASSERT_TRUE(lib.LoadCache(root, cacheFile));
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
    // Templates are listed by bare id and in this order, while documents keep their folder, as in
    // notes/plain.
    EXPECT_EQ(lib.TemplateIds(), (std::vector<std::string>{"lamp", "room"}));
    ASSERT_NE(lib.Document("notes/plain"), nullptr);
    EXPECT_EQ(*lib.Document("notes/plain"), json({{"text", "hello"}}));
    EXPECT_EQ(lib.Root(), root);
    EXPECT_EQ(Watts(lib), 60) << "the nested template's override comes through the cache";

    // A library loaded from the cache writes the same cache again; one changed since does not.
    std::string error;
    ASSERT_TRUE(lib.WriteCache(dir.path() / "again.cache", error)) << error;
    // Equal bytes also mean that writing is repeatable: the same content gives the same file.
    EXPECT_EQ(test::ReadFile(dir.path() / "again.cache"), test::ReadFile(cacheFile));
    // A document added in code has no file in the folder, so the library no longer matches what a
    // cache would stand for, and writing must be refused with a reason.
    lib.AddDocument("notes/extra", json::object());
    EXPECT_FALSE(lib.WriteCache(dir.path() / "again.cache", error));
    EXPECT_FALSE(error.empty());
}

// What happens to the folder (or to the cache's record of the game that checked it) after the
// cache was written, and whether the cache still stands.
struct StaleCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(ContentCache&)> change;
    bool used;
    const char* why;  // in the log line when not used
};

class ContentCacheStale : public ContentCache, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(ContentCacheStale, IsUsedOnlyWhileEveryFileIsAsItWas) {
    GetParam().change(*this);
    ContentLibrary lib;
    LevelCapture log;
    EXPECT_EQ(lib.LoadCache(root, cacheFile), GetParam().used);
    if (GetParam().used) {
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
        return;
    }
    // One line at Info level: a cache that has gone out of date is ordinary, unlike a damaged one,
    // which the later suite expects as a Warning.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Info);
    EXPECT_NE(log.lines[0].text.find(GetParam().why), std::string::npos) << log.lines[0].text;
    EXPECT_NE(log.lines[0].text.find("every content file is read and checked"), std::string::npos)
        << log.lines[0].text;
    EXPECT_TRUE(lib.TemplateIds().empty()) << "a cache not used leaves the library as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Content, ContentCacheStale,
    ::testing::Values(
        StaleCase{"OnlyTouched", [](ContentCache& c) { c.Touch("templates/lamp.json"); }, true, ""},
        StaleCase{
            "EditedSameSize",
            [](ContentCache& c) {
                // 90 takes the place of 40, so the file keeps its length and its size cannot give
                // the edit away. Beside OnlyTouched, which also moves the time but is accepted,
                // this shows that the contents decide.
                c.Write("templates/lamp.json",
                        R"({"name": "Lamp", "components": [{"type": "CacheLamp", "watts": 90}]})");
                // The rewrite may fall within the same tick of the file clock as the first write.
                // Moving the time on makes sure that it differs.
                c.Touch("templates/lamp.json");
            },
            false, "templates/lamp.json changed"},
        StaleCase{
            "EditedLonger",
            [](ContentCache& c) { c.Write("notes/plain.json", R"({"text": "hello there"})"); },
            false, "notes/plain.json changed"},
        StaleCase{"FileAdded",
                  [](ContentCache& c) { c.Write("templates/shade.json", R"({"name": "Shade"})"); },
                  false, "templates/shade.json was added"},
        StaleCase{"FileRemoved",
                  [](ContentCache& c) { fs::remove(c.dir.path() / "content/notes/plain.json"); },
                  false, "notes/plain.json was removed"},
        StaleCase{"CheckedWithAComponentThisGameLacks",
                  [](ContentCache& c) {
                      // The body is unpacked, changed and packed again under a correct hash, so
                      // that the refusal comes from the unknown component and not from the damage
                      // check.
                      json body = Body(test::ReadFile(c.cacheFile));
                      body["checker"]["components"].push_back("RetiredComponent");
                      test::WriteFile(c.cacheFile, Cache(body));
                  },
                  false, "'RetiredComponent', which this game lacks"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two loads work in turn: the cache declines because the file changed, and the full read that
// follows finds the misspelt field. The faulty template must not be left in the library by either.
TEST_F(ContentCache, AnEditedTemplateWithAFaultIsCheckedAndNamedNotTakenFromTheCache) {
    Write("templates/lamp.json",
          R"({"name": "Lamp", "components": [{"type": "CacheLamp", "wats": 40}]})");
    ContentLibrary lib;
    {
        // The inner block ends the capture before the folder is read, so only the cache's line is
        // caught.
        LevelCapture log;
        EXPECT_FALSE(lib.LoadCache(root, cacheFile));
    }
    EXPECT_FALSE(lib.LoadFolder(root, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("templates/lamp.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("unknown field 'wats'"), std::string::npos) << errors[0];
    EXPECT_FALSE(lib.HasTemplate("lamp"));
}

struct DamageCase {
    const char* name;
    // Takes the bytes of a good cache and returns those to put in its place.
    std::function<std::string(const std::string& cache)> damage;
    const char* why;
};

class ContentCacheDamaged : public ContentCache,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ContentCacheDamaged, FallsBackWithAWarning) {
    test::WriteFile(cacheFile, GetParam().damage(test::ReadFile(cacheFile)));
    ContentLibrary lib;
    LevelCapture log;
    EXPECT_FALSE(lib.LoadCache(root, cacheFile));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines[0].text.find(cacheFile.string()), std::string::npos) << log.lines[0].text;
    EXPECT_NE(log.lines[0].text.find(GetParam().why), std::string::npos) << log.lines[0].text;
    EXPECT_TRUE(lib.TemplateIds().empty());
    // The same library object goes on to read the folder, so the failed attempt must have left
    // nothing behind that gets in the way. The 60 below shows that the result is complete.
    EXPECT_TRUE(lib.LoadFolder(root, errors)) << Joined(errors);
    EXPECT_EQ(Watts(lib), 60);
}

INSTANTIATE_TEST_SUITE_P(
    Content, ContentCacheDamaged,
    ::testing::Values(
        DamageCase{"Empty", [](const std::string&) { return std::string(); },
                   "not a content cache of this format"},
        DamageCase{"JsonText",
                   [](const std::string&) { return std::string(R"({"documents": {}})"); },
                   "not a content cache of this format"},
        DamageCase{"CutShort", [](const std::string& c) { return c.substr(0, c.size() / 2); },
                   "do not match their hash"},
        DamageCase{"OneByteChanged",
                   [](const std::string& c) {
                       std::string d = c;
                       // The third byte from the end lies in the body, so the stored hash stays as
                       // it was. Changing one byte always changes an FNV-1a hash, since every
                       // later step maps different states to different states.
                       d[d.size() - 3] ^= 0x20;
                       return d;
                   },
                   "do not match their hash"},
        DamageCase{"WellHashedButNotMessagePack",
                   [](const std::string&) {
                       // 0xc1 is the one byte that MessagePack never uses, so decoding fails at
                       // once. Cache cannot make such a file, because it packs valid JSON, so the
                       // header is put together by hand here.
                       std::string rest = "\xc1\xc1\xc1";
                       std::string bytes(kMagic);
                       uint64_t hash = Fnv1a(rest);
                       for (int i = 0; i < 8; ++i)
                           bytes.push_back(static_cast<char>((hash >> (8 * i)) & 0xff));
                       return bytes + rest;
                   },
                   "not what a content cache holds"},
        DamageCase{"WellHashedFileEntryOfTheWrongShape",
                   [](const std::string& c) {
                       json body = Body(c);
                       // Neither element is itself a pair, so the braces make an array of two
                       // strings, not an object.
                       body["files"][0] = {"templates/lamp.json", "big"};
                       return Cache(body);
                   },
                   "a file entry is not"},
        DamageCase{"WellHashedWithoutADocument",
                   [](const std::string& c) {
                       json body = Body(c);
                       // One document goes and another comes under a name one letter longer, so
                       // the number of documents stays the same and only a lookup by name can
                       // notice. The file list still holds templates/room.json.
                       body["documents"].erase("templates/room");
                       body["documents"]["templates/rooms"] = json::object();
                       return Cache(body);
                   },
                   "no document for templates/room.json"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentCache, NoCacheIsSaidOnceAndLeavesTheLibraryAlone) {
    fs::remove(cacheFile);
    ContentLibrary lib;
    LevelCapture log;
    EXPECT_FALSE(lib.LoadCache(root, cacheFile));
    ASSERT_EQ(log.lines.size(), 1u);
    // Having no cache is reported at Info, like an outdated one, and not as damage.
    EXPECT_EQ(log.lines[0].level, LogLevel::Info);
    EXPECT_NE(log.lines[0].text.find("there is none"), std::string::npos) << log.lines[0].text;
    std::string error;
    EXPECT_FALSE(lib.WriteCache(cacheFile, error)) << "nothing was loaded to write";
}

}  // namespace
}  // namespace km
