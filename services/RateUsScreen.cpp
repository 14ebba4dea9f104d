/*
 * Runs the rating offer as a saved countdown. TryOpen takes one off per call and opens the panel
 * when the count reaches exactly zero, through the game state's pop-up queue or, without a game
 * state, straight in the stack. OpenUI counts the offer, and each answer writes a new countdown
 * before the panel closes. The countdown and the number of offers live in the save, so both hold
 * across starts.
 */
#include "services/RateUsScreen.h"

#include <utility>

#include "core/GameManager.h"
#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "platform/ILinkService.h"
#include "platform/XdgLinkService.h"

namespace km {

KM_REGISTER_COMPONENT(RateUsScreen);

void RateUsScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("goodButton", goodButton);
    v.Field("badButton", badButton);
    v.Field("closeButton", closeButton);
    v.Field("storePage", storePage);
    v.Field("applicationId", applicationId);
}

int32_t RateUsScreen::ToNextTry() {
    return SaveHandler::GetSavedInt(kToNextRateKey, kFirstOffer);
}
void RateUsScreen::SetToNextTry(int32_t value) {
    SaveHandler::SetInt(kToNextRateKey, value, false);
}
int32_t RateUsScreen::RatesProposed() {
    return SaveHandler::GetSavedInt(kRatesProposedKey, 0);
}
void RateUsScreen::SetRatesProposed(int32_t value) {
    SaveHandler::SetInt(kRatesProposedKey, value, false);
}

void RateUsScreen::UseLinkService(std::unique_ptr<ILinkService> links) {
    links_ = std::move(links);
}

std::string RateUsScreen::StoreLink() const {
    return storePage + "?id=" + applicationId;
}

// The newest panel to wake becomes the instance. Each click goes through a Ref looked up at that
// moment, so a click after the panel is gone does nothing.
void RateUsScreen::Awake() {
    instance_ = Ref<RateUsScreen>(this);
    Ref<RateUsScreen> self(this);
    auto bind = [self](Button* button, void (RateUsScreen::*action)()) {
        if (!button) return;
        button->onClick.AddListener([self, action] {
            if (RateUsScreen* s = self.Get()) (s->*action)();
        });
    };
    bind(goodButton.Get(), &RateUsScreen::RateGood);
    bind(badButton.Get(), &RateUsScreen::RateBad);
    bind(closeButton.Get(), &RateUsScreen::CloseMe);
}

void RateUsScreen::OnDestroy() {
    if (instance_ == this) instance_.Reset();
    AnimateUI::OnDestroy();
}

// A fresh save counts 5 down to 4, 3, 2, 1, 0, and the fifth call opens the panel. Once three
// offers are counted it returns before touching the countdown.
void RateUsScreen::TryOpen() {
    if (RatesProposed() > kMostOffers - 1) return;
    int32_t left = ToNextTry();
    // A save that counts below zero (the game ended with the popup open) stays there: the
    // offer comes only on the step that reaches exactly zero.
    if (left == INT32_MIN) return;
    SetToNextTry(--left);
    if (left != 0) return;
    if (GameManager* game = GameManager::Instance())
        OpenAsQueueEvent(game->mainPopupQueue);
    else
        OpenInStack();
}

// Offers are counted here and not in TryOpen, so one still waiting in the queue has not used up a
// try.
void RateUsScreen::OpenUI() {
    // Reopening a panel that is open already is no new offer.
    if (!isOpen) SetRatesProposed(RatesProposed() + 1);
    AnimateUI::OpenUI();
}

void RateUsScreen::OnBack() {
    CloseMe();
}

// A good rating sets no flag, only a countdown of 1000000000 that TryOpen still lowers by one per
// call.
void RateUsScreen::RateGood() {
    SetToNextTry(kNeverAgain);
    OpenLink(StoreLink());
    CloseThroughStack();
}

void RateUsScreen::RateBad() {
    SetToNextTry(kAfterDecline);
    OpenLink(RemoteConfig::rateUsSupportURL.Value());
    CloseThroughStack();
}

void RateUsScreen::CloseMe() {
    SetToNextTry(kAfterDecline);
    CloseThroughStack();
}

void RateUsScreen::OpenLink(const std::string& url) {
    if (!links_) links_ = CreateXdgLinkService();
    // The service logs why it refused (not a web link, no opener); the rating is kept anyway.
    links_->Open(url);
}

// StackBack is used only while this panel is on top; otherwise it would act on another panel, so
// this one closes itself directly.
void RateUsScreen::CloseThroughStack() {
    if (IsTopOfStack())
        StackBack();
    else
        CloseUI();
}

}  // namespace km
