#pragma once
// A short message on top of everything that closes by itself: "No internet connection!",
// "No available ads!". It opens without a stack frame, so the back key passes it by. One per
// run; a second one destroys its own object. The texts are set in content.

#include <string>

#include "engine/Tasks.h"
#include "presentation/AnimateUI.h"

namespace km {

class InfoScreen : public AnimateUI {
public:
    KM_COMPONENT(InfoScreen)

    static constexpr float kNoInternetSeconds = 1.2f;
    static constexpr float kNoAdsSeconds = 1.5f;

    static InfoScreen* Instance() { return instance_.Get(); }

    Ref<Text> text;  // the message label
    std::string noInternetText = "No internet\nconnection!";
    std::string noAdsText = "No available ads!\nTry later!";

    // Opens with the message and closes after `time` seconds of real time; a new message
    // while one shows replaces it and restarts the time.
    void OpenWithMessage(std::string message, float time);
    void showNoInternetInfo() { OpenWithMessage(noInternetText, kNoInternetSeconds); }
    void showNoAdsInfo() { OpenWithMessage(noAdsText, kNoAdsSeconds); }

    void Awake() override;
    void Visit(FieldVisitor& v) override;

private:
    Task CloseAfter(float seconds, int message);
    static inline Ref<InfoScreen> instance_;
    int message_ = 0;
};

}  // namespace km
