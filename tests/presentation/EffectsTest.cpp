// Effects and sounds: the effect pool's growth, floating numbers on game time, the sound
// manager's rate limit and switch, and the battle's sound names against the built sounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "battle/BattleSounds.h"
#include "battle/DamageSource.h"
#include "battle/EnemyArmy.h"
#include "battle/Entity.h"
#include "core/GameBoot.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/text/TextRenderer.h"
#include "presentation/AudioManager.h"
#include "presentation/ParticleManager.h"
#include "presentation/Shadow.h"
#include "presentation/SimpleRotate.h"
#include "presentation/SpriteTrail.h"
#include "support/GameGlobals.h"
#include "support/TempDir.h"

namespace km::test {
namespace {

const std::filesystem::path kContent = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";

// The library is loaded once, on the first call, and shared by every later test in the process.
// Load errors therefore count as failures of whichever test calls first and are not reported
// again.
std::shared_ptr<ContentLibrary> GameContent() {
    static std::shared_ptr<ContentLibrary> library = [] {
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(kContent / "physics" / "layers.json", errors);
        auto lib = std::make_shared<ContentLibrary>();
        lib->LoadFolder(kContent, errors);
        for (auto& e : errors) ADD_FAILURE() << e;
        return lib;
    }();
    return library;
}

// Audio, game time and the content library are process-wide, so the constructor sets them up
// before the game exists and the destructor puts them back. Tests add what they need to the scene
// and move time on by stepping frames of 0.05 s.
class EffectsTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 0.05;
    EffectsTest() {
        ResetGameGlobals();
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        Audio::Reset();
        ContentLibrary::Set(GameContent());
        game = std::make_unique<HeadlessGame>([] {
            HeadlessGame::Options o;
            o.frameDelta = kFrame;
            return o;
        }());
        scene().CreateObject("Services")->AddComponent<Utils>();
    }
    // The game goes first, so its objects are torn down while the globals they may use are still
    // in place. Some tests leave the time scale at 0, which would freeze the next test's game
    // time.
    ~EffectsTest() override {
        game.reset();
        Time::SetTimeScale(1);
        Audio::Reset();
        ResetGameGlobals();
    }
    Scene& scene() { return game->scene(); }
    // Adding 0.5 rounds to the nearest frame, since a quotient such as 0.3 / 0.05 can land just
    // under 6 and a bare cast would drop a frame. The frames run whatever the time scale is, so
    // with a scale of 0 this is real time passing and not game time.
    void RunSeconds(double s) { game->Step(static_cast<int>(s / kFrame + 0.5)); }

    // The fields are filled in before the component's first frame, so the tests step once after
    // this call before they spawn anything. "Burn" is the name that SpawnEffect and PooledCount
    // look up.
    ParticleManager* MakeEffects() {
        GameObject* g = scene().CreateObject("Effects");
        auto* pm = g->AddComponent<ParticleManager>();
        pm->dmgFloat = "battle/fx/damage_text";
        pm->particles.push_back({"Burn", "battle/fx/burn"});
        return pm;
    }
    AudioManager* MakeAudio() {
        // A second manager removes itself in its first frame, object and all.
        Ref<GameObject> made(ContentLibrary::Get().Instantiate(scene(), "battle/fx/audio", {}, {}, nullptr));
        game->Step();
        // The Ref reads as null once its object is destroyed, so a manager that removed itself
        // comes back as nullptr and not as a dangling pointer.
        GameObject* g = made.Get();
        return g ? g->GetComponent<AudioManager>() : nullptr;
    }
    // Counts by clip name, which can differ from the effect's name: "victory" plays the clip
    // "wavewin". The count goes back to the last ClearHistory().
    size_t Played(const std::string& clip) const {
        size_t n = 0;
        for (auto& r : Audio::history()) n += r.name == clip;
        return n;
    }

