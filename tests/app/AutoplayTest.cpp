// The scripted player: what its policy taps on a small screen of our own, and whole games it
// plays in real kettlemark processes (a fresh start, and kills at random moments).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/autoplay/AutoPlayer.h"
#include "app/autoplay/ScreenReader.h"
#include "core/SaveFormat.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// ---- the policy on a screen of its own ----

struct Shape {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    int width, height;
};

// A reward window near the bottom of a portrait canvas scaled like the game's (1080 x 1920
// reference), a claim and a video button side by side, and a workshop's upgrade button in
// the top corner; optionally a dimming veil on a canvas above everything.
class PolicyTest : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        // The screen size is global and is set before the scene is built, so the canvases are
        // scaled for this shape from the start. TearDown puts 540 x 960 back for other tests.
        Screen::SetSize(GetParam().width, GetParam().height);
        HeadlessGame::Options o;
        o.dataDir = dir.path();
        o.boot = [this](Scene& s) { Build(s); };
        game = std::make_unique<HeadlessGame>(o);
    }
    void TearDown() override {
        game.reset();
        SaveHandler::ResetForTests();
        Screen::SetSize(540, 960);
    }
    // The method's name hides the component's inside this class, hence the qualified km::Canvas in
    // the body.
    GameObject* Canvas(Scene& s, const std::string& name, int order) {
        GameObject* g = s.CreateObject(name);
        auto* c = g->AddComponent<km::Canvas>();
        c->SetReferenceResolution({1080, 1920});
        // Weighs width and height equally. At 540 x 960 both are half the reference; at 720 x 960
        // they are 0.67 and 0.5 of it, and the scale lies between.
        c->SetMatchWidthOrHeight(0.5f);
        c->SetSortingOrder(order);
        g->AddComponent<RectTransform>();
        return g;
    }
    GameObject* Box(Scene& s, const std::string& name, GameObject* parent, Vector2 anchor,
                    Vector2 size) {
        GameObject* g = s.CreateObject(name, parent);
        g->AddComponent<RectTransform>()->Place(anchor, {0, 0}, size);
        g->AddComponent<Image>();
        return g;
    }
    Button* MakeButton(Scene& s, const std::string& name, GameObject* parent, Vector2 anchor,
                       const std::string& label = {}) {
        GameObject* g = Box(s, name, parent, anchor, {300, 140});
        auto* b = g->AddComponent<Button>();
        // The name is captured by value because the listener outlives this call. A click only
        // records the name and changes nothing on the screen, so a window stays open after its
        // claim.
        b->onClick.AddListener([this, name] { clicks.push_back(name); });
        if (!label.empty()) {
            GameObject* l = s.CreateObject("Label", g);
            l->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {300, 140});
            l->AddComponent<Text>()->SetText(label);
        }
        return b;
    }
    // Runs as the game's boot step. Names and nesting matter here: a test compares the player's
    // last tap with the full path GameState/LevelUp/Buttons/Claim, and another finds the window by
    // its name.
    void Build(Scene& s) {
        s.CreateObject("EventSystem")->AddComponent<EventSystem>();
        GameObject* screen = Canvas(s, "GameState", 0);
        GameObject* window = Box(s, "LevelUp", screen, {0.5f, 0.3f}, {800, 500});
        GameObject* buttons = s.CreateObject("Buttons", window);
        buttons->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {800, 500});
        MakeButton(s, "Claim", buttons, {0.25f, 0.3f});
        MakeButton(s, "Video", buttons, {0.75f, 0.3f});
        GameObject* panel = s.CreateObject("Panel", screen);
        panel->AddComponent<RectTransform>()->Place({0.85f, 0.9f}, {0, 0}, {300, 140});
        MakeButton(s, "Upgrade", panel, {0.5f, 0.5f});
        // Sorting order 100 puts the veil above the screen's 0, and its 4000 x 4000 box is larger
        // than the whole 1080 x 1920 reference. It stays inactive until a test switches it on.
        veil = Canvas(s, "Veil", 100);
        Box(s, "Dim", veil, {0.5f, 0.5f}, {4000, 4000});
        veil->SetActive(false);
        GameObject* g = s.CreateObject("AutoPlayer");
        player = g->AddComponent<AutoPlayer>();
        // No videos unless a test says otherwise. A test can still change this after SetUp,
        // because no frames are run until RunSeconds.
        player->options.videoShare = 0;
    }
    void RunSeconds(double seconds) { game->RunFor(seconds); }

    test::TempDir dir;
    std::unique_ptr<HeadlessGame> game;
    AutoPlayer* player = nullptr;
    GameObject* veil = nullptr;
    std::vector<std::string> clicks;
};

