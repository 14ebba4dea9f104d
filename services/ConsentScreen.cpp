/*
 * Connects the buttons of a consent screen to the consent manager. Visit exposes the button
 * references and the screen index to content, and Awake then adds one tap listener to each button
 * that is present. The screen keeps no consent state: each tap is passed to whichever GDPRManager
 * exists at that moment, and does nothing if there is none.
 */
#include "services/ConsentScreen.h"

#include "engine/ui/Button.h"
#include "services/GDPRManager.h"

namespace km {

KM_REGISTER_COMPONENT(ConsentScreen);

void ConsentScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("allowAllButton", allowAllButton);
    v.Field("confirmButton", confirmButton);
    v.Field("analyticsToggle", analyticsToggle);
    v.Field("personalAdsToggle", personalAdsToggle);
    v.Field("openScreenButton", openScreenButton);
    v.Field("openScreenIndex", openScreenIndex);
    v.Field("corvoPolicyButton", corvoPolicyButton);
    v.Field("adMediationPolicyButton", adMediationPolicyButton);
    v.Field("googlePolicyButton", googlePolicyButton);
    v.Field("attributionPolicyButton", attributionPolicyButton);
}

void ConsentScreen::Awake() {
    // The manager is looked up at the tap: the screens may be built before it.
    auto bind = [](const Ref<Button>& button, void (*action)(GDPRManager&)) {
        // The listener copies the function pointer and holds nothing of this screen or of bind's
        // locals, which are gone by the time of a tap.
        if (Button* b = button.Get())
            b->onClick.AddListener([action] {
                if (GDPRManager* gdpr = GDPRManager::Instance()) action(*gdpr);
            });
    };
    bind(allowAllButton, [](GDPRManager& g) { g.AllowAll(); });
    bind(confirmButton, [](GDPRManager& g) { g.AllowCurrent(); });
    bind(analyticsToggle, [](GDPRManager& g) { g.ToggleAnalytics(); });
    bind(personalAdsToggle, [](GDPRManager& g) { g.TogglePersonalAds(); });
    bind(corvoPolicyButton, [](GDPRManager& g) { g.OpenCorvoPolicy(); });
    bind(adMediationPolicyButton, [](GDPRManager& g) { g.OpenAdMediationPolicy(); });
    bind(googlePolicyButton, [](GDPRManager& g) { g.OpenGooglePolicy(); });
    bind(attributionPolicyButton, [](GDPRManager& g) { g.OpenAttributionPolicy(); });
    // Bound by hand because bind takes plain function pointers, which cannot carry an index. The
    // index is copied here, so changing openScreenIndex after Awake has no effect on the tap.
    if (Button* b = openScreenButton.Get())
        b->onClick.AddListener([n = openScreenIndex] {
            if (GDPRManager* gdpr = GDPRManager::Instance()) gdpr->OpenScreen(n);
        });
}

}  // namespace km
