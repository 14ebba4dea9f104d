#pragma once
// "Enjoying the game?": offered on level-ups, at most three times. A fresh save offers it on
// the fifth counted level-up; declining (the close button, back, or a bad rating) offers it
// again ten level-ups later; a good rating never again. It opens as an event of the game
// state's main pop-up queue, so it waits its turn behind the level-up window.
//
// Links open through the link service: a good rating opens the game's page in the store, a
// bad one the support page the remote configuration names.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "presentation/AnimateUI.h"

namespace km {

class Button;
class ILinkService;

class RateUsScreen : public AnimateUI {
public:
    KM_COMPONENT(RateUsScreen)

    static constexpr std::string_view kToNextRateKey = "ToNextRate";
    static constexpr std::string_view kRatesProposedKey = "RatesProposed";
    static constexpr int32_t kFirstOffer = 5;
    static constexpr int32_t kAfterDecline = 10;
    static constexpr int32_t kNeverAgain = 1000000000;
    static constexpr int32_t kMostOffers = 3;

    static RateUsScreen* Instance() { return instance_.Get(); }

    // ---- set in content ----
    Ref<Button> goodButton;
    Ref<Button> badButton;
    Ref<Button> closeButton;
    // The store's page of an application; "?id=" and applicationId are added.
    std::string storePage = "https://kettlemark.games/store/details";
    std::string applicationId = "games.kettlemark.idle";

    // ---- saved (written without a quick save) ----
    static int32_t ToNextTry();
    static void SetToNextTry(int32_t value);
    static int32_t RatesProposed();
    static void SetRatesProposed(int32_t value);

    // Before Start: the link opener to use instead of the desktop's.
    void UseLinkService(std::unique_ptr<ILinkService> links);
    std::string StoreLink() const;

    // Counts one level-up towards the next offer.
    void TryOpen();
    void RateGood();
    void RateBad();
    void CloseMe();

    void OpenUI() override;
    void OnBack() override;
    void Awake() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;

private:
    void OpenLink(const std::string& url);
    void CloseThroughStack();
    static inline Ref<RateUsScreen> instance_;
    std::unique_ptr<ILinkService> links_;
};

}  // namespace km