    // The temporary folder is declared before the game, so it outlives a game that uses it as its
    // data folder.
    TempDir dir;
    std::unique_ptr<HeadlessGame> game;
};

// Follows the pool count through 3 parked, 0 with all in use, 4 after growing by one, then 3 once
// an effect is lost for good.
TEST_F(EffectsTest, ThePoolGrowsOnlyWhileEveryParkedEffectIsInUse) {
    ParticleManager* pm = MakeEffects();
    game->Step();
    const float after = 30;  // the burn template's own lifetime
    std::vector<Ref<GameObject>> first;
    for (int i = 0; i < 3; ++i) first.emplace_back(pm->SpawnEffect("Burn", {float(i), 0, 0}));
    // Half a second beyond the lifetime, so the check does not hang on the exact frame in which an
    // effect is returned.
    RunSeconds(after + 0.5);
    EXPECT_EQ(pm->PooledCount("Burn"), 3u);
    // Parked effects still count as scene objects, so an unchanged total after spawning means that
    // nothing new was made.
    size_t objects = scene().ObjectCount();

    // Three again: all of them come out of the pool, nothing is made.
    std::set<GameObject*> reused;
    for (int i = 0; i < 3; ++i) reused.insert(pm->SpawnEffect("Burn", {0, 0, 0}));
    EXPECT_EQ(pm->PooledCount("Burn"), 0u);
    for (auto& r : first) EXPECT_TRUE(reused.count(r.Get())) << "a parked burn came back";
    EXPECT_EQ(scene().ObjectCount(), objects);
    // A fourth at once has nothing parked to take, so the pool grows by one.
    GameObject* fourth = pm->SpawnEffect("Burn", {0, 0, 0});
    ASSERT_NE(fourth, nullptr);
    // The set holds the three burns in use, so a pointer outside it must be a new object.
    EXPECT_FALSE(reused.count(fourth));
    RunSeconds(after + 0.5);
    EXPECT_EQ(pm->PooledCount("Burn"), 4u);

    // An effect destroyed with its parent while in use is dropped when it is due back.
    GameObject* parent = scene().CreateObject("Parent");
    Ref<GameObject> carried(pm->SpawnEffect("Burn", {}, parent));
    EXPECT_EQ(pm->PooledCount("Burn"), 3u);
    scene().Destroy(parent);
    // Runs past the moment the lost effect would have been returned, when the pool has to cope
    // with an object that no longer exists. The count must stay at 3 and not climb back to 4.
    RunSeconds(after + 0.5);
    EXPECT_FALSE(carried.Get());
    EXPECT_EQ(pm->PooledCount("Burn"), 3u);
    // Counted afresh, because the parent and the burn it carried have left the scene.
    objects = scene().ObjectCount();
    for (int i = 0; i < 3; ++i) EXPECT_NE(pm->SpawnEffect("Burn", {}), nullptr);
    EXPECT_EQ(scene().ObjectCount(), objects) << "the three left are reused";
}

// The number spawns at y 1, rises one unit a second and fades out over about a second of game
// time.
TEST_F(EffectsTest, FloatingNumbersRiseAndFadeOnGameTime) {
    ParticleManager* pm = MakeEffects();
    game->Step();
    DamageSource hit(nullptr, nullptr, 50, DamageSource::Type::PHYSICAL, false);
    GameObject* text = pm->SpawnDamage({0, 1, 0}, hit);
    ASSERT_NE(text, nullptr);
    Ref<GameObject> ref(text);
    auto* label = text->GetComponent<TextRenderer>();
    float alpha0 = label->color().a;
    game->Step();

    Time::SetTimeScale(0);  // the game paused behind a window
    float y = text->transform().position().y;
    float alpha = label->color().a;
    // Sixty frames, far more than the number's life, so it survives only if its age runs on scaled
    // time.
    RunSeconds(3);
    ASSERT_TRUE(ref.Get()) << "a paused game keeps its numbers";
    EXPECT_FLOAT_EQ(text->transform().position().y, y);
    EXPECT_FLOAT_EQ(label->color().a, alpha);

    Time::SetTimeScale(1);
    RunSeconds(0.5);
    // One frame before the pause and ten after it make 0.55 s: y is 1 + 0.55 and 0.45 of the alpha
    // is left. The tolerance of 0.08 allows for one frame of 0.05 more or less, but not two.
    EXPECT_NEAR(text->transform().position().y, 1.55f, 0.08f) << "one unit a second";
    EXPECT_NEAR(label->color().a, alpha0 * 0.45f, 0.08f) << "half way faded";
    // Brings the total to 1.15 s of game time, past the end of the fade.
    RunSeconds(0.6);
    EXPECT_FALSE(ref.Get());
}

TEST_F(EffectsTest, ASoundStartsAtMostAsOftenAsItsLimitAllows) {
    AudioManager* audio = MakeAudio();
    ASSERT_NE(audio, nullptr);
    Audio::ClearHistory();
    // Five hits within 0.2 s: one plays (four a second at most).
    int accepted = 0;
    // The tries fall at 0, 0.05, 0.1, 0.15 and 0.2 s, all within 0.25 s of the first. The loop's
    // last step then brings the clock to 0.25 s.
    for (int i = 0; i < 5; ++i) {
        accepted += audio->PlayEffect("hit");
        game->Step();
    }
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(Played("hit"), 1u);
    RunSeconds(0.1);
    EXPECT_TRUE(audio->PlayEffect("hit")) << "a quarter second later it plays again";
    EXPECT_TRUE(audio->PlayEffect("sword")) << "each name has its own limit";
    // An unknown name is refused with false and is not an error.
    EXPECT_FALSE(audio->PlayEffect("no_such_effect"));

    // The limit runs on real time: a paused game still rations its sounds.
    Time::SetTimeScale(0);
    // Six frames make 0.3 s of real time, enough for one more hit although game time stands still.
    // The second try comes in the same frame and is refused.
    RunSeconds(0.3);
    EXPECT_TRUE(audio->PlayEffect("hit"));
    EXPECT_FALSE(audio->PlayEffect("hit"));
}

TEST_F(EffectsTest, TheSwitchSilencesEffectsAndIsKeptInTheStore) {
    AudioManager* audio = MakeAudio();
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(AudioManager::Enabled()) << "on for a new player";
    AudioManager::SetEnabled(false);
    // The fallback passed here is 1, so a 0 can only have come from the store.
    EXPECT_EQ(SaveHandler::GetSavedInt("Sfx", 1), 0);
    Audio::ClearHistory();
    EXPECT_FALSE(audio->PlayEffect("tap"));
    BattleSounds::Play("victory");
    EXPECT_TRUE(Audio::history().empty());

    // A later run reads the same switch from the store.
    SaveHandler::SetInt("Sfx", 1, false);
    // The store was written directly, without SetEnabled, so Enabled() must read the stored value
    // and not a copy of its own.
    EXPECT_TRUE(AudioManager::Enabled());
    // The same name was refused above and no frame has passed since, so it was the switch that
    // silenced it and not a missing entry.
    EXPECT_TRUE(audio->PlayEffect("tap"));
}

TEST_F(EffectsTest, ASecondManagerRemovesItselfAndTheFirstKeepsTheBattle) {
    AudioManager* audio = MakeAudio();
    ASSERT_NE(audio, nullptr);
    // MakeAudio already runs the frame in which the second manager removes itself, so this pointer
    // may be null and is never used.
    AudioManager* second = MakeAudio();
    game->Step();
    EXPECT_EQ(AudioManager::Instance(), audio);
    (void)second;
    Audio::ClearHistory();
    BattleSounds::Play("victory");
    // Exactly one play: the second manager neither took over the battle's sounds nor doubled them.
    EXPECT_EQ(Played("wavewin"), 1u);
    scene().Destroy(audio->gameObject());
    game->Step();
    Audio::ClearHistory();
    BattleSounds::Play("victory");
    EXPECT_TRUE(Audio::history().empty()) << "no manager, no sink";
}

// Every sound name the battle can ask for (the code's defaults and the content's hit sounds)
// has an entry whose clip is among the built sounds, and reaches the audio through the sink.
TEST_F(EffectsTest, EveryBattleSoundNameReachesABuiltSound) {
    std::set<std::string> names{"victory"};
    // Built only to read the default death sounds that the code gives an entity.
    Entity defaults;
    names.insert(defaults.deathSounds.begin(), defaults.deathSounds.end());
    for (auto& file : std::filesystem::recursive_directory_iterator(kContent / "templates")) {
        if (file.path().extension() != ".json") continue;
        std::ifstream in(file.path());
        // With exceptions turned off, a malformed file gives a discarded value, which is neither
        // object nor array, so the walk passes over it.
        nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        // Held in a std::function so that the lambda can call itself. It gathers names at any
        // depth: the strings of a "hitsounds" or "deathSounds" array and a plain "hitSound"
        // string. A key of that name with another type of value is walked like any other.
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
            if (j.is_object()) {
                for (auto& [key, value] : j.items()) {
                    if ((key == "hitsounds" || key == "deathSounds") && value.is_array())
                        for (auto& n : value) names.insert(n.get<std::string>());
                    else if (key == "hitSound" && value.is_string())
                        names.insert(value.get<std::string>());
                    else
                        walk(value);
                }
            } else if (j.is_array()) {
                for (auto& e : j) walk(e);
            }
        };
        walk(doc);
    }
    // Guards against an empty success: if the walk found no names, the loop below would check next
    // to nothing.
    ASSERT_GT(names.size(), 6u);

