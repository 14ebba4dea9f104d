#pragma once
// Stages the card pick for screenshot scenes: buys a workshop of the open location a moment
// after the start, the way the player's tap on its door does, and later picks one card.
// Only shot scenes carry it; the game never does.

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class SkinCardsShowcase : public Component {
public:
    KM_COMPONENT(SkinCardsShowcase)

    int workshop = 1;     // its place in the column
    float buyAt = 1;      // real seconds after the start
    int pick = -1;        // the card to pick; -1 picks none
    float pickAt = 2.5f;  // real seconds after the start

    void Visit(FieldVisitor& v) override;
    void Start() override;
};

}  // namespace km
