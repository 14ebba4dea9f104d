/*
 * Checks the order of the events an ad mediation raises while it plays a sponsor clip on a screen.
 * The fixture installs a hand-driven screen and records the event names. A test shows a video and
 * then calls the screen's stored callbacks itself, acting as the clip and the player. The screen
 * and the ads mode are global settings, so the fixture puts both back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/SponsorVideoAds.h"

namespace km {
namespace {

// A screen that plays nothing by itself: the test says when the clip ends and when the
// player closes it.
class HandScreen : public ISponsorVideoScreen {
public:
    bool accept = true;
    // Kept after use, so a test can call them twice or in the wrong order.
    std::function<void()> ended, closed;
    bool Play(std::string_view, std::function<void()> e, std::function<void()> c) override {
        if (!accept) return false;
        ended = std::move(e);
        closed = std::move(c);
        return true;
    }
};

class SponsorVideoAdsTest : public ::testing::Test {
protected:
    HandScreen screen;
    std::unique_ptr<IAdMediation> ads = CreateSponsorVideoAds();
    std::vector<std::string> events;

    SponsorVideoAdsTest() {
        SetSponsorVideoScreen(&screen);
        ads->SetListener([this](AdEvent e) { events.emplace_back(AdEventName(e)); });
    }
    ~SponsorVideoAdsTest() override {
        // Runs before the members are destroyed, so the global pointer never outlives the screen
        // it points to.
        SetSponsorVideoScreen(nullptr);
        AdsSettings::SetMode(AdsMode::Ok);
    }
    using Events = std::vector<std::string>;
};

TEST_F(SponsorVideoAdsTest, RaisesTheNetworksOrder) {
    ASSERT_TRUE(ads->IsRewardedVideoAvailable());
    ads->ShowRewardedVideo("levelup");
    EXPECT_EQ(events, (Events{"opened", "started"}));
    screen.ended();
    EXPECT_EQ(events, (Events{"opened", "started", "ended", "rewarded"}));
    screen.closed();
    EXPECT_EQ(events, (Events{"opened", "started", "ended", "rewarded", "closed"}));
    screen.closed();
    EXPECT_EQ(events.size(), 5u) << "a screen that closes twice is heard once";
}

TEST_F(SponsorVideoAdsTest, ClosedEarlyHasNoEndAndNoReward) {
    ads->ShowRewardedVideo("");
    screen.closed();
    EXPECT_EQ(events, (Events{"opened", "started", "closed"}));
    // An end reported after the close must add nothing, or a video closed early would still earn
    // its reward.
    screen.ended();
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(SponsorVideoAdsTest, FailuresAreReportedAndClosed) {
    struct Case {
        const char* name;
        AdsMode mode;
        bool available;
        bool hasScreen;
        bool screenAccepts;
    };
    // Showing without a fill is tried on purpose: it must still report a failure and a close, so
    // that a waiting caller is released. An opened event appears only where an installed screen
    // was asked to play and refused.
    const Case cases[] = {
        {"no fill", AdsMode::None, false, true, true},
        {"show failure", AdsMode::Fail, true, true, true},
        {"no panel", AdsMode::Ok, true, false, true},
        {"panel busy", AdsMode::Ok, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mediation object is shared by all the cases, so only the record is cleared; each
        // case also shows that the failure before it left nothing blocking the next video.
        events.clear();
        AdsSettings::SetMode(c.mode);
        screen.accept = c.screenAccepts;
        SetSponsorVideoScreen(c.hasScreen ? &screen : nullptr);
        EXPECT_EQ(ads->IsRewardedVideoAvailable(), c.available);
        ads->ShowRewardedVideo("tax");
        if (c.name == std::string("panel busy"))
            EXPECT_EQ(events, (Events{"opened", "show failed", "closed"}));
        else
            EXPECT_EQ(events, (Events{"show failed", "closed"}));
    }
}

}  // namespace
}  // namespace km
