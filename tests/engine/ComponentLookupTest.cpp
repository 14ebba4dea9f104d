// Finding components by type and running only the per-frame hooks a class has: both remember
// what they learnt per class, so each case below has two components of one class, or a class
// that reaches its hook in a way a quick look could miss.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"

namespace km {
namespace {

std::vector<std::string> gCalls;

class Tappable {
public:
    virtual ~Tappable() = default;
    virtual std::string Tap() = 0;
};

// Tappable sits second among the bases, so the Tappable inside is not at the component's own
// address: a cast that forgot the offset would hand back the wrong object.
class Padding {
public:
    virtual ~Padding() = default;
    double filler[3] = {1, 2, 3};
};
class Door : public Component, public Padding, public Tappable {
public:
    std::string name;
    std::string Tap() override { return "door " + name; }
};
class Lamp : public Component {};

// Each reaches a hook differently; all must run.
class Ticking : public Component {
public:
    void Update() override { gCalls.push_back("Ticking.Update"); }
};
class TickingChild : public Ticking {};  // inherits the override from a class between
class Hidden : public Component {
    void LateUpdate() override { gCalls.push_back("Hidden.LateUpdate"); }  // private
};
class Stepping : public Component {
public:
    void FixedUpdate() override { gCalls.push_back("Stepping.FixedUpdate"); }
    void Update(int) {}  // an overload beside the hook
    void Update() override { gCalls.push_back("Stepping.Update"); }
};
class FromContent : public Component {
public:
    KM_COMPONENT(FromContent)
    void Update() override { gCalls.push_back("FromContent.Update"); }
};
KM_REGISTER_COMPONENT(FromContent);

class ComponentLookupTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    HeadlessGame game{{}};
    Scene& scene() { return game.scene(); }
};

TEST_F(ComponentLookupTest, CastsGiveTheRightObjectForEveryComponentOfAClass) {
    GameObject* a = scene().CreateObject("a");
    GameObject* b = scene().CreateObject("b");
    a->AddComponent<Lamp>();
    Door* first = a->AddComponent<Door>();
    Door* second = b->AddComponent<Door>();
    first->name = "one";
    second->name = "two";
    for (int round = 0; round < 2; ++round) {  // the first round learns, the second reuses
        ASSERT_NE(a->GetComponent<Tappable>(), nullptr);
        EXPECT_EQ(a->GetComponent<Tappable>()->Tap(), "door one");
        EXPECT_EQ(b->GetComponent<Tappable>()->Tap(), "door two");
        EXPECT_EQ(b->GetComponent<Door>(), second);
        EXPECT_EQ(b->GetComponent<Lamp>(), nullptr);
        EXPECT_EQ(a->GetComponent<Component>(), a->components().front().get());
        std::vector<Tappable*> all;
        scene().FindComponents(all);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0]->Tap() + "," + all[1]->Tap(), "door one,door two");
    }
    scene().Destroy(first);
    EXPECT_EQ(a->GetComponent<Tappable>(), nullptr) << "a component on its way out is not found";
}

TEST_F(ComponentLookupTest, EveryOverriddenHookRunsHoweverTheClassReachesIt) {
    GameObject* g = scene().CreateObject("g");
    g->AddComponent<Lamp>();
    g->AddComponent<Ticking>();
    g->AddComponent<TickingChild>();
    g->AddComponent<Hidden>();
    g->AddComponent<Stepping>();
    ContentLibrary& lib = ContentLibrary::Get();
    std::vector<std::string> errors;
    ASSERT_TRUE(lib.AddTemplate(
        "test/from_content", nlohmann::json::parse(R"({"components": [{"type": "FromContent"}]})"),
        errors))
        << (errors.empty() ? "" : errors[0]);
    lib.Instantiate(scene(), "test/from_content", {}, {}, nullptr);
    game.Step();
    gCalls.clear();
    game.Step(6);  // a tenth of a second: fixed steps fall on some frames, not all
    std::map<std::string, int> count;
    for (auto& c : gCalls) ++count[c];
    EXPECT_EQ(count["Ticking.Update"], 12) << "the class and the one derived from it, each frame";
    EXPECT_EQ(count["Hidden.LateUpdate"], 6);
    EXPECT_EQ(count["Stepping.Update"], 6);
    EXPECT_EQ(count["FromContent.Update"], 6);
    EXPECT_GE(count["Stepping.FixedUpdate"], 1);
    EXPECT_EQ(count.size(), 5u);
}

}  // namespace
}  // namespace km
