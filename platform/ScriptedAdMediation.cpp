/*
 * Names ad events and provides an ad service driven by hand: Init only notes that it was called
 * and with which key, and Raise passes an event to the listener during the call.
 */
#include "platform/IAdMediation.h"

namespace km {

std::string_view AdEventName(AdEvent event) {
    switch (event) {
        case AdEvent::Opened:
            return "opened";
        case AdEvent::Closed:
            return "closed";
        case AdEvent::AvailabilityChanged:
            return "availability changed";
        case AdEvent::Started:
            return "started";
        case AdEvent::Ended:
            return "ended";
        case AdEvent::Rewarded:
            return "rewarded";
        case AdEvent::ShowFailed:
            return "show failed";
        case AdEvent::Clicked:
            return "clicked";
    }
    // Reached only by a value that matches none of the cases above.
    return "unknown";
}

void ScriptedAdMediation::Init(std::string_view key) {
    initialised = true;
    appKey = key;
}

void ScriptedAdMediation::Raise(AdEvent event) {
    // With no listener set, the event is dropped, not kept for later.
    if (listener_) listener_(event);
}

std::unique_ptr<ScriptedAdMediation> CreateScriptedAds() {
    return std::make_unique<ScriptedAdMediation>();
}

}  // namespace km