TEST_P(PolicyTest, ClaimsTheRewardWhereItIsShownAndTakesNoVideoAtAShareOfNothing) {
    // The window never closes by itself, so the exact list also shows that the player does not tap
    // the same reward repeatedly within the second.
    RunSeconds(1.0);
    ASSERT_EQ(clicks, std::vector<std::string>{"Claim"})
        << "screen " << GetParam().width << "x" << GetParam().height << ", last tap "
        << player->lastTap();
    EXPECT_EQ(player->lastTap(), "GameState/LevelUp/Buttons/Claim");
    EXPECT_EQ(player->tally().rewards, 1);
    EXPECT_EQ(player->tally().videos, 0);
}

TEST_P(PolicyTest, TakesTheVideoAtAFullShare) {
    player->options.videoShare = 1;
    RunSeconds(1.0);
    EXPECT_EQ(clicks, std::vector<std::string>{"Video"}) << player->lastTap();
    EXPECT_EQ(player->tally().videos, 1);
}

TEST_P(PolicyTest, NeverTapsThroughADimmedOverlay) {
    veil->SetActive(true);
    // Eight seconds is far longer than the one second in which the other tests see a tap, so an
    // empty list means the player holds back and is not merely slow.
    RunSeconds(8.0);
    EXPECT_EQ(clicks, std::vector<std::string>{}) << player->lastTap();
    EXPECT_EQ(player->tally().taps, 0);
    // The covered buttons are already missing from what the reader reports, so the policy has
    // nothing to choose from.
    EXPECT_TRUE(ScreenReader::Buttons(game->scene()).empty());

    veil->SetActive(false);  // the veil goes: what it covered is there to tap again
    RunSeconds(1.0);
    EXPECT_EQ(clicks, std::vector<std::string>{"Claim"}) << player->lastTap();
}

TEST_P(PolicyTest, OpensAnUpgradeScreenOnceNoWindowAsksForATap) {
    clicks.clear();
    RunSeconds(1.0);  // the reward first
    GameObject* window = ScreenReader::FindNamed(game->scene(), "LevelUp");
    ASSERT_NE(window, nullptr);
    // The claim only records a click, so the window is hidden by hand, as the real game would do
    // after a reward.
    window->SetActive(false);
    // Two seconds, and still a single tap on the upgrade: the comparison below would fail on a
    // second one.
    RunSeconds(2.0);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Claim", "Upgrade"})) << player->lastTap();
}

TEST_P(PolicyTest, ReadsTheButtonsATapReachesWhereverTheirPictureIs) {
    Scene& s = game->scene();
    GameObject* screen = s.Find("GameState");
    ASSERT_NE(screen, nullptr);
    GameObject* framed = s.CreateObject("Framed", screen);  // drawn by a child only
    framed->AddComponent<RectTransform>()->Place({0.5f, 0.6f}, {0, 0}, {300, 140});
    framed->AddComponent<Button>();
    Box(s, "Face", framed, {0.5f, 0.5f}, {300, 140});
    GameObject* bare = s.CreateObject("Bare", screen);  // nothing drawn: no tap can reach it
    bare->AddComponent<RectTransform>()->Place({0.5f, 0.75f}, {0, 0}, {300, 140});
    bare->AddComponent<Button>();
    RunSeconds(0.1);

    std::vector<std::string> paths;
    for (const OnScreenButton& b : ScreenReader::Buttons(s)) paths.push_back(b.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"GameState/LevelUp/Buttons/Claim",
                                               "GameState/LevelUp/Buttons/Video",
                                               "GameState/Panel/Upgrade", "GameState/Framed"}));
}

