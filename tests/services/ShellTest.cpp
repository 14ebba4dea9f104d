/*
 * Drives the game's shell in a headless run with taps, back presses and simulated time, covering
 * the intro, the connection check and its message popup, the options window and the rate-us
 * offers. The base fixture resets the global state and leaves building the world to Boot, while
 * the intro and connection tests fill a HeadlessGame of their own with a smaller scene. Restart
 * ends the run and boots a new one on the same data folder, which is how the tests see what a save
 * keeps. Pointers into a scene die with it, so tests look objects up again after a restart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/GameBoot.h"
#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "platform/Reachability.h"
#include "platform/ScriptedLinkService.h"
#include "presentation/AudioManager.h"
#include "presentation/GraphicsSwitch.h"
#include "presentation/UIStack.h"
#include "services/GDPRManager.h"
#include "services/InfoScreen.h"
#include "services/InternetConnectionChecker.h"
#include "services/IntroManager.h"
#include "services/OptionsWindow.h"
#include "services/RateUsScreen.h"
#include "services/VibraManager.h"
#include "support/GameGlobals.h"
#include "support/SourceContent.h"
#include "support/TempDir.h"

namespace km {
namespace {

// Haptics that a test can turn on, recording what was played.
class RecordingHaptics : public IHaptics {
public:
    // Keeps a reference because the haptics object itself moves into the scene's VibraManager,
    // where the test can no longer reach it. The vector must outlive the last call to Play.
    explicit RecordingHaptics(std::vector<HapticImpact>& played) : played_(played) {}
    bool Supported() const override { return true; }
    void Play(HapticImpact impact) override { played_.push_back(impact); }

private:
    std::vector<HapticImpact>& played_;
};

class ShellTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Null until a test boots a world. Being declared after dir, it is destroyed before the folder
    // it was given.
    std::unique_ptr<HeadlessGame> game;

    // The first call loads the content library before the suite's first test. The call in SetUp
    // then reuses that library, reading only the layers file again.
    static void SetUpTestSuite() { test::InstallSourceContent(); }
    void SetUp() override {
        test::InstallSourceContent();
        test::ResetGameGlobals();
        Audio::Reset();
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);  // the sounds the switches silence
    }
    void TearDown() override {
        // The game goes before the reset, because the reset forgets the back stack's frames
        // without undoing them and so counts on their scene being gone.
        game.reset();
        test::ResetGameGlobals();
        Audio::Reset();
    }

    // What differs between the worlds that Boot can build. The unique_ptr makes it move-only, so a
    // filled World has to be handed over with std::move.
    struct World {
        bool consent = false;
        std::unique_ptr<IHaptics> haptics;  // null: the desktop's
    };

    // The store, the timeouts, the sound manager, the game state and the shell, as the main
    // screen has them.
    void Boot() { Boot(World{}); }
    // The boot callback refers to the parameter world, so it has to run before this method
    // returns. A failed ASSERT inside the callback leaves only the callback: the failure is
    // recorded, but Boot carries on with a half-built scene.
    void Boot(World world) {
        // Drops a game left from an earlier Boot first, so that two worlds with the same sole
        // managers never exist together.
        game.reset();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        // Twenty frames to a simulated second, so RunFor(0.5) is about ten frames. Checks around a
        // timer need a margin of more than one such frame.
        o.frameDelta = 0.05;
        o.boot = [&world](Scene& s) {
            GameObject* services = s.CreateObject("Services");
            services->AddComponent<SaveHandler>();
            services->AddComponent<Utils>();
            auto* vibra = s.CreateObject("Vibra")->AddComponent<VibraManager>();
            // With no haptics given, VibraManager keeps the ones it has by itself, which is the
            // case the desktop test looks at.
            if (world.haptics) vibra->UseHaptics(std::move(world.haptics));
            s.CreateObject("EventSystem")->AddComponent<EventSystem>();
            const ContentLibrary& content = ContentLibrary::Get();
            ASSERT_NE(content.Instantiate(s, "battle/fx/audio", {}, {}, nullptr), nullptr);
            s.CreateObject("Game")->AddComponent<GameManager>();
            if (world.consent) {
                // Answered before, so the first-launch screen stays shut.
                GDPRManager::SetInitialSet(true);
                ASSERT_NE(content.Instantiate(s, "consent/consent", {}, {}, nullptr), nullptr);
            }
            ASSERT_NE(content.Instantiate(s, "shell/shell", {}, {}, nullptr), nullptr);
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step(2);
    }
    void Restart() { Restart(World{}); }
    // Quits the running game before destroying it, then boots on the same folder. Static state is
    // not reset here, since only SetUp and TearDown call ResetGameGlobals. The game must have been
    // booted already.
    void Restart(World world) {
        game->Quit();
        game.reset();
        Boot(std::move(world));
    }

    // Taps the middle of the target at its place on the screen, so the tap travels through the
    // game's input as a player's would instead of calling the button. A null target or one without
    // a RectTransform fails the test, but the ASSERT returns from this helper only and the caller
    // goes on.
    void TapUi(GameObject* target) {
        ASSERT_NE(target, nullptr);
        auto* rt = target->GetComponent<RectTransform>();
        ASSERT_NE(rt, nullptr) << target->name();
        Rect r = rt->rect();
        // The transforms apply from right to left: the rect's own space to the canvas, then the
        // canvas to the screen. A rect with x -60 and width 120 has its middle at -60 + 60 = 0 in
        // its own space.
        Vector2 at = (rt->canvas()->CanvasToScreen(nullptr) * rt->toCanvas())
                         .Apply({r.x + r.width / 2, r.y + r.height / 2});
        game->Tap(at);
    }
    // Paths are relative to the Shell object, not to the scene. The result is null when either the
    // shell or the path is missing, and TapUi turns that into a failure.
    GameObject* Find(std::string_view path) {
        GameObject* shell = game->scene().Find("Shell");
        Transform* t = shell ? shell->transform().Find(path) : nullptr;
        return t ? t->gameObject() : nullptr;
    }
};

// ---------------- intro ----------------

TEST_F(ShellTest, IntroBuildsTheMainScreenAfterItsDelayAndGoes) {
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.frameDelta = 0.05;
    // Boots from the intro's own scene file instead of Boot's hand-made world, so the delay and
    // the next scene are the ones the content sets.
    o.boot = [](Scene& s) { ASSERT_TRUE(BootScene(s, "scenes/intro")); };
    game = std::make_unique<HeadlessGame>(o);
    game->Step();
    auto* intro = game->scene().FindComponent<IntroManager>();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->nextScene, "scenes/main");
    const float delay = intro->loadDelay;
    // The checks below sit 0.3 s before and 0.3 s after the delay. A delay of 2 s would be looked
    // at near 1.7 s and 2.3 s, while one of 0.3 s or less would leave no time before the first
    // look.
    ASSERT_GT(delay, 0.5f);

    game->RunFor(delay - 0.3);
    EXPECT_EQ(GameManager::Instance(), nullptr) << "the game scene waits for the delay";
    EXPECT_NE(game->scene().Find("Intro"), nullptr);

    game->RunFor(0.6);
    EXPECT_NE(GameManager::Instance(), nullptr) << "the main screen was built";
    EXPECT_NE(OptionsWindow::Instance(), nullptr);
    EXPECT_EQ(game->scene().Find("Intro"), nullptr) << "the intro is gone";
    // Two more delays pass, time enough for a timer that wrongly repeated to build a second main
    // screen, which the count of GameManagers would show.
    game->RunFor(2 * delay);
    EXPECT_EQ(game->scene().FindComponent<IntroManager>(), nullptr);
    std::vector<GameManager*> states;
    game->scene().FindComponents(states);
    EXPECT_EQ(states.size(), 1u) << "built once";
}

TEST_F(ShellTest, IntroWhoseNextSceneCannotBeBuiltStaysWithTheFaultLogged) {
    // Set up before the game exists, so that the message is caught whenever during the run it is
    // logged.
    test::LogCapture log;
    HeadlessGame::Options o;
    o.dataDir = dir.path();
    o.frameDelta = 0.05;
    o.boot = [](Scene& s) {
        auto* intro = s.CreateObject("Intro")->AddComponent<IntroManager>();
        intro->nextScene = "scenes/nowhere";
        intro->loadDelay = 0.5f;
    };
    game = std::make_unique<HeadlessGame>(o);
    // Three times the 0.5 s delay, so the load has surely been tried by the time the intro is
    // looked for.
    game->RunFor(1.5);
    EXPECT_NE(game->scene().Find("Intro"), nullptr);
    EXPECT_TRUE(log.Contains("cannot load the scene 'scenes/nowhere'"));
}

// ---------------- connection and messages ----------------

class ConnectionTest : public ShellTest {
protected:
    // Not owned: the checker holds the scripted connection, so this pointer is good only while the
    // game lives.
    ScriptedReachability* reach = nullptr;
    InfoScreen* info = nullptr;

    void SetUp() override {
        ShellTest::SetUp();
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.frameDelta = 0.05;
        o.boot = [this](Scene& s) {
            auto* checker = s.CreateObject("Connection")->AddComponent<InternetConnectionChecker>();
            auto scripted = std::make_unique<ScriptedReachability>();
            // Checks stay unanswered until a test calls Answer, which makes the time before the
            // first answer visible.
            scripted->answerAtOnce = false;
            // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
            // The script is handed over before the first Step, so that even the first periodic
            // check is counted on it.
            reach = scripted.get();
            checker->UseReachability(std::move(scripted));
            GameObject* overlay = s.CreateObject("Overlay");
            overlay->AddComponent<Canvas>();
            ASSERT_NE(ContentLibrary::Get().Instantiate(s, "ads/info_screen", {}, {}, overlay),
                      nullptr);
        };
        game = std::make_unique<HeadlessGame>(o);
        game->Step();
        info = InfoScreen::Instance();
        ASSERT_NE(info, nullptr);
    }
    std::string Message() { return info->text->text(); }
};

// Follows the checker from knowing nothing, through a connection found, to a connection lost. A
// refused request starts a check of its own, while the message appears only when the caller passes
// true.
TEST_F(ConnectionTest, ARefusedRequestChecksAgainAtOnceAndSaysWhy) {
    InternetConnectionChecker* checker = InternetConnectionChecker::Instance();
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(reach->checks, 1) << "the periodic checks start with the checker";
    EXPECT_FALSE(checker->internetReady) << "nothing is known before the first answer";

    EXPECT_FALSE(checker->checkInternetConnection(true));
    EXPECT_EQ(reach->checks, 2) << "a new check at once, not in ten seconds";
    EXPECT_TRUE(info->isOpen);
    EXPECT_EQ(Message(), "No internet\nconnection!");
    // The looks at 1.0 s and 1.4 s lie on either side of the popup's 1.2 s.
    game->RunFor(1.0);
    EXPECT_TRUE(info->isOpen);
    game->RunFor(0.4);
    EXPECT_FALSE(info->isOpen) << "closed by itself after 1.2 s";

    EXPECT_FALSE(checker->checkInternetConnection(false));
    EXPECT_FALSE(info->isOpen) << "no message unless asked";
    reach->Answer();
    EXPECT_TRUE(checker->internetReady);
    // The count is remembered instead of written out, so the checks that follow do not depend on
    // how many were made up to here.
    const int checks = reach->checks;
    EXPECT_TRUE(checker->checkInternetConnection(true));
    EXPECT_EQ(reach->checks, checks) << "a known connection needs no check";

    // A little more than one interval, so exactly one periodic check falls due. The margin is far
    // below a second interval.
    game->RunFor(InternetConnectionChecker::kCheckInterval + 0.3);
    EXPECT_EQ(reach->checks, checks + 1) << "the next periodic check";
    // The script reports the state it has when it answers, so connected has to change before
    // Answer is called.
    reach->connected = false;
    reach->Answer();
    EXPECT_FALSE(checker->checkInternetConnection(false));
}

// At the second look 1.8 s have passed since the first message, but only 0.8 s of the second one's
// 1.2 s. If the first timer still ran, the popup would have closed at 1.5 s. After 0.6 s more the
// second message is at 1.4 s and gone.
TEST_F(ConnectionTest, ANewMessageReplacesTheShownOneAndRestartsItsTime) {
    info->showNoAdsInfo();
    EXPECT_EQ(Message(), "No available ads!\nTry later!");
    game->RunFor(1.0);
    info->showNoInternetInfo();
    EXPECT_EQ(Message(), "No internet\nconnection!");
    game->RunFor(0.8);  // past the first message's 1.5 s
    EXPECT_TRUE(info->isOpen);
    game->RunFor(0.6);
    EXPECT_FALSE(info->isOpen);
    EXPECT_EQ(UIStack::Default().Count(), 0u) << "no stack frame, so back passes it by";
}

// ---------------- options ----------------

TEST_F(ShellTest, SoundSwitchesActAtOnceAndHoldAcrossARestart) {
    Boot();
    // Belongs to this run's scene and must not be used after the restart below, which is why the
    // last check finds the source again.
    auto* music = Find("Windows/Options/Music")->GetComponent<AudioSource>();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(Audio::music(), music->clip) << "a fresh save plays the music";

    TapUi(Find("TopBar/OptionsButton"));
    OptionsWindow* options = OptionsWindow::Instance();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isOpen);
    // Lets the window finish opening, so that the next tap reaches its switches.
    game->RunFor(0.5);

    AudioManager* sounds = AudioManager::Instance();
    ASSERT_NE(sounds, nullptr);
    EXPECT_TRUE(sounds->PlayEffect("tap"));
    TapUi(Find("Windows/Options/Window/Rows/Sound/Toggle"));
    game->RunFor(0.5);
    EXPECT_FALSE(sounds->PlayEffect("tap")) << "effects are silent at once";
    EXPECT_EQ(Audio::music(), music->clip) << "the music plays on";
    EXPECT_EQ(options->sfxSwitch->State(), 0);

    TapUi(Find("Windows/Options/Window/Rows/Music/Toggle"));
    EXPECT_EQ(Audio::music(), "") << "the track stops";
    EXPECT_FALSE(music->enabled());
    EXPECT_EQ(options->musicSwitch->State(), 0);

    // Both switches are off at this point, so the new run has to read two values that differ from
    // those of a fresh save.
    Restart();
    options = OptionsWindow::Instance();
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(OptionsWindow::MusicOn());
    EXPECT_FALSE(OptionsWindow::SfxOn());
    EXPECT_EQ(Audio::music(), "") << "a restart keeps the music off";
    EXPECT_EQ(options->musicSwitch->State(), 0);
    EXPECT_EQ(options->sfxSwitch->State(), 0);
    EXPECT_FALSE(AudioManager::Instance()->PlayEffect("tap"));

    // Switched back by direct calls with the window closed: the effect on the sound must come from
    // the toggles themselves, not from the window being open.
    options->ToggleMusic();
    options->ToggleSfx();
    EXPECT_EQ(Audio::music(), Find("Windows/Options/Music")->GetComponent<AudioSource>()->clip);
    EXPECT_TRUE(AudioManager::Instance()->PlayEffect("tap"));
}

TEST_F(ShellTest, BackAndCloseUndoTheOptionsWindow) {
    Boot();
    OptionsWindow* options = OptionsWindow::Instance();
    ASSERT_NE(options, nullptr);
    // Each way of closing starts from a freshly opened window. The empty stack matters as much as
    // the closed window, because a frame left behind would swallow a later back press.
    for (bool useBack : {true, false}) {
        SCOPED_TRACE(useBack ? "back key" : "close button");
        TapUi(Find("TopBar/OptionsButton"));
        game->RunFor(0.5);
        ASSERT_TRUE(options->isOpen);
        if (useBack)
            game->PressBack();
        else
            TapUi(Find("Windows/Options/Window/Close"));
        game->RunFor(0.5);
        EXPECT_FALSE(options->isOpen);
        EXPECT_EQ(UIStack::Default().Count(), 0u);
    }
}

TEST_F(ShellTest, HapticsUnsupportedOnTheDesktopHideTheVibrationSwitch) {
    Boot();
    ASSERT_NE(VibraManager::Instance(), nullptr);
    EXPECT_FALSE(VibraManager::Instance()->isVibraReady());
    VibraManager::Instance()->playVibraHeavy();  // nothing to drive, and nothing breaks
    // The row is checked after opening the window, so that a switch shown or hidden at that moment
    // counts.
    OptionsWindow::Instance()->OpenInStack();
    EXPECT_FALSE(Find("Windows/Options/Window/Rows/Vibration")->activeSelf());

    std::vector<HapticImpact> played;
    World world;
    world.haptics = std::make_unique<RecordingHaptics>(played);
    Restart(std::move(world));
    VibraManager* vibra = VibraManager::Instance();
    ASSERT_TRUE(vibra->isVibraReady());
    OptionsWindow::Instance()->OpenInStack();
    EXPECT_TRUE(Find("Windows/Options/Window/Rows/Vibration")->activeSelf());
    vibra->playVibraHeavy();
    vibra->playVibraLight();
    // A heavy vibration is played as a Medium impact, not as the strongest one its name suggests.
    EXPECT_EQ(played, (std::vector<HapticImpact>{HapticImpact::Medium, HapticImpact::Light}));
    // A fresh save has vibration on, so one toggle turns it off and the list keeps its two
    // entries.
    OptionsWindow::Instance()->ToggleVibra();
    vibra->playVibraHeavy();
    EXPECT_EQ(played.size(), 2u) << "switched off in the options";
}

TEST_F(ShellTest, PrivacyButtonReopensTheConsentScreenWhereThereIsOne) {
    Boot();
    OptionsWindow::Instance()->OpenInStack();
    EXPECT_FALSE(Find("Windows/Options/Window/Rows/Privacy")->activeSelf());

    World world;
    world.consent = true;
    Restart(std::move(world));
    GDPRManager* consent = GDPRManager::Instance();
    ASSERT_NE(consent, nullptr);
    EXPECT_FALSE(consent->anyScreenOpen);
    TapUi(Find("TopBar/OptionsButton"));
    game->RunFor(0.5);
    // Asks for the whole chain of parents, since the button can be tapped only if the window is
    // showing too. The check without a consent screen reads the row's own flag instead.
    ASSERT_TRUE(Find("Windows/Options/Window/Rows/Privacy")->activeInHierarchy());
    TapUi(Find("Windows/Options/Window/Rows/Privacy/Button"));
    EXPECT_TRUE(consent->anyScreenOpen);
}

// ---------------- rate us ----------------

enum class Answer { Good, Bad, Cross, Back, QuitWhileOpen };

// One offer and its answer. With {5, Answer::Good}, four level-ups must pass without the popup and
// the fifth must show it.
struct RateStep {
    int levelUps;  // counted level-ups until the popup is expected, not one earlier
    Answer answer;
};

// The name becomes part of the test's name in GoogleTest, so it must be unique here and hold only
// letters, digits and underscores.
struct RateCase {
    const char* name;
    std::vector<RateStep> steps;
    std::vector<std::string> links;  // what the answers opened, in order
};

class RateUsTest : public ShellTest, public ::testing::WithParamInterface<RateCase> {
protected:
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();

    // Needed after every Boot or Restart, because links_ points at a service that is destroyed
    // with its screen.
    void UseLinks() {
        // The link service belongs to the screen; what it opened is copied out after each
        // answer, since a restart makes a new screen.
        auto links = std::make_unique<ScriptedLinkService>();
        links_ = links.get();
        RateUsScreen::Instance()->UseLinkService(std::move(links));
    }
    void LevelUp() {
        GameManager::Instance()->LevelUp();
        game->Step();
    }
    bool Shown() { return RateUsScreen::Instance()->isOpen; }
    // Gives one answer to the open popup and collects the links it opened. Quitting returns early:
    // the restart has already replaced the screen and the link service, so there is nothing to
    // close or to copy.
    void Answer(Answer a) {
        game->RunFor(0.5);  // fully open, so it takes taps
        switch (a) {
            case Answer::Good:
                TapUi(Find("Windows/RateUs/Window/Buttons/Confirm"));
                break;
            case Answer::Bad:
                TapUi(Find("Windows/RateUs/Window/Buttons/Cancel"));
                break;
            case Answer::Cross:
                TapUi(Find("Windows/RateUs/Cross"));
                break;
            case Answer::Back:
                game->PressBack();
                break;
            case Answer::QuitWhileOpen:
                Restart();
                UseLinks();
                return;
        }
        game->RunFor(0.5);
        opened->insert(opened->end(), links_->opened.begin(), links_->opened.end());
        // Cleared after copying, or the next answer would add the same links a second time.
        links_->opened.clear();
    }

    ScriptedLinkService* links_ = nullptr;
};

TEST_P(RateUsTest, IsOfferedOnTheCountedLevelUpsUntilAnswered) {
    Boot();
    UseLinks();
    int total = 0;
    for (const RateStep& step : GetParam().steps) {
        // Starts at 1 because the last level-up of the step is the one that must show the popup. A
        // step of 10 gives nine silent level-ups here and the tenth after the loop.
        for (int i = 1; i < step.levelUps; ++i) {
            LevelUp();
            ++total;
            ASSERT_FALSE(Shown()) << "offered early, at counted level-up " << total;
        }
        LevelUp();
        ++total;
        ASSERT_TRUE(Shown()) << "not offered at counted level-up " << total;
        Answer(step.answer);
        EXPECT_FALSE(Shown()) << "closed after the answer";
    }
    // Forty is four times the longest wait among the cases, so an offer still pending would come
    // up within it.
    for (int i = 0; i < 40; ++i) {
        LevelUp();
        ASSERT_FALSE(Shown()) << "offered again " << i + 1 << " level-ups after the last answer";
    }
    EXPECT_EQ(*opened, GetParam().links);
    EXPECT_LE(RateUsScreen::RatesProposed(), 3);
}

const std::string kStore = "https://kettlemark.games/store/details?id=games.kettlemark.idle";
const std::string kSupport = RemoteConfig::kSupportUrl;

// The waits add up from offer to offer: the three refusals are shown at level-ups 5, 15 and 25.
// The cross and the back key open nothing, a bad rating opens support but leaves later offers
// standing, and a good one ends them.
INSTANTIATE_TEST_SUITE_P(
    Answers, RateUsTest,
    ::testing::Values(
        RateCase{"GoodRatingOpensTheStoreAndEndsTheOffers", {{5, Answer::Good}}, {kStore}},
        RateCase{"ThreeRefusalsTenLevelUpsApart",
                 {{5, Answer::Cross}, {10, Answer::Back}, {10, Answer::Bad}},
                 {kSupport}},
        RateCase{"BadRatingOpensSupportThenAGoodOne",
                 {{5, Answer::Bad}, {10, Answer::Good}},
                 {kSupport, kStore}},
        RateCase{"GameEndedWithThePopupOpenNeverOffersAgain", {{5, Answer::QuitWhileOpen}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Four level-ups leave one to go. If loading level 5 counted as a level-up, the popup would open
// in the five frames after the restart, before the real fifth one.
TEST_F(ShellTest, TheLevelASaveStartsWithIsNoLevelUp) {
    Boot();
    for (int i = 0; i < 4; ++i) {
        GameManager::Instance()->LevelUp();
        game->Step();
    }
    Restart();  // level 5 now, four level-ups counted
    EXPECT_EQ(RateUsScreen::ToNextTry(), 1);
    game->Step(5);
    EXPECT_FALSE(RateUsScreen::Instance()->isOpen);
    GameManager::Instance()->LevelUp();
    game->Step();
    EXPECT_TRUE(RateUsScreen::Instance()->isOpen) << "the fifth counted level-up";
}

}  // namespace
}  // namespace km
