#pragma once
// The battle sandbox (kettlemark --scene battle): connects its location and, standing in for
// the workshops, enlists a hero through the hero army every `interval` seconds, cycling
// through its hero templates, so the waves of the location's content are fought.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class SpawnedLocation;

class BattleSandbox : public Component {
public:
    KM_COMPONENT(BattleSandbox)

    Ref<SpawnedLocation> location;
    std::vector<std::string> heroTemplates;
    float interval = 2;
    int maxHeroes = 20;  // no newcomer while the field holds this many heroes
    int heroLevel = -1;  // health and damage level of the heroes it sends; -1 follows the enemies

    void Visit(FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // Makes the next hero at the gate and enlists it; null when there is nothing to send.
    class Entity* SendHero();

private:
    float nextAt_ = 0;
    size_t next_ = 0;
};

}  // namespace km