// Width to height is 0.5625 for the first, the same as the reference, about 0.46 for the narrower
// one and 0.75 for the wider one, so the layout is tried to both sides of the design shape.
INSTANTIATE_TEST_SUITE_P(Autoplay, PolicyTest,
                         ::testing::Values(Shape{"Phone", 540, 960}, Shape{"TallPhone", 540, 1170},
                                           Shape{"Tablet", 720, 960}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenReaderTest, ReadsAmountsAsTheGameShowsThem) {
    // An empty amount means the text holds no number, which is different from an amount of zero.
    struct Case {
        const char* text;
        std::optional<double> amount;
    };
    // K, M and B stand for a thousand, a million and a billion, with or without a space before
    // them. The digit inside the sprite tag must not be taken for the amount: that text reads
    // 1250.
    for (const Case& c :
         {Case{"300", 300.0}, Case{"<sprite=0> 1.25K", 1250.0}, Case{"Buy 2M", 2e6},
          Case{"12.5 B", 12.5e9}, Case{"MAX", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(ScreenReader::ParseAmount(c.text), c.amount) << c.text;
}

// ---- whole games in real processes ----

struct SaveValues {
    bool clean = false;
    int level = 0, location = 0, heroesSent = 0;
    double gold = 0, earned = 0;
    // Every workshop level stored (purchase flags and stat levels), less the first workshop's
    // purchase flag, which a new game starts with.
    int workshopLevels = 0;
};

// What the store would load: the main file, else the backup.
SaveValues ReadSave(const fs::path& folder) {
    SaveValues v;
    for (const char* name : {"save.txt", "save.bak"}) {
        if (!fs::exists(folder / name)) continue;
        std::string bytes = test::ReadFile(folder / name);
        SaveTables t;
        auto parsed = SaveFormat::Parse(
            SaveFormat::Unscramble(std::vector<uint8_t>(bytes.begin(), bytes.end())), t);
        if (parsed.outcome != SaveFormat::Outcome::Clean) continue;
        v.clean = true;
        auto i = [&](const char* k, int d) { return t.ints.Find(k) ? *t.ints.Find(k) : d; };
        auto d = [&](const char* k) { return t.doubles.Find(k) ? *t.doubles.Find(k) : 0.0; };
        v.level = i("Level", 1);
        v.location = i("Location", 0);
        v.heroesSent = i("SpawnedSoliders", 0);
        v.gold = d("Gold");
        v.earned = d("SumGold");
        static const std::regex workshopKey(R"(loc_\d+_\d+_(unlock|mov|dmg|crit|hp))");
        for (const auto& [key, level] : t.ints)
            if (std::regex_match(key, workshopKey) && key != "loc_0_0_unlock")
                v.workshopLevels += level;
        return v;
    }
    return v;
}

// One real game process, owned from the constructor to Wait, Kill or the destructor. Once the
// process has been reaped, done_ keeps the destructor from signalling a pid that the system may
// have given to another process.
class Game {
public:
    Game(const std::vector<std::string>& args, const fs::path& errFile) {
        std::vector<std::string> all{KETTLEMARK_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            // Both streams go to files, standard output to the same name with .out added, so a
            // test can read them once the process has ended.
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int out =
                ::open((errFile.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            ::dup2(out, STDOUT_FILENO);
            // The pointers refer to the strings in all, which stay alive until execv replaces the
            // process. The list must end with a null pointer.
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            // If execv returns at all, it failed. The child then leaves through _exit, so it does
            // not run on as a second copy of the tests, and Wait reports 127.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    // A failed assertion leaves the test early, and this keeps its game from running on in the
    // background.
    ~Game() {
        if (!done_) Kill();
    }
    // SIGKILL cannot be caught, so the game gets no chance to finish a write or save on exit.
    // Waiting afterwards means the process is gone before the test looks at its files.
    void Kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        done_ = true;
    }
    // Gives the exit code, or 128 plus the signal number if a signal ended the game, as shells do:
    // SIGKILL, number 9, gives 137. Either way an abnormal end cannot pass for 0.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
};

TEST(AutoplayGameTest, TwentyMinutesFromAFreshFolderReachLevelFiveAndLeaveACleanSave) {
    test::TempDir dir;
    const fs::path data = dir / "data", err = dir / "err.txt";
    Game game({"--headless", "--data-dir", data.string(), "--seed", "5", "--autoplay", "1200",
               "--progress", (dir / "progress.jsonl").string()},
              err);
    ASSERT_EQ(game.Wait(), 0) << test::ReadFile(err);
    SaveValues v = ReadSave(data);
    ASSERT_TRUE(v.clean) << "the store must read the save it left";
    EXPECT_GE(v.level, 5);
    const std::string summary = test::ReadFile(err.string() + ".out");
    EXPECT_NE(summary.find("autoplay: 1200 s played: level "), std::string::npos) << summary;
    const std::string progress = test::ReadFile(dir / "progress.jsonl");
    EXPECT_EQ(std::count(progress.begin(), progress.end(), '\n'), 20) << progress;
    // The purchases counted are what the save holds: the first workshop came bought, every
    // other level of a workshop was bought by a tap.
    std::istringstream lines(progress);
    int purchases = 0;
    for (std::string line; std::getline(lines, line);) {
        const int now = nlohmann::json::parse(line).at("purchases").get<int>();
        EXPECT_GE(now, purchases) << line;
        purchases = now;
    }
    EXPECT_EQ(purchases, v.workshopLevels) << progress;
    EXPECT_EQ(test::ReadFile(err).find("[kettlemark error]"), std::string::npos)
        << test::ReadFile(err);
}

// Each run goes on from the save the kill before left; a kill lands anywhere, in the middle
// of a write included.
TEST(AutoplayGameTest, KillsAtRandomMomentsAlwaysLeaveALoadableSaveThatNeverGoesBack) {
    test::TempDir dir;
    const fs::path data = dir / "data";
    std::mt19937 rng(20261224);
    std::uniform_int_distribution<int> after(300, 800);  // milliseconds of the run
    SaveValues last;
    int kills = 0;
    for (int run = 0; run < 20; ++run) {
        const fs::path err = dir / ("err" + std::to_string(run) + ".txt");
        Game game({"--headless", "--data-dir", data.string(), "--seed", std::to_string(run),
                   "--autoplay", "600"},
                  err);
        std::this_thread::sleep_for(std::chrono::milliseconds(after(rng)));
        game.Kill();
        ++kills;
        if (!fs::exists(data / "save.txt") && !fs::exists(data / "save.bak")) {
            ASSERT_EQ(run, 0) << "a save existed before and is gone";
            continue;  // killed before the first write
        }
        SaveValues now = ReadSave(data);
        ASSERT_TRUE(now.clean) << "run " << run << ": no save file the store can load";
        EXPECT_GE(now.level, last.level) << "run " << run;
        EXPECT_GE(now.location, last.location) << "run " << run;
        // Gold is spent as well as earned; what has been earned only ever grows.
        EXPECT_GE(now.earned, last.earned) << "run " << run;
        EXPECT_GE(now.heroesSent, last.heroesSent) << "run " << run;
        last = now;
    }
    EXPECT_EQ(kills, 20);
    // The first kill may take the scripted player longer than these short runs add up to on
    // a slow machine; heroes march from the first seconds.
    EXPECT_GT(last.heroesSent, 0) << "the runs played: heroes were sent and saved";
}

}  // namespace
}  // namespace km
