/*
 * Polls the store's write-failure flag at start and on each update, and switches the line object
 * to match, so the store needs no reference to the banner.
 */
#include "core/SaveStatusBanner.h"

#include "core/SaveHandler.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"

namespace km {

KM_REGISTER_COMPONENT(SaveStatusBanner);

bool SaveStatusBanner::shown() const {
    const GameObject* g = line.Get();
    return g && g->activeSelf();
}

void SaveStatusBanner::Visit(FieldVisitor& v) {
    v.Field("line", line);
    v.Field("label", label);
    v.Field("message", message);
}

void SaveStatusBanner::Start() {
    if (Text* t = label.Get()) t->SetText(message);
    // Matches the line to the store now, whatever active state it was set up with.
    Update();
}

void SaveStatusBanner::Update() {
    GameObject* g = line.Get();
    if (!g) return;
    const bool failing = SaveHandler::writesFailing();
    // Calls SetActive only when the state flips.
    if (g->activeSelf() != failing) g->SetActive(failing);
}

}  // namespace km