    AudioManager* audio = MakeAudio();
    ASSERT_NE(audio, nullptr);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const AudioEffect* effect = audio->Find(name);
        ASSERT_NE(effect, nullptr) << "no entry in battle/fx/audio";
        EXPECT_TRUE(Audio::HasSound(effect->clip)) << "clip '" << effect->clip << "' is not built";
        // Clearing for each name lets the size check prove that this one call made exactly one
        // sound. The names come from a set, so none is played twice and runs into its own rate
        // limit.
        Audio::ClearHistory();
        BattleSounds::Play(name);
        ASSERT_EQ(Audio::history().size(), 1u);
        EXPECT_EQ(Audio::history()[0].name, effect->clip);
    }
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {

class ShadowTest : public EffectsTest {
protected:
    // Builds a body with a helmet half a unit above it. The helmet's flip and sorting layer are
    // set explicitly so that the test can tell whether the shadow copied them.
    GameObject* Figure() {
        GameObject* g = scene().CreateObject("Figure");
        GameObject* body = scene().CreateObject("Body", g);
        body->AddComponent<SpriteRenderer>()->SetSprite("rigs/knight/torso");
        GameObject* helmet = scene().CreateObject("Helmet", body);
        helmet->transform().SetLocalPosition({0, 0.5f, 0});
        auto* s = helmet->AddComponent<SpriteRenderer>();
        s->SetSprite("rigs/knight/helmet");
        s->SetFlipX(true);
        s->SetSortingLayerName("Heroes");
        return g;
    }
};

TEST_F(ShadowTest, TheShadowCopiesTheFigureAndFollowsIt) {
    GameObject* g = Figure();
    auto* shadow = g->AddComponent<Shadow>();
    // The shadow is built during the component's first frame, not by AddComponent.
    game->Step();
    GameObject* container = shadow->shadowsContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->name(), "Shadows");
    Transform* helmet = container->transform().Find("Body/Helmet");
    ASSERT_NE(helmet, nullptr) << "the copy keeps the figure's names and nesting";
    auto* copy = helmet->gameObject()->GetComponent<SpriteRenderer>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sprite(), "rigs/knight/helmet");
    EXPECT_TRUE(copy->flipX());
    EXPECT_EQ(copy->sortingLayerName(), "Heroes");
    EXPECT_EQ(copy->sortingOrder(), -101);
    EXPECT_EQ(copy->material(), ShadowsController::Material());

    g->transform().SetPosition({4, 2, 0});
    game->Step();
    Vector3 p = helmet->position();
    // The helmet itself is at (4, 2.5), so its shadow is offset by (0.3, 0.025).
    EXPECT_NEAR(p.x, 4.3f, 1e-4f);
    EXPECT_NEAR(p.y, 2.525f, 1e-4f);

    shadow->MirrorShadow();
    // Mirroring negates the sideways offset, 4 - 0.3 = 3.7, and takes effect without a step.
    EXPECT_NEAR(helmet->position().x, 3.7f, 1e-4f) << "turned round, it falls to the other side";

    // This path starts at the figure and finds the real helmet, while the variable helmet is its
    // shadow copy.
    g->transform().Find("Body/Helmet")->gameObject()->SetActive(false);
    shadow->UpdateShadows();
    EXPECT_FALSE(helmet->gameObject()->activeSelf()) << "armour taken off leaves the shadow too";

    shadow->DestroyShadow();
    EXPECT_EQ(shadow->shadowsContainer(), nullptr);
    EXPECT_EQ(g->transform().Find("Shadows"), nullptr);
}

