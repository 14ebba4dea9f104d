#pragma once
// The scripted player of `kettlemark --autoplay`: plays as a new player would, through the
// same taps a person makes. It looks at the screen (ScreenReader: buttons by name where a tap
// reaches them, texts, world objects through their cameras) and acts only by queuing pointer
// presses and releases in Input, so every tap goes through the UI event system and the
// game's own handlers; it never calls a game function.
//
// Its policy, in order: tap where the tutorial hand points; accept the privacy question;
// claim every reward window (taking the video on a fixed share of them, chosen from the
// seed); close the sponsor video when it offers to; buy the cheapest affordable row of an
// open upgrade screen (a few a visit), else close it; close any other window; tap dragons; fire the
// powerup and superhero buttons while enemies are on the field; open the next workshop's upgrade
// screen now and then; on the map, tap the open location to go back to the battle; and
// when nothing has been worth a tap for a while, the back key. A button
// must have been on screen for a moment before it is tapped, as a person reads first.
//
// With a progress file it appends one JSON line per minute of game time, with the count of
// rows and workshops bought so far; Summary() is the line printed at the end.

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"

namespace km {

struct OnScreenButton;

struct AutoplayOptions {
    uint32_t seed = 1;
    // The share of reward windows on which the video is taken, 0 to 1.
    double videoShare = 0.5;
    std::string progressFile;  // empty: none
};

struct AutoplayTally {
    int taps = 0;
    int hand = 0;       // taps where the tutorial hand pointed
    int rewards = 0;    // reward windows claimed
    int videos = 0;     // videos chosen on them
    int upgrades = 0;   // rows bought on upgrade screens
    int abilities = 0;  // powerup and superhero taps
    int dragons = 0;
    int closed = 0;  // other windows closed
};

class AutoPlayer : public Component {
public:
    KM_COMPONENT(AutoPlayer)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    AutoplayOptions options;
    // Asks the game to quit at this much game time (0: never), for a windowed run; a headless
    // run stops itself.
    double quitAt = 0;
    // Called with Summary() when the player goes, at the quit.
    std::function<void(const std::string&)> onFinished;
    // Seconds of real time between two decisions (a person's pace).
    float thinkSeconds = 0.3f;
    // How long a button must have been on screen before it is tapped.
    float readSeconds = 0.5f;
    // Seconds between two visits to a workshop's upgrade screen.
    float shopSeconds = 6.0f;
    // Rows bought on one visit to an upgrade screen before it is closed.
    int buysPerVisit = 4;
    // With nothing worth a tap for this long, the back key.
    float stuckSeconds = 15.0f;

    const AutoplayTally& tally() const { return tally_; }
    // The path of what was tapped last, for the log and for tests.
    const std::string& lastTap() const { return lastTap_; }
    // One line: game time, level, gold, diamonds, location, wave, heroes, videos, taps.
    std::string Summary() const;
    // The progress record of now, as one JSON object.
    std::string ProgressLine() const;

    // Decides and taps once, now; false when nothing on screen was worth a tap.
    bool Think();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Tap(Vector2 at, const std::string& what);
    bool TapHand();
    bool TapMap();
    bool Decide(const std::vector<OnScreenButton>& buttons);
    bool ClaimReward(const std::vector<OnScreenButton>& buttons);
    bool Shop(const std::vector<OnScreenButton>& buttons);
    bool UseAbilities(const std::vector<OnScreenButton>& buttons);
    bool TakeVideo();
    void WriteProgress();
    void CountPurchases();
    bool Ready(const OnScreenButton& b) const;

    AutoplayTally tally_;
    std::string lastTap_;
    bool upPending_ = false;
    bool backPending_ = false;
    double stuckSince_ = 0;
    Vector2 upAt_{};
    double nextThink_ = 0;
    double nextShop_ = 0;
    double nextAbility_ = 0;
    double nextProgress_ = 60;
    size_t shopTurn_ = 0;
    int buysThisVisit_ = 0;
    int rewardTurn_ = 0;
    std::string rewardWindow_;  // the reward window being answered, by its path
    bool rewardVideo_ = false;
    std::map<std::string, double> seenSince_;  // button path -> real time it appeared
    // Rows and workshops bought so far, and every workshop's levels (purchase flag included)
    // when last looked at, by its save prefix.
    int purchases_ = 0;
    std::map<std::string, int> workshopLevels_;
    std::ofstream progress_;
};

}  // namespace km
