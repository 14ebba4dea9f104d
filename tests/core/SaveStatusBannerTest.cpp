/*
 * Drives a headless game whose saves fail and checks what the banner then shows. One test builds a
 * small scene by hand and follows the banner from hidden to shown and back; the other instantiates
 * the services content and checks its wiring and canvas order. Both boot first, because Boot
 * passes on the blocked data folder, then store a value and step frames until the failure can
 * reach the banner.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/SaveHandler.h"
#include "core/SaveStatusBanner.h"
#include "core/Utils.h"
#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "support/TempDir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// A store whose folder sits under a plain file, so no write can succeed until the file goes.
class SaveStatusBannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveHandler::ResetForTests();
        test::WriteFile(blocker, "");
    }
    void TearDown() override {
        // The game goes before the static store state is reset. The temporary folder is a fixture
        // member, so it outlives both steps.
        game.reset();
        SaveHandler::ResetForTests();
    }
    void Boot(std::function<void(Scene&)> build) {
        HeadlessGame::Options o;
        o.dataDir = blocker / "data";
        o.frameDelta = 0.25;
        o.boot = std::move(build);
        game = std::make_unique<HeadlessGame>(o);
    }
    // Each frame waits for the writer thread, so a failed write is known the frame after it.
    void StepTo(double seconds) {
        // The small margin absorbs rounding in the clock: 1.4999999 counts as 1.5, so no extra
        // frame runs.
        while (Time::realtimeSinceStartup() + 1e-6 < seconds) {
            game->Step();
            SaveHandler::WaitForWrites(5.0);
        }
    }
    // The disk is back: the folder can be made, and the next retry writes.
    void Unblock() {
        // The file must go first, because no folder can be made below a name that a plain file
        // holds.
        fs::remove(blocker);
        fs::create_directories(blocker / "data");
    }

    test::TempDir dir;
    fs::path blocker = dir / "file";
    test::LogCapture log;
    std::unique_ptr<HeadlessGame> game;
};

TEST_F(SaveStatusBannerTest, ShowsItsLineExactlyWhileWritesFail) {
    SaveStatusBanner* banner = nullptr;
    Boot([&](Scene& s) {
        s.CreateObject("Store")->AddComponent<SaveHandler>();
        GameObject* root = s.CreateObject("SaveStatus");
        banner = root->AddComponent<SaveStatusBanner>();
        GameObject* line = s.CreateObject("Line", root);
        banner->line = Ref<GameObject>(line);
        banner->label = Ref<Text>(line->AddComponent<Text>());
        line->SetActive(false);
    });
    game->Step();
    EXPECT_FALSE(banner->shown()) << "nothing has failed yet";
    SaveHandler::SetInt("Level", 2, true);
    StepTo(1.5);
    EXPECT_TRUE(SaveHandler::writesFailing());
    EXPECT_TRUE(banner->shown());
    EXPECT_EQ(banner->label.Get()->text(), "Progress cannot be saved");

    Unblock();
    // Nothing new is stored after the unblocking, so recovery has to come from a retry of the
    // earlier value within these 2.5 seconds, ten frames of 0.25.
    StepTo(4.0);
    EXPECT_FALSE(SaveHandler::writesFailing());
    EXPECT_FALSE(banner->shown());
}

TEST_F(SaveStatusBannerTest, TheServicesOfEveryGameSceneCarryItOnAnOverlayAboveTheRest) {
    std::vector<std::string> errors;
    const fs::path content = fs::path(KETTLEMARK_SOURCE_DIR) / "content";
    PhysicsLayers::LoadFile(content / "physics" / "layers.json", errors);
    auto library = std::make_shared<ContentLibrary>();
    library->LoadFolder(content, errors);
    for (const auto& e : errors) ADD_FAILURE() << e;
    // Must come before Boot, whose callback fetches the library through Get.
    ContentLibrary::Set(library);
    Utils::ResetState();
    Boot([](Scene& s) { ContentLibrary::Get().Instantiate(s, "services", {}, {}, nullptr); });

    SaveStatusBanner* banner = nullptr;
    for (GameObject* g : game->scene().Roots())
        if (!banner) banner = g->GetComponentInChildren<SaveStatusBanner>(true);
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->line.Get(), nullptr);
    ASSERT_NE(banner->label.Get(), nullptr);
    Canvas* canvas = banner->gameObject()->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->IsScreenOverlay());
    // No other canvas is compared; 1000 is the floor taken to mean above the rest.
    EXPECT_GE(canvas->sortingOrder(), 1000);

    SaveHandler::SetInt("Level", 2, true);
    StepTo(1.5);
    EXPECT_TRUE(banner->shown());
    EXPECT_TRUE(banner->line.Get()->activeInHierarchy());
    EXPECT_EQ(banner->label.Get()->text(), "Progress cannot be saved");
}

}  // namespace
}  // namespace km
