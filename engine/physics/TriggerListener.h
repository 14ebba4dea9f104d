#pragma once
// A component that also derives from ITriggerListener hears about the triggers its object's
// colliders touch (and, on a trigger's object, about every collider the trigger touches).
// Calls come after the physics step, never from inside it, so a handler may create, move
// and destroy objects freely. `other` is valid for the call only: keep a Ref, not the pointer.
//
// Enter comes once when a touch begins, Stay once per physics step while it lasts, Exit when
// it ends, including when either collider is disabled. A collider that is destroyed simply
// drops out: nothing more is reported about it.

namespace km {

class Collider;

class ITriggerListener {
public:
    virtual ~ITriggerListener() = default;
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
};

}  // namespace km
