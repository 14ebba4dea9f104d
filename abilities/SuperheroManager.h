#pragma once
// The superheroes: which one is selected ("sh_index", an index into `superheros`; -1 for
// none), summoning it from the battle screen's button, its cooldown and the button's looks.
//
// `Roster()` holds one dormant copy of every superhero, built from its template when the
// manager is created under an inactive holder: the selection screen reads names, texts,
// icons, unlocks, prices and deadlines from them. The superhero on the field (`Spawned()`) is
// another copy, built at the summon and gone when it has walked off.
//
// The superhero joins the open location's hero army (SpawnedLocation); without an open
// location a summon is refused and costs nothing.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"
#include "engine/ui/Pointer.h"

namespace km {

class GraphicsSwitch;
class HeroArmy;
class Image;
class Superhero;
class Timer;

// The battle screen's superhero button, as the manager shows it.
struct SuperheroInfoDisplayer {
    Ref<GraphicsSwitch> switch_;  // 1 ready (or nothing selected), 0 cooling down
    Ref<Timer> timer;             // the cooldown left
    Ref<Image> cover;             // filled by the share of the cooldown left
    Ref<Image> icon;              // the selected superhero's ability icon
    void Visit(FieldVisitor& v);
};

class SuperheroManager : public Component {
public:
    KM_COMPONENT(SuperheroManager)

    static SuperheroManager* Instance() { return instance_.Get(); }
    static constexpr const char* kIndexKey = "sh_index";

    // ---- set in content ----
    std::vector<std::string> superheros;  // Superhero templates, in display order
    // The effect at the spawn point on a summon, where the superhero brings none of its own.
    std::string spawnEffect = "SuperheroSpawn";
    std::string spawnEffectTemplate;
    std::string readySound = "superhero";  // the selected one's cooldown has ended
    float spawnDelay = 0.1f;               // seconds from the tap to the superhero
    SuperheroInfoDisplayer display;        // shown every frame when set; others may call Display
    // Summons the selected superhero once, this many seconds after the manager starts (-1:
    // never): for scenes that show a superhero without a player, such as screenshot scenes.
    float summonAfter = -1;

    // ---- events ----
    // A summon was accepted (the roster copy; its deadlines are set, it arrives after
    // spawnDelay): the ability screens refresh here.
    UiEventOf<Superhero&> onSummon;
    UiEventOf<Superhero&> onArrived;  // the copy on the field, enlisted
    UiEventOf<Superhero&> onLeft;     // it has walked off, died or its location closed
    UiEventOf<> onReady;              // the selected superhero's cooldown has ended
    UiEventOf<> onSelectionChanged;
    UiEventOf<Superhero&> onPowerupBought;

    // ---- the roster ----
    int Count() const { return static_cast<int>(roster_.size()); }
    // The dormant copy at `i`, null out of range.
    Superhero* At(int i) const;
    const std::vector<Ref<Superhero>>& Roster() const { return roster_; }
    // The index of `hero` (the dormant copy or the one on the field, matched by name); -1.
    int IndexOf(const Superhero* hero) const;
    int IndexOfName(const std::string& name) const;

    // ---- selection ----
    // The saved index; -1 when none or when a damaged save names none of the roster.
    int Index() const;
    Superhero* SelectedSuperhero() const;
    // Refused (false) for none, and unless ignoreCooldown while `hero` or the selected one
    // cools down.
    bool SelectSuperhero(Superhero* hero, bool ignoreCooldown);

    // ---- summoning ----
    // A superhero is selected, it cools down and none is on the field.
    bool HeroOnCooldown() const;
    // The superhero on the field, null when none.
    Superhero* Spawned() const;
    bool IsOnField() const { return Spawned() != nullptr; }
    // The selected one is ready again now (the reset-cooldown video).
    void ResetCooldown();
    // Summons the selected superhero: false (nothing changes) with none selected, while it
    // cools down, while one is on the field or without an open location.
    bool TrySpawnSuperhero();

    // The battle-screen button's looks.
    void Display(const SuperheroInfoDisplayer& displayer) const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    friend class Superhero;
    void BuildRoster();
    void Spawn(int index);
    void NoteLeft(Superhero& hero);
    HeroArmy* Army() const;

    static inline Ref<SuperheroManager> instance_;
    std::vector<Ref<Superhero>> roster_;
    std::vector<std::string> rosterIds_;  // the template of each roster entry
    Ref<GameObject> rosterHolder_;
    Ref<Superhero> spawned_;
    bool summoning_ = false;  // between the tap and the superhero's arrival
    bool wasOnCooldown_ = false;
};

}  // namespace km
