#pragma once
// The built-in rewarded-video provider: sponsor clips shipped with the game, played on a
// full-screen panel that the game registers (ISponsorVideoScreen). It needs no network. Its
// fill and its show failures follow the process-wide AdsSettings, so the failure paths of the
// rewarded videos can be seen by hand (`--ads none|fail`).

#include <functional>
#include <memory>
#include <string_view>

#include "platform/IAdMediation.h"

namespace km {

enum class AdsMode {
    Ok,    // a video is always available and plays
    None,  // no fill: no video is available
    Fail,  // a video is offered, but showing it fails
};

class AdsSettings {
public:
    static void SetMode(AdsMode mode);
    static AdsMode Mode();
};

// What plays a sponsor clip. Play returns false when it cannot show one now; otherwise it
// calls ended once the clip has played to its end, and closed once when the player closes it
// (after the end, or early).
class ISponsorVideoScreen {
public:
    virtual ~ISponsorVideoScreen() = default;
    virtual bool Play(std::string_view placement, std::function<void()> ended,
                      std::function<void()> closed) = 0;
};

// The screen the provider plays on from now on; null: none (every show fails). The screen
// calls this with null when it goes away.
void SetSponsorVideoScreen(ISponsorVideoScreen* screen);
ISponsorVideoScreen* SponsorVideoScreen();

std::unique_ptr<IAdMediation> CreateSponsorVideoAds();
// The build setting KETTLEMARK_ADS_APP_KEY: the rewarded-video unit's application key.
std::string_view BuiltInAdsAppKey();

}  // namespace km
