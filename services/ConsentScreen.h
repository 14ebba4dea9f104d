#pragma once
// One consent screen: a panel whose buttons reach the consent manager (GDPRManager) when
// tapped. Which buttons a screen has is content: any of them may be absent. The back key
// does not close it (the player answers with a button), and it never offers to quit while
// it shows (its sole category is "gdpr").

#include "presentation/AnimateUI.h"

namespace km {

class Button;

class ConsentScreen : public AnimateUI {
public:
    KM_COMPONENT(ConsentScreen)

    // ---- set in content ----
    Ref<Button> allowAllButton;     // AllowAll
    Ref<Button> confirmButton;      // AllowCurrent
    Ref<Button> analyticsToggle;    // ToggleAnalytics
    Ref<Button> personalAdsToggle;  // TogglePersonalAds
    Ref<Button> openScreenButton;   // OpenScreen(openScreenIndex)
    int openScreenIndex = 1;
    Ref<Button> corvoPolicyButton;
    Ref<Button> adMediationPolicyButton;
    Ref<Button> googlePolicyButton;
    Ref<Button> attributionPolicyButton;

    void OnBack() override {}
    void Awake() override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
