// Scene documents: checked with the templates when content loads, built entry by entry, and a
// broken one refused with its place named instead of taking the game down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace km {
namespace {

using nlohmann::json;

// Notes, when it wakes, how many beacons the scene held by then.
class Beacon : public Component {
public:
    KM_COMPONENT(Beacon)
    std::string tag;
    // Stays -1 until Awake has run, a value no count can produce.
    int seenAtAwake = -1;
    // Ties the JSON key "tag" to the member, for the template's own value and for an override such
    // as "Lamp:Beacon.tag".
    void Visit(FieldVisitor& v) override { v.Field("tag", tag); }
    void Awake() override {
        std::vector<Beacon*> all;
        gameObject()->scene().FindComponents(all);
        seenAtAwake = static_cast<int>(all.size());
    }
};
KM_REGISTER_COMPONENT(Beacon);

// Each instance brings two beacons, one on the root and one on its child Lamp, which is what the
// counts seen at Awake rest on. In these braces a list made up of pairs that start with a string
// becomes a JSON object; other lists become arrays.
json BeaconTemplate() {
    return {{"name", "Beacon"},
            {"components", {{{"type", "Beacon"}, {"tag", "template"}}}},
            {"children",
             {{{"name", "Lamp"}, {"components", {{{"type", "Beacon"}, {"tag", "lamp"}}}}}}}};
}

// Holds two libraries: lib gets its template directly in SetUp, while folder is filled from disk
// by LoadFolderWith. Both report into the same errors list, which has to be empty after SetUp for
// the tests that count faults.
class SceneDocument : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.AddTemplate("beacon", BeaconTemplate(), errors))
            << ::testing::PrintToString(errors);
    }
    // A content folder holding the beacon template and one scene document.
    bool LoadFolderWith(const json& scene) {
        std::filesystem::create_directories(dir / "templates");
        std::filesystem::create_directories(dir / "scenes");
        test::WriteFile(dir / "templates/beacon.json", BeaconTemplate().dump());
        test::WriteFile(dir / "scenes/main.json", scene.dump(2));
        return folder.LoadFolder(dir.path(), errors);
    }

    HeadlessGame game{{}};
    ContentLibrary lib, folder;
    std::vector<std::string> errors;
    test::TempDir dir;
};

// The three entries cover the three ways to write one: a bare template id, a template with
// changes, and an object spelled out in place. The "#" key shows that a note does not count as an
// unknown field.
TEST_F(SceneDocument, EntriesAreBuiltInOrderEachAwakeBeforeTheNext) {
    json scene = {
        {"#", "a note"},
        {"objects",
         {"beacon",
          {{"template", "beacon"},
           {"name", "Moved"},
           {"position", {1, 2, 3}},
           {"overrides", {{"Lamp:Beacon.tag", "changed"}}}},
          {{"name", "Inline"}, {"components", {{{"type", "Beacon"}, {"tag", "inline"}}}}}}}};
    ASSERT_TRUE(LoadFolderWith(scene)) << ::testing::PrintToString(errors);
    ASSERT_TRUE(folder.InstantiateScene(game.scene(), "scenes/main"));

    const auto& roots = game.scene().Roots();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0]->name(), "Beacon");
    EXPECT_EQ(roots[1]->name(), "Moved");
    EXPECT_EQ(roots[1]->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(roots[1]->transform().Find("Lamp")->gameObject()->GetComponent<Beacon>()->tag,
              "changed");
    // The override reached only its own instance; the first Lamp still has the template's value.
    EXPECT_EQ(roots[0]->transform().Find("Lamp")->gameObject()->GetComponent<Beacon>()->tag,
              "lamp");
    EXPECT_EQ(roots[2]->GetComponent<Beacon>()->tag, "inline");
    // The first entry woke with only its own two beacons in the scene: what it loads (the
    // store's save) is there before anything after it is even built.
    EXPECT_EQ(roots[0]->GetComponent<Beacon>()->seenAtAwake, 2);
    // Two beacons from the first entry and two of its own. Had everything been built before
    // anything woke, both counts would be 5, with the inline beacon included.
    EXPECT_EQ(roots[1]->GetComponent<Beacon>()->seenAtAwake, 4);
}