TEST_F(ShadowTest, ALoneSpriteCarriesItsShadowAndNoneIsMadeWhenSwitchedOff) {
    GameObject* lone = scene().CreateObject("Coin");
    lone->AddComponent<SpriteRenderer>()->SetSprite("icons/coin");
    GameObject* flat = scene().CreateObject("Flat");
    auto* shadow = lone->AddComponent<Shadow>();
    // Set before the first frame, because that is when the shadow is made and the pre-made one is
    // hidden.
    shadow->flatShadow = flat;
    game->Step();
    ASSERT_NE(shadow->shadowsContainer(), nullptr);
    EXPECT_EQ(shadow->shadowsContainer()->parent(), lone);
    EXPECT_FALSE(flat->activeSelf()) << "the pre-made shadow gives way";
    shadow->DestroyShadow();
    EXPECT_TRUE(flat->activeSelf());

    // The flag is static and shared by all tests. It must be false while the step runs, since that
    // is when a shadow would be made, and it is restored before the checks.
    ShadowsController::shadowsEnabled = false;
    GameObject* g = Figure();
    auto* off = g->AddComponent<Shadow>();
    game->Step();
    ShadowsController::shadowsEnabled = true;
    EXPECT_EQ(off->shadowsContainer(), nullptr);
    EXPECT_EQ(g->transform().Find("Shadows"), nullptr);
}

