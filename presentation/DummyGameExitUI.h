#pragma once
// An always-open, invisible panel that turns the back key on an empty stack into the question
// whether to quit: with no window open, no dimming background and no consent screen ("gdpr")
// up, back opens the exit dialog in the stack. Like every panel it hears the back key only
// while open, so content makes it start open.

#include "presentation/AnimateUI.h"

namespace km {

class DummyGameExitUI : public AnimateUI {
public:
    KM_COMPONENT(DummyGameExitUI)

    Ref<AnimateUI> exitGame;  // the exit dialog

    void OnBack() override;
    void Visit(FieldVisitor& v) override;

    // The categories whose open panel keeps back from asking to quit.
    static constexpr const char* kConsentCategory = "gdpr";
};

}  // namespace km