TEST_F(SceneDocument, AWrongValueTypeStopsLoadingWithFileAndPathNamed) {
    // The first entry is sound, so the index in the message has to be that of the faulty one.
    json scene = {
        {"objects",
         {{{"template", "beacon"}}, {{"template", "beacon"}, {"position", {"a", 0, 0}}}}}};
    EXPECT_FALSE(LoadFolderWith(scene));
    // One wrong value gives exactly one error, not a trail of errors that follow from it.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0],
              "scenes/main.json: objects[1].position: expected [x, y, z], found [\"a\",0,0]");
    EXPECT_FALSE(folder.Document("scenes/main")) << "a folder with faults loads nothing";
}

TEST_F(SceneDocument, ADocumentNobodyCheckedIsRefusedWholeAndLogged) {
    // Documents added after loading skip the load-time check; booting them must not abort
    // on a wrong value type either, nor build half a scene.
    lib.AddDocument("scenes/added",
                    {{"objects", {"beacon", {{"template", "beacon"}, {"position", {"a", 0, 0}}}}}});
    // Must exist before the call, since it can only collect lines logged while it is alive.
    test::LogCapture log;
    EXPECT_FALSE(lib.InstantiateScene(game.scene(), "scenes/added"));
    // The sound first entry was not built either, so the check covers the whole document before
    // any building starts.
    EXPECT_TRUE(game.scene().Roots().empty());
    // The message adds ".json" to the id even though this document never came from a file.
    EXPECT_TRUE(log.Contains("scenes/added.json: objects[1].position: expected [x, y, z]"))
        << ::testing::PrintToString(log.lines());
    game.Step(2);  // the game goes on
}

// One faulty document and a fragment that its first error must contain. The name becomes the
// test's name, so it has to be unique and plain.
struct BadScene {
    const char* name;
    json doc;
    const char* message;
};

// Takes over SceneDocument's setup, so "beacon" is a known template and each case fails for its
// own fault alone.
class SceneDocumentFaults : public SceneDocument, public ::testing::WithParamInterface<BadScene> {};

TEST_P(SceneDocumentFaults, AreNamed) {
    lib.AddDocument("scenes/bad", GetParam().doc);
    // Makes sure that errors[0] comes from the scene check and not from the setup.
    errors.clear();
    EXPECT_FALSE(lib.CheckScene("scenes/bad", errors));
    ASSERT_FALSE(errors.empty());
    // The fragment may stand anywhere in the message, while the next check pins the file name to
    // its start.
    EXPECT_NE(errors[0].find(GetParam().message), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].rfind("scenes/bad.json: ", 0), 0u) << errors[0];
}

// The misspelt keys are the faults under test. UnknownTemplate puts a good entry first to show
// that the index is counted, and BadOverride expects the full override key in the path, so the
// faulty line can be found.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneDocumentFaults,
    ::testing::Values(
        BadScene{"NotAnObject", json::array({"beacon"}), "(root): expected an object"},
        BadScene{"NoObjects", {{"things", json::array()}}, "no \"objects\" list"},
        BadScene{"ObjectsNotAList", {{"objects", "beacon"}}, "objects: expected a list"},
        BadScene{"UnknownTemplate",
                 {{"objects", {"beacon", "lantern"}}},
                 "objects[1]: unknown template 'lantern'"},
        BadScene{"UnknownKey",
                 {{"objects", {{{"template", "beacon"}, {"positon", {0, 0, 0}}}}}},
                 "objects[0]: unknown field 'positon'"},
        BadScene{"EntryNotAnObject", {{"objects", {42}}}, "objects[0]: expected an object"},
        BadScene{"BadOverride",
                 {{"objects", {{{"template", "beacon"}, {"overrides", {{"Lamp:Beacon.tg", 1}}}}}}},
                 "objects[0].overrides[\"Lamp:Beacon.tg\"]: unknown field 'tg'"}),
    [](const ::testing::TestParamInfo<BadScene>& info) { return std::string(info.param.name); });

TEST_F(SceneDocument, AMissingDocumentIsLoggedNotBuilt) {
    test::LogCapture log;
    // No errors list is passed here, so the return value and the log are the only signs of
    // failure.
    EXPECT_FALSE(lib.InstantiateScene(game.scene(), "scenes/nowhere"));
    EXPECT_TRUE(log.Contains("scenes/nowhere.json: no such scene document"));
}

}  // namespace
}  // namespace km