TEST_F(EffectsTest, ATrailFollowsItsSpriteOneFrameBehindPerCopy) {
    GameObject* g = scene().CreateObject("Arrow");
    auto* own = g->AddComponent<SpriteRenderer>();
    own->SetSprite("weapons/arrow");
    own->SetSortingOrder(20);
    auto* trail = g->AddComponent<SpriteTrail>();
    trail->frameCount = 3;
    game->Step();
    // Three copies plus the sprite itself, which comes last. Copy i has alpha i / 3, so the oldest
    // is at 0 and the newest at 2/3.
    ASSERT_EQ(trail->trail.size(), 4u);
    EXPECT_EQ(trail->trail.back().Get(), own);
    EXPECT_FLOAT_EQ(trail->trail[0]->color().a, 0) << "the oldest is invisible";
    EXPECT_NEAR(trail->trail[2]->color().a, 2.0f / 3, 1e-5f);
    EXPECT_EQ(trail->trail[2]->color().r, 1);
    EXPECT_EQ(trail->trail[2]->color().g, 0);
    for (int frame = 1; frame <= 4; ++frame) {
        g->transform().SetPosition({float(frame), 0, 0});
        game->Step();
    }
    // The sprite is at 4: the newest copy shows where it was a frame ago, and so on back.
    EXPECT_FLOAT_EQ(trail->trail[2]->transform().position().x, 4);
    // Copies 2, 1 and 0 stand at x 4, 3 and 2, one frame's move apart. They hold world positions
    // of their own and are not carried along by the sprite.
    EXPECT_FLOAT_EQ(trail->trail[1]->transform().position().x, 3);
    EXPECT_FLOAT_EQ(trail->trail[0]->transform().position().x, 2);
    // One below the sprite's order of 20, so the trail is drawn behind it.
    EXPECT_EQ(trail->trail[0]->sortingOrder(), 19);

    // Taken out of the list first, because the list belongs to a component that is destroyed along
    // with the arrow.
    Ref<SpriteRenderer> copy = trail->trail[0];
    scene().Destroy(g);
    game->Step();
    EXPECT_FALSE(copy.Get()) << "the copies go with their sprite";
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {

// Counts what reaches the mixer.
class CountingDevice : public IAudioDevice {
public:
    // A name's first shot starts from zero. Reading a missing name with [] adds it with a count of
    // 0.
    std::map<std::string, int> shots;
    void PlayOneShot(const std::string& name, const std::filesystem::path&, float) override {
        ++shots[name];
    }
    void PlayMusic(const std::string&, const std::filesystem::path&, float, bool) override {}
    void StopMusic() override {}
    void SetMusicVolume(float) override {}
    void SetPaused(bool) override {}
};

TEST_F(EffectsTest, AFightIsHeardThroughTheSoundManager) {
    auto device = std::make_shared<CountingDevice>();
    Audio::SetDevice(device);
    // The fixture's game is destroyed before another is built with its own boot, so the two never
    // exist together. The new one keeps the default frame length, so RunSeconds, which divides by
    // kFrame, does not fit it.
    game.reset();
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.boot = [](Scene& s) {
        // A failed ASSERT returns from this lambda only, so the test body would carry on without a
        // sound manager.
        ASSERT_TRUE(BootScene(s, "scenes/battle"));
        ContentLibrary::Get().Instantiate(s, "battle/fx/audio", {}, {}, nullptr);
    };
    game = std::make_unique<HeadlessGame>(o);
    game->RunFor(60);
    // Detaches the device from the audio; the local shared_ptr keeps its counts readable.
    Audio::SetDevice(nullptr);
    int hits = device->shots["sword"] + device->shots["hit"] + device->shots["arrow"] +
               device->shots["arrowhit"];
    EXPECT_GT(hits, 10);
    EXPECT_GT(device->shots["death"], 0);
    EXPECT_GT(device->shots["wavewin"], 0) << "the first wave was won and heard";
    // The lookups above have added their names to the map, so those are checked here even if they
    // were never heard.
    for (auto& [name, n] : device->shots) EXPECT_TRUE(Audio::HasSound(name)) << name;
}

TEST_F(EffectsTest, TurnersSpinAndHoldTheirWorldRotationAndSize) {
    GameObject* spinner = scene().CreateObject("Spinner");
    spinner->AddComponent<SimpleRotate>()->speed = {0, 0, 90};
    GameObject* parent = scene().CreateObject("Parent");
    parent->transform().SetRotation(Quaternion::Euler(0, 0, 45));
    // A turned and unevenly scaled parent, so that the label has something to undo. To keep a
    // world size of 1 its local scale must be 1 / 2 and 1 / 4.
    parent->transform().SetLocalScale({2, 4, 1});
    GameObject* label = scene().CreateObject("Label", parent);
    auto* hold = label->AddComponent<EnsureGlobalRotation>();
    hold->rotation = {0, 0, 10};
    hold->scale = {1, 1, 1};
    RunSeconds(1);
    // Twenty frames at 90 degrees a second turn 4.5 degrees each, so a tolerance of 2 still
    // catches a missed or extra frame.
    EXPECT_NEAR(spinner->transform().rotation().EulerAngles().z, 90, 2);
    EXPECT_NEAR(label->transform().rotation().EulerAngles().z, 10, 0.01f);
    EXPECT_NEAR(label->transform().localScale().x, 0.5f, 1e-5f);
    EXPECT_NEAR(label->transform().localScale().y, 0.25f, 1e-5f);
}

}  // namespace
}  // namespace km::test
