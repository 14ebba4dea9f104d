#pragma once
// One resting place of a workshop's line: a weapon on the rack or a material in the crate.
// Items arrive and leave by a short flight (0.4 s of real time) between two points; while
// an item rests, it follows the slot's holder.

#include <functional>
#include <memory>

#include "core/AnimateFloat.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"

namespace km {

class SpriteRenderer;

class ItemSlot : public Component {
public:
    KM_COMPONENT(ItemSlot)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Workshops;
    static constexpr float kFlightTime = 0.4f;

    // ---- template-set ----
    Ref<GameObject> holder;
    Ref<GameObject> slotLock;  // shown exactly while the slot is locked; may be absent

    // ---- state ----
    Ref<GameObject> held;
    bool reserved = false;  // promised to a delivery or a pick-up
    std::unique_ptr<AnimateFloat> weaponFly;
    Ref<GameObject> from, to;
    std::function<void()> onFly;

    bool Locked() const { return locked_; }
    void SetLocked(bool locked);
    // A destroyed item counts as none.
    bool Empty() const;
    bool ItemAvalible() const { return !locked_ && !Empty() && !reserved; }

    // Takes `item` in, flying it from `fromPoint` to the holder; reserved until it lands.
    void Recieve(GameObject* fromPoint, GameObject* item);
    // Flies the item to `target`; when it lands `onTake` runs once and the item is destroyed.
    void Take(GameObject* target, std::function<void()> onTake);

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void StartFlight(GameObject* start, GameObject* end);
    bool locked_ = false;
};

}  // namespace km
