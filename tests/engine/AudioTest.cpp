// Audio requests as the game makes them, observed through the request history (the headless
// run has no device) and through a recording device.
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace km {
namespace {

// Writes calls down as text in one list, so a test can check the order between one-shots, music
// and pauses. Volume becomes a whole percentage, 0.5 giving 50, and a one-shot's file loses its
// folder, so the text does not depend on where the data lives. SetMusicVolume leaves no entry.
class RecordingDevice : public IAudioDevice {
public:
    std::vector<std::string> calls;
    void PlayOneShot(const std::string& name, const std::filesystem::path& file, float volume) override {
        calls.push_back("shot " + name + " " + std::to_string(static_cast<int>(volume * 100)) + " " +
                        file.filename().string());
    }
    void PlayMusic(const std::string& name, const std::filesystem::path&, float, bool loop) override {
        calls.push_back("music " + name + (loop ? " loop" : ""));
    }
    void StopMusic() override { calls.push_back("stop music"); }
    void SetMusicVolume(float) override {}
    void SetPaused(bool p) override { calls.push_back(p ? "pause" : "resume"); }
};

class AudioTest : public ::testing::Test {
protected:
    // Audio keeps its state outside the fixture, so it is reset before the recorder goes in. The
    // device member is already built here, as members are initialised before the constructor body
    // runs.
    AudioTest() {
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        Audio::Reset();
        Audio::SetDevice(device);
    }
    ~AudioTest() override {
        // The recorder is detached first, so the final reset happens without it.
        Audio::SetDevice(nullptr);
        Audio::Reset();
    }
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
};

TEST_F(AudioTest, NamedSoundsPlayFromTheDataFolder) {
    ASSERT_TRUE(Audio::HasSound("tap")) << "sounds/tap.wav should be synthesised into the data folder";
    EXPECT_TRUE(Audio::PlayOneShot("tap", 0.5f));
    ASSERT_EQ(Audio::history().size(), 1u);
    EXPECT_EQ(Audio::history()[0].name, "tap");
    EXPECT_FLOAT_EQ(Audio::history()[0].volume, 0.5f);
    EXPECT_EQ(device->calls, std::vector<std::string>{"shot tap 50 tap.wav"});
}

TEST_F(AudioTest, AMissingNamePlaysNothingAndIsLoggedOnce) {
    test::LogCapture log;
    EXPECT_FALSE(Audio::PlayOneShot("no_such_sound"));
    EXPECT_FALSE(Audio::PlayOneShot("no_such_sound"));
    EXPECT_FALSE(Audio::PlayOneShot("../sounds/tap")) << "names never reach outside the sounds folder";
    // Refused requests leave no entry in the history. The third name differs from the first two,
    // so the single mention counted below covers both of those.
    EXPECT_TRUE(Audio::history().empty());
    EXPECT_TRUE(device->calls.empty());
    size_t mentions = 0;
    for (auto& l : log.lines()) mentions += l.find("no_such_sound") != std::string::npos;
    EXPECT_EQ(mentions, 1u);
}

TEST_F(AudioTest, PauseHoldsEverythingAndDropsNewOneShots) {
    ASSERT_TRUE(Audio::PlayMusic("music_battle"));
    Audio::SetPaused(true);
    // A sound refused during the pause is dropped, not queued: the calls show one shot, the one
    // asked for after resuming.
    EXPECT_FALSE(Audio::PlayOneShot("tap")) << "nothing starts while the game's audio is paused";
    Audio::SetPaused(false);
    EXPECT_TRUE(Audio::PlayOneShot("tap"));
    EXPECT_EQ(device->calls,
              (std::vector<std::string>{"music music_battle loop", "pause", "resume", "shot tap 100 tap.wav"}));
    EXPECT_EQ(Audio::music(), "music_battle");
}

TEST_F(AudioTest, SourcesPlayTheirClipAndAMusicSourceOwnsTheTrack) {
    HeadlessGame game{{}};
    GameObject* g = game.scene().CreateObject("Speaker");
    auto* sfx = g->AddComponent<AudioSource>();
    sfx->clip = "hit";
    sfx->volume = 0.8f;
    auto* music = g->AddComponent<AudioSource>();
    music->clip = "music_battle";
    music->music = true;
    music->loop = true;
    music->playOnAwake = true;
    // The clip and flags are set after AddComponent, and the source starts in this step, so
    // playOnAwake takes effect with them in place.
    game.Step();
    EXPECT_EQ(Audio::music(), "music_battle") << "played when it started";
    EXPECT_TRUE(sfx->Play());
    EXPECT_TRUE(sfx->PlayOneShot("tap", 0.5f));
    ASSERT_EQ(Audio::history().size(), 3u);
    // The history holds the music, the hit and the tap in that order, so index 2 is the tap: 0.8 *
    // 0.5 = 0.4.
    EXPECT_FLOAT_EQ(Audio::history()[2].volume, 0.4f) << "the source's volume times the shot's";
    game.scene().Destroy(g);
    game.Step();
    EXPECT_EQ(Audio::music(), "") << "the track stops with its source";
    EXPECT_EQ(device->calls.back(), "stop music");
}

}  // namespace
}  // namespace km
