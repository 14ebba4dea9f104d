/*
 * Runs a headless game one frame at a time and checks when components receive their hooks, how
 * objects are activated, moved and destroyed, and how clocks and tasks advance. Probe components
 * append to the global list gCalls, which a test empties with Take and compares with the order it
 * expects. The second half feeds JSON to a ContentLibrary, first a valid tree that is instantiated
 * and cloned, then broken ones whose error text is checked. Setting up a probe already records
 * calls, so a test that cares about later frames takes and drops the early entries first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/Tasks.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"

namespace km {
namespace {

// Shared by all probes in this file and not tied to a game, so the fixture has to clear it before
// each test.
std::vector<std::string> gCalls;

// Records every hook it receives, tagged with its name.
class Probe : public Component {
public:
    KM_COMPONENT(Probe)
    std::string tag = "probe";
    void Visit(FieldVisitor& v) override { v.Field("tag", tag); }
    // The tag is read when the hook runs. A tag assigned after AddComponent therefore comes too
    // late for an Awake that ran inside that call.
    void Awake() override { gCalls.push_back(tag + ".Awake"); }
    void OnEnable() override { gCalls.push_back(tag + ".OnEnable"); }
    void Start() override { gCalls.push_back(tag + ".Start"); }
    void Update() override { gCalls.push_back(tag + ".Update"); }
    void LateUpdate() override { gCalls.push_back(tag + ".LateUpdate"); }
    void OnDisable() override { gCalls.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { gCalls.push_back(tag + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { gCalls.push_back(tag + (p ? ".Pause" : ".Resume")); }
    void OnApplicationQuit() override { gCalls.push_back(tag + ".Quit"); }
};
KM_REGISTER_COMPONENT(Probe);

// Differs from Probe in its update group alone. It inherits everything else, so a search for Probe
// finds it as well.
class EarlyProbe : public Probe {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Timeouts;
};

class EngineTest : public ::testing::Test {
protected:
    // The game member is built before SetUp runs, so this also drops anything recorded during its
    // construction.
    void SetUp() override { gCalls.clear(); }
    HeadlessGame game{{}};
    Scene& scene() { return game.scene(); }
    // On an active object Awake and OnEnable run inside AddComponent and are recorded as "probe.";
    // later hooks use the given tag. Under an inactive parent Awake waits for activation and
    // already sees the tag.
    Probe* MakeProbe(const std::string& tag, GameObject* parent = nullptr) {
        GameObject* g = scene().CreateObject(tag, parent);
        auto* p = g->AddComponent<Probe>();
        p->tag = tag;
        return p;
    }
    // Hands over the calls recorded so far and empties the list, so the next Take shows only what
    // came after.
    std::vector<std::string> Take() {
        auto c = gCalls;
        gCalls.clear();
        return c;
    }
};

TEST_F(EngineTest, HooksRunInFrameOrderAndStartPrecedesFirstUpdate) {
    GameObject* g = scene().CreateObject("a");
    auto* p = g->AddComponent<Probe>();  // Awake ran with the default tag
    p->tag = "a";
    game.Step();
    game.Step();
    // The second frame repeats Update and LateUpdate but not Start, which runs once.
    std::vector<std::string> expected = {"probe.Awake", "probe.OnEnable", "a.Start", "a.Update", "a.LateUpdate",
                                         "a.Update", "a.LateUpdate"};
    EXPECT_EQ(Take(), expected);
}

TEST_F(EngineTest, UpdateGroupsOrderBeatsCreationOrder) {
    MakeProbe("late");
    GameObject* g = scene().CreateObject("early");
    g->AddComponent<EarlyProbe>()->tag = "early";
    game.Step();
    // The first frame contains Start calls, so it is dropped and the second is compared.
    Take();
    game.Step();
    // "early" was created last, yet its group puts it first in LateUpdate as well as in Update.
    std::vector<std::string> expected = {"early.Update", "late.Update", "early.LateUpdate", "late.LateUpdate"};
    EXPECT_EQ(Take(), expected);
}

TEST_F(EngineTest, DestroyIsDeferredToEndOfFrameAndRefsGoStale) {
    Probe* p = MakeProbe("x");
    Ref<Probe> ref(p);
    Ref<GameObject> objRef(p->gameObject());
    game.Step();
    scene().Destroy(p->gameObject());
    scene().Destroy(p->gameObject());  // twice is harmless
    EXPECT_EQ(ref.Get(), p) << "destruction must wait for the end of the frame";
    Take();
    // Destroy was called between frames, so the objects go at the end of this one.
    game.Step();
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(objRef.Get(), nullptr);
    // A flagged object no longer updates; it is disabled and destroyed at the flush.
    std::vector<std::string> expected = {"x.OnDisable", "x.OnDestroy"};
    EXPECT_EQ(Take(), expected);
}

// Many started components in two groups fall in one flush, beside a hole an immediate
// destruction left in the same frame: exactly the others are still found, paused and updated.
TEST_F(EngineTest, ScatteredDestructionsInOneFlushLeaveExactlyTheOthers) {
    std::vector<Probe*> probes;
    // Multiples of 3 are EarlyProbes, so those doomed come from both groups: 0, 6, 12 and 15 from
    // one, 4, 7 and 8 from the other. They include the first, the last and a run of neighbours.
    for (int i = 0; i < 16; ++i) {
        std::string tag = "p" + std::to_string(i);
        if (i % 3 == 0) {
            GameObject* g = scene().CreateObject(tag);
            probes.push_back(g->AddComponent<EarlyProbe>());
            probes.back()->tag = tag;
        } else {
            probes.push_back(MakeProbe(tag));
        }
    }
    game.Step();
    // Takes effect at once, before the deferred destructions below are requested, and leaves a gap
    // for the later flush to cope with.
    scene().DestroyImmediate(probes[5]->gameObject());
    const std::vector<int> doomed = {0, 4, 6, 7, 8, 12, 15};
    for (int i : doomed) scene().Destroy(probes[i]->gameObject());
    game.Step();
    Take();

    // The survivors are 1, 2, 3, 9, 10, 11, 13 and 14.
    std::vector<std::string> expected;
    for (int i = 0; i < 16; ++i)
        if (i != 5 && std::find(doomed.begin(), doomed.end(), i) == doomed.end())
            expected.push_back("p" + std::to_string(i));
    std::vector<Probe*> found;
    // The vector's element type selects what is searched for. Both sides are sorted before the
    // comparison, so the order of discovery does not matter.
    scene().FindComponents(found);
    std::vector<std::string> foundTags;
    for (auto* p : found) foundTags.push_back(p->tag);
    std::sort(foundTags.begin(), foundTags.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(foundTags, sorted);

    scene().SendApplicationPause(true);
    std::vector<std::string> paused = Take();
    std::sort(paused.begin(), paused.end());
    std::vector<std::string> expectedPaused;
    // Appending the suffix keeps the list sorted, because '.' comes before the digits: "p1.Pause"
    // still precedes "p10.Pause".
    for (auto& t : sorted) expectedPaused.push_back(t + ".Pause");
    EXPECT_EQ(paused, expectedPaused);
}

TEST_F(EngineTest, ReusedSlotDoesNotResurrectOldHandle) {
    GameObject* a = scene().CreateObject("a");
    Ref<GameObject> old(a);
    scene().DestroyImmediate(a);
    // The new object may take over the place of the destroyed one. The old reference must still
    // give null and not the newcomer.
    GameObject* b = scene().CreateObject("b");
    EXPECT_EQ(old.Get(), nullptr);
    EXPECT_EQ(Ref<GameObject>(b).Get(), b);
    EXPECT_TRUE(Ref<GameObject>().GetHandle().IsNull());
}

TEST_F(EngineTest, InactiveObjectsSleepUntilActivated) {
    GameObject* parent = scene().CreateObject("parent");
    parent->SetActive(false);
    MakeProbe("child", parent);
    game.Step();
    // Not even Awake has run, because the probe was added beneath an inactive parent.
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);
    game.Step();
    std::vector<std::string> expected = {"child.Awake", "child.OnEnable", "child.Start", "child.Update",
                                         "child.LateUpdate"};
    EXPECT_EQ(Take(), expected);
    parent->SetActive(false);
    // No frame is stepped in between, so OnDisable runs within SetActive itself.
    EXPECT_EQ(Take(), std::vector<std::string>{"child.OnDisable"});
}

TEST_F(EngineTest, ActiveInHierarchyFollowsAncestorsThroughToggleAndReparent) {
    GameObject* root = scene().CreateObject("root");
    GameObject* mid = scene().CreateObject("mid", root);
    GameObject* leaf = scene().CreateObject("leaf", mid);
    GameObject* other = scene().CreateObject("other");
    root->SetActive(false);
    EXPECT_FALSE(leaf->activeInHierarchy());
    GameObject* late = scene().CreateObject("late", leaf);
    EXPECT_FALSE(late->activeInHierarchy()) << "a child made under an inactive parent is inactive";
    // Moving the leaf under an active object wakes it and everything below it, though its old
    // ancestors are still off.
    leaf->transform().SetParent(&other->transform());
    EXPECT_TRUE(leaf->activeInHierarchy());
    EXPECT_TRUE(late->activeInHierarchy());
    mid->SetActive(false);
    root->SetActive(true);
    // The root is on again, but mid's own flag is off and an active parent does not override it.
    EXPECT_FALSE(mid->activeInHierarchy());
    // The opposite move: "late" goes inactive through a change two levels above it.
    leaf->transform().SetParent(&mid->transform());
    EXPECT_FALSE(late->activeInHierarchy());
    mid->SetActive(true);
    EXPECT_TRUE(late->activeInHierarchy());
}

TEST_F(EngineTest, PauseResumeAndQuitReachComponentsThenObjectsAreDestroyed) {
    MakeProbe("s");
    game.Step();
    Take();
    game.Pause();
    game.Resume();
    auto calls = Take();
    // Frames may add other calls around the pause, so the test fixes the first entry and merely
    // looks for the resume.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "s.Pause");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "s.Resume"), calls.end());
    game.Quit();
    // Components hear of the quit while they are still enabled; disabling and destruction follow.
    std::vector<std::string> expected = {"s.Quit", "s.OnDisable", "s.OnDestroy"};
    EXPECT_EQ(Take(), expected);
    EXPECT_TRUE(game.engine().hasQuit());
}

TEST_F(EngineTest, TransformHierarchyComposesAndKeepsWorldPositionOnReparent) {
    GameObject* a = scene().CreateObject("a");
    GameObject* b = scene().CreateObject("b", a);
    a->transform().SetLocalPosition({10, 0, 0});
    a->transform().SetLocalRotation(Quaternion::Euler(0, 0, 90));
    a->transform().SetLocalScale({2, 2, 2});
    b->transform().SetLocalPosition({1, 0, 0});
    // Scale, then rotation, then translation: (1, 0) doubles to (2, 0), turns by 90 degrees to (0,
    // 2) and moves to (10, 2).
    Vector3 p = b->transform().position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    b->transform().SetParent(nullptr);
    Vector3 q = b->transform().position();
    EXPECT_NEAR(q.x, 10, 1e-4);
    EXPECT_NEAR(q.y, 2, 1e-4);
    b->transform().SetParent(&a->transform());
    // Reparenting keeps the world position and recomputes the local one, so putting b back under a
    // yields the original 1.
    EXPECT_NEAR(b->transform().localPosition().x, 1, 1e-4);
    EXPECT_EQ(a->transform().Find("b"), &b->transform());
}

TEST_F(EngineTest, TimeScalesGameClockButNotRealClockAndClampsLongFrames) {
    game.backend().SetFrameDelta(0.5);  // a stall
    game.Step();
    // The game clock's step is capped after a stall, while the real clock takes in the whole half
    // second.
    EXPECT_FLOAT_EQ(Time::deltaTime(), Time::kMaximumDeltaTime);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 0.5f);
    game.backend().SetFrameDelta(0.02);
    Time::SetTimeScale(0.01f);
    game.Step();
    // 0.02 * 0.01 = 0.0002. The unscaled delta ignores the time scale.
    EXPECT_NEAR(Time::deltaTime(), 0.0002f, 1e-7);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.02f, 1e-7);
}

TEST_F(EngineTest, TasksWaitAndDieWithTheirOwner) {
    Probe* p = MakeProbe("t");
    int ticks = 0;
    // The counter is held by reference in the coroutine's frame, so it has to outlive the task.
    // The loop never ends by itself and stops only with its owner.
    auto loop = [](int& n) -> Task {
        for (;;) {
            ++n;
            co_await WaitSeconds{1.0f};
        }
    };
    Tasks::Start(loop(ticks), p);
    EXPECT_EQ(ticks, 1) << "a task runs at once up to its first wait";
    game.backend().SetFrameDelta(0.1);
    // Nine frames of 0.1 make 0.9 seconds, short of the wait. Two more reach 1.1, which leaves
    // room for rounding around 1.0.
    game.Step(9);
    EXPECT_EQ(ticks, 1);
    game.Step(2);
    EXPECT_EQ(ticks, 2);
    scene().Destroy(p->gameObject());
    // Three more seconds would bring further ticks if the task had survived its owner.
    game.Step(30);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(Tasks::Count(), 0u);
}

// ---- content ----

struct Stat {
    // A plain struct, not a component: its own Visit is enough for it to serve as an element of a
    // visited vector.
    std::string name;
    float value = 0;
    void Visit(FieldVisitor& v) {
        v.Field("name", name);
        v.Field("value", value);
    }
};

enum class Side { Left, Right };
}  // namespace
// A template can't be specialised from inside the unnamed namespace, so that is closed here and
// reopened afterwards.
template <>
struct EnumNames<Side> {
    // Listed in the order of the enumerators. The names are what JSON may contain and what the
    // error for a bad value offers.
    static constexpr std::string_view names[] = {"Left", "Right"};
};
namespace {

class Holder : public Component {
public:
    KM_COMPONENT(Holder)
    int count = 3;
    double gold = 0;
    Side side = Side::Left;
    std::vector<Stat> stats;
    // In JSON a reference is a path of child names starting from the object that holds the
    // component, such as "Body/Hand".
    Ref<GameObject> hand;
    Ref<Probe> probe;
    std::string spawns;
    void Visit(FieldVisitor& v) override {
        // Visited through TemplateField, so the text is checked as the id of a known template and
        // not taken as free text.
        v.TemplateField("spawns", spawns);
        v.Field("count", count);
        v.Field("gold", gold);
        v.Field("side", side);
        v.Field("stats", stats);
        v.Field("hand", hand);
        v.Field("probe", probe);
    }
};
KM_REGISTER_COMPONENT(Holder);

// The gold value is larger than a 64-bit integer can hold, so it has to travel as a double. The
// probe's tag "body" lets the test tell whether fields were set before Awake.
nlohmann::json KnightTree() {
    return nlohmann::json::parse(R"({
      "name": "Knight", "position": [1, 2, 3],
      "components": [ { "type": "Holder", "count": 7, "gold": 1.5e20, "side": "Right",
                        "stats": [ { "name": "hp", "value": 10 } ],
                        "hand": "Body/Hand", "probe": "Body" } ],
      "children": [ { "name": "Body", "components": [ { "type": "Probe", "tag": "body" } ],
                      "children": [ { "name": "Hand" } ] } ]
    })");
}

TEST_F(EngineTest, TemplateInstantiatesWithFieldsAndResolvedReferences) {
    ContentLibrary lib;
    std::vector<std::string> errors;
    ASSERT_TRUE(lib.AddTemplate("knight", KnightTree(), errors)) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(gCalls.empty()) << "validation must not wake components";
    // The position passed here replaces the [1, 2, 3] written in the tree.
    GameObject* k = lib.Instantiate(scene(), "knight", {5, 0, 0}, {}, nullptr);
    ASSERT_NE(k, nullptr);
    auto* h = k->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 7);
    EXPECT_DOUBLE_EQ(h->gold, 1.5e20);
    EXPECT_EQ(h->side, Side::Right);
    ASSERT_EQ(h->stats.size(), 1u);
    EXPECT_EQ(h->stats[0].name, "hp");
    ASSERT_NE(h->hand.Get(), nullptr);
    EXPECT_EQ(h->hand->name(), "Hand");
    ASSERT_NE(h->probe.Get(), nullptr);
    EXPECT_EQ(h->probe->tag, "body");
    EXPECT_EQ(k->transform().position(), (Vector3{5, 0, 0}));
    // Awake came after the fields were set.
    EXPECT_EQ(Take().front(), "body.Awake");

    // Copies the live object, with its field values and children.
    GameObject* copy = Clone(*k);
    auto* hc = copy->GetComponent<Holder>();
    EXPECT_EQ(hc->count, 7);
    EXPECT_EQ(hc->side, Side::Right);
    ASSERT_NE(hc->hand.Get(), nullptr);
    EXPECT_NE(hc->hand.Get(), h->hand.Get()) << "a clone's inner references point into the clone";
    // Two steps up from the hand, through Body, must arrive at the copy's own root.
    EXPECT_EQ(hc->hand->transform().parent()->parent()->gameObject(), copy);
}

struct BadContentCase {
    const char* name;
    const char* json;
    // A fragment that has to occur in the first error, so the rest of the wording is free to
    // change.
    const char* expectedPiece;
    friend void PrintTo(const BadContentCase& c, std::ostream* os) { *os << c.name; }
};

class BadContentTest : public EngineTest, public ::testing::WithParamInterface<BadContentCase> {};

TEST_P(BadContentTest, ErrorNamesFileFieldAndValue) {
    ContentLibrary lib;
    std::vector<std::string> errors;
    // The last argument is the file name that errors are reported under; the id "bad" is what the
    // template would be registered as.
    EXPECT_FALSE(lib.AddTemplate("bad", nlohmann::json::parse(GetParam().json), errors, "templates/bad.json"));
    // Guards the errors[0] accesses that follow.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("templates/bad.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(GetParam().expectedPiece), std::string::npos) << errors[0];
    // A template that fails validation is not registered.
    EXPECT_FALSE(lib.HasTemplate("bad"));
}

// The inputs are all well-formed JSON, so the failure comes from AddTemplate and not from the
// parser. Errors locate a value by index, component type and field, such as
// components[0](Holder).count, and go on into vectors of structs as stats[0].value. Each case
// starts with an empty library, so "ghost" and "arow" cannot be known.
INSTANTIATE_TEST_SUITE_P(
    Content, BadContentTest,
    ::testing::Values(
        BadContentCase{"WrongType", R"({"components":[{"type":"Holder","count":"many"}]})",
                       "components[0](Holder).count: expected a whole number, found \"many\""},
        BadContentCase{"UnknownField", R"({"components":[{"type":"Holder","cuont":1}]})", "unknown field 'cuont'"},
        BadContentCase{"UnknownComponent", R"({"components":[{"type":"Nope"}]})", "unknown component type 'Nope'"},
        BadContentCase{"BadEnum", R"({"components":[{"type":"Holder","side":"Up"}]})", "one of: Left, Right"},
        BadContentCase{"MissingReference", R"({"components":[{"type":"Holder","hand":"Body/Foot"}]})",
                       "no object 'Body/Foot'"},
        BadContentCase{"ReferenceWithoutComponent", R"({"components":[{"type":"Holder","probe":""}]})",
                       "has no component"},
        BadContentCase{"NestedStructField", R"({"components":[{"type":"Holder","stats":[{"value":"x"}]}]})",
                       "stats[0].value"},
        BadContentCase{"UnknownNested", R"({"children":[{"template":"ghost"}]})", "unknown template 'ghost'"},
        BadContentCase{"UnknownTemplateId", R"({"components":[{"type":"Holder","spawns":"arow"}]})",
                       "components[0](Holder).spawns: no template 'arow'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace km
