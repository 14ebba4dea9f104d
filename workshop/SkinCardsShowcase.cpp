#include "workshop/SkinCardsShowcase.h"

#include "core/GameManager.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/SkinCards.h"

namespace km {

KM_REGISTER_COMPONENT(SkinCardsShowcase);

void SkinCardsShowcase::Visit(FieldVisitor& v) {
    v.Field("workshop", workshop);
    v.Field("buyAt", buyAt);
    v.Field("pick", pick);
    v.Field("pickAt", pickAt);
}

void SkinCardsShowcase::Start() {
    const int n = workshop;
    const int card = pick;
    // The pick is registered once the purchase paused the battle, so that its delay is
    // counted at the time scale the pick runs under.
    const float pickAfter = pickAt - buyAt;
    Utils::SetTimeout(
        [n, card, pickAfter] {
            HeroWorkshop* w = HeroWorkshop::At(n);
            GameManager* gm = GameManager::Instance();
            if (!w || !gm) {
                Log::Warning("card showcase: no workshop " + std::to_string(n) + " to buy");
                return;
            }
            // A player who reached its level with some gold.
            if (gm->Level() < w->AvalibleLevel()) gm->SetLevel(w->AvalibleLevel());
            if (gm->Gold() < 1) gm->SetGold(1);
            if (!w->TryPurchase()) {
                Log::Warning("card showcase: workshop " + std::to_string(n) + " not bought");
                return;
            }
            if (card < 0) return;
            Utils::SetTimeout(
                [card] {
                    CardSelectorScreen* s = CardSelectorScreen::Instance();
                    if (s && card < static_cast<int>(s->cards.size()))
                        s->OnPick(s->cards[static_cast<size_t>(card)].Get());
                },
                pickAfter, false, false);
        },
        buyAt, false, false);
}

}  // namespace km
