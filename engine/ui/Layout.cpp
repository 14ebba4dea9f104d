#include "engine/ui/Layout.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/text/Fonts.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {

namespace {

float& Along(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float Along(const Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// What a component is to layout. Sorting components by their dynamic type costs a cast per
// kind; the answer depends only on the type, so it is found once per type and kept under the
// type's slot, which the component carries.
enum Kind : uint16_t {
    kNone = 0,
    kGraphic = 1 << 0,
    kText = 1 << 1,
    kRect = 1 << 2,
    kGroup = 1 << 3,
    kElement = 1 << 4,
    kFitter = 1 << 5,
    kCanvasGroup = 1 << 6,
    kMask = 1 << 7,
    kCanvas = 1 << 8,
    kKnown = 1 << 15,  // the slot has been sorted (its kind may be kNone)
};

uint16_t KindOf(Component& c) {
    thread_local std::vector<uint16_t> kinds;
    const uint32_t slot = c.TypeSlot();
    if (slot >= kinds.size()) kinds.resize(slot + 1, 0);
    uint16_t& known = kinds[slot];
    if (known & kKnown) return known & ~kKnown;
    uint16_t kind = kNone;
    if (dynamic_cast<Graphic*>(&c)) kind |= kGraphic;
    if (dynamic_cast<Text*>(&c)) kind |= kText;
    if (dynamic_cast<RectTransform*>(&c)) kind |= kRect;
    if (dynamic_cast<LayoutGroup*>(&c)) kind |= kGroup;
    if (dynamic_cast<LayoutElement*>(&c)) kind |= kElement;
    if (dynamic_cast<ContentSizeFitter*>(&c)) kind |= kFitter;
    if (dynamic_cast<CanvasGroup*>(&c)) kind |= kCanvasGroup;
    if (dynamic_cast<RectMask*>(&c)) kind |= kMask;
    if (dynamic_cast<Canvas*>(&c)) kind |= kCanvas;
    known = kind | kKnown;
    return kind;
}

bool IsCanvas(const GameObject& g) {
    for (auto& c : g.components())
        if (!c->IsDestroying() && (KindOf(*c) & kCanvas)) return true;
    return false;
}

}  // namespace

// One layout of one canvas. The tree is flattened in hierarchy order (a parent before its
// children), so the sizes-up walks run backwards and the placing walks forwards.
struct LayoutPass {
    struct Node {
        GameObject* object = nullptr;
        RectTransform* rt = nullptr;  // null for the canvas root and plain objects
        LayoutGroup* group = nullptr;
        LayoutElement* element = nullptr;
        ContentSizeFitter* fitter = nullptr;
        Text* text = nullptr;
        bool mask = false;
        CanvasGroup* canvasGroup = nullptr;
        int parent = -1, firstChild = -1, nextSibling = -1;
        size_t firstGraphic = 0, graphicCount = 0;  // in `graphics`
        Rect rect;                                  // in its own space
        Affine2 toCanvas;
        LayoutSizes sizes[2];
        bool driven[2] = {false, false};  // placed by its parent's group along x, y
        int clip = -1, childClip = -1;    // masks over its own graphics, and over its children's
        int canvasGroupIndex = -1;        // the group over its graphics and below
    };

    Canvas* canvas = nullptr;
    std::vector<Node> nodes;
    std::vector<Graphic*> graphics;
    std::vector<LayoutItem> items;  // scratch for one group's children

    static bool Placed(const GameObject& g) { return g.activeSelf() && !g.IsDestroying(); }

    void Gather(GameObject& g, int parent) {
        int index = static_cast<int>(nodes.size());
        nodes.emplace_back();
        Node& n = nodes.back();
        n.object = &g;
        n.parent = parent;
        n.firstGraphic = graphics.size();
        bool root = parent < 0;
        for (auto& c : g.components()) {
            Component* comp = c.get();
            if (comp->IsDestroying()) continue;
            uint16_t kind = KindOf(*comp);
            if (kind & kGraphic) graphics.push_back(static_cast<Graphic*>(comp));
            if ((kind & kText) && !n.text) n.text = static_cast<Text*>(comp);
            if ((kind & kRect) && !root && !n.rt) n.rt = static_cast<RectTransform*>(comp);
            if ((kind & kGroup) && !n.group) n.group = static_cast<LayoutGroup*>(comp);
            if ((kind & kElement) && !n.element) n.element = static_cast<LayoutElement*>(comp);
            if ((kind & kFitter) && !n.fitter) n.fitter = static_cast<ContentSizeFitter*>(comp);
            if ((kind & kCanvasGroup) && !n.canvasGroup)
                n.canvasGroup = static_cast<CanvasGroup*>(comp);
            if (kind & kMask) n.mask = true;
        }
        nodes[index].graphicCount = graphics.size() - nodes[index].firstGraphic;
        int last = -1;
        for (GameObject* child : g.children()) {
            if (!Placed(*child) || IsCanvas(*child)) continue;
            int ci = static_cast<int>(nodes.size());
            Gather(*child, index);
            if (last < 0)
                nodes[index].firstChild = ci;
            else
                nodes[last].nextSibling = ci;
            last = ci;
        }
    }

    // Moves made to a transform since the last layout become offsets, before anything reads
    // the offsets (a group then overrides them for the children it places).
    void TakeBackMoves() {
        for (Node& n : nodes) {
            if (!n.rt) continue;
            Vector2 d = n.rt->MovedSinceLayout();
            if (d.x == 0 && d.y == 0) continue;
            n.rt->offsetMin_ += d;
            n.rt->offsetMax_ += d;
        }
    }

    bool ArrangedByGroup(const Node& n) const {
        if (!n.rt) return false;
        return !(n.element && n.element->enabled() && n.element->ignoreLayout());
    }

    // The children its group arranges, as items (sizes filled for both axes measured so far).
    void ChildItems(const Node& n) {
        items.clear();
        for (int c = n.firstChild; c >= 0; c = nodes[c].nextSibling) {
            const Node& ch = nodes[c];
            if (!ArrangedByGroup(ch)) continue;
            LayoutItem it;
            it.sizes[0] = ch.sizes[0];
            it.sizes[1] = ch.sizes[1];
            it.size = SizeIn(*ch.rt, n.rect);
            items.push_back(it);
        }
    }

    // An element's size as its fields give it inside a parent rectangle.
    static Vector2 SizeIn(const RectTransform& rt, const Rect& parent) {
        Rect r = rt.RectIn(parent);
        return {r.width, r.height};
    }

    // Every rectangle as the fields stand, before any fitting or arranging: what groups that
    // keep their children's sizes, and grids that count columns, start from.
    void Prime() {
        for (Node& n : nodes) {
            if (n.parent < 0) {
                n.rect = canvas->rootRect();
            } else if (n.rt) {
                n.rect = n.rt->RectIn(nodes[n.parent].rect);
            } else {
                n.rect = PassedThrough(n, nodes[n.parent].rect);
            }
        }
    }

    // A plain object passes its parent's rectangle on, seen from its own place.
    static Rect PassedThrough(const Node& n, Rect parent) {
        Vector3 pos = n.object->transform().localPosition(),
                scale = n.object->transform().localScale();
        Rect r{parent.x - pos.x, parent.y - pos.y, parent.width, parent.height};
        if (scale.x != 0 && scale.y != 0)
            r = {r.x / scale.x, r.y / scale.y, r.width / scale.x, r.height / scale.y};
        return r;
    }

    // Sizes up: what each element asks for along `axis`.
    void Measure(int axis) {
        for (size_t i = nodes.size(); i-- > 0;) {
            Node& n = nodes[i];
            LayoutSizes s;
            if (n.text && n.text->enabled()) {
                float wanted = axis == 0
                                   ? n.text->PreferredSize(std::numeric_limits<float>::infinity()).x
                                   : n.text->PreferredSize(n.rect.width).y;
                s.preferred = wanted;
            }
            if (n.group && n.group->enabled()) {
                ChildItems(n);
                LayoutSizes g = n.group->Measure(axis, items, {n.rect.width, n.rect.height});
                s.min = std::max(s.min, g.min);
                s.preferred = std::max(s.preferred, g.preferred);
                s.flexible = std::max(s.flexible, g.flexible);
            }
            if (n.element && n.element->enabled()) {
                if (float v = Along(n.element->minSize(), axis); v >= 0) s.min = v;
                if (float v = Along(n.element->preferredSize(), axis); v >= 0) s.preferred = v;
                if (float v = Along(n.element->flexibleSize(), axis); v >= 0) s.flexible = v;
            }
            s.preferred = std::max(s.preferred, s.min);
            n.sizes[axis] = s;
        }
    }

    static float& RectStart(Rect& r, int axis) { return axis == 0 ? r.x : r.y; }
    static float& RectLength(Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

    // Constraints down: each element's extent along `axis`, then its group's children.
    void Place(int axis) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            Node& n = nodes[i];
            if (n.parent < 0) {
                Rect root = canvas->rootRect();
                RectStart(n.rect, axis) = RectStart(root, axis);
                RectLength(n.rect, axis) = RectLength(root, axis);
            } else if (!n.rt) {
                Rect through = PassedThrough(n, nodes[n.parent].rect);
                RectStart(n.rect, axis) = RectStart(through, axis);
                RectLength(n.rect, axis) = RectLength(through, axis);
            } else {
                RectTransform& rt = *n.rt;
                float parentLength = RectLength(nodes[n.parent].rect, axis);
                float span =
                    parentLength * (Along(rt.anchorMax_, axis) - Along(rt.anchorMin_, axis));
                if (n.fitter && n.fitter->enabled() && !n.driven[axis] &&
                    n.fitter->fit(axis) != FitMode::Unconstrained) {
                    const LayoutSizes& s = n.sizes[axis];
                    float target = n.fitter->fit(axis) == FitMode::MinSize ? s.min : s.preferred;
                    SetLength(rt, axis, target - span);
                }
                float length = span + Along(rt.offsetMax_, axis) - Along(rt.offsetMin_, axis);
                RectLength(n.rect, axis) = length;
                RectStart(n.rect, axis) = -Along(rt.pivot_, axis) * length;
            }
            if (n.group && n.group->enabled()) Arrange(n, axis);
        }
    }

    // A size change about the pivot, as SetSizeDelta does, on one axis.
    static void SetLength(RectTransform& rt, int axis, float sizeDelta) {
        float lo = Along(rt.offsetMin_, axis), hi = Along(rt.offsetMax_, axis);
        float pivot = Along(rt.pivot_, axis);
        float anchored = lo + (hi - lo) * pivot;
        Along(rt.offsetMin_, axis) = anchored - sizeDelta * pivot;
        Along(rt.offsetMax_, axis) = anchored - sizeDelta * pivot + sizeDelta;
    }

    void Arrange(const Node& n, int axis) {
        ChildItems(n);
        if (items.empty()) return;
        n.group->Arrange(axis, items, {n.rect.width, n.rect.height});
        bool sets = n.group->ControlsChildSize(axis);
        size_t k = 0;
        for (int c = n.firstChild; c >= 0; c = nodes[c].nextSibling) {
            Node& ch = nodes[c];
            if (!ArrangedByGroup(ch)) continue;
            const LayoutItem& it = items[k++];
            RectTransform& rt = *ch.rt;
            float length = sets ? Along(it.placed, axis) : Along(it.size, axis);
            // Anchored at the group's corner, so the offsets are the child's edges.
            Along(rt.anchorMin_, axis) = 0;
            Along(rt.anchorMax_, axis) = 0;
            Along(rt.offsetMin_, axis) = Along(it.position, axis);
            Along(rt.offsetMax_, axis) = Along(it.position, axis) + length;
            ch.driven[axis] = true;
        }
    }

    // The parent sets the position: every pivot goes where its rectangle says, and each node
    // learns its map to the canvas.
    void Settle() {
        for (Node& n : nodes) {
            if (n.parent < 0) {
                n.toCanvas = {};
                continue;
            }
            const Node& p = nodes[n.parent];
            Transform& t = n.object->transform();
            Vector3 local = t.localPosition();
            Vector2 pivot{local.x, local.y};
            if (n.rt) {
                pivot = n.rt->PivotIn(p.rect);
                if (local.x != pivot.x || local.y != pivot.y)
                    t.SetLocalPosition({pivot.x, pivot.y, local.z});
                n.rt->written_ = pivot;
                n.rt->hasWritten_ = true;
            }
            n.toCanvas = p.toCanvas * UiLocalMap(t, pivot);
        }
    }

    // What drawing and hit-testing read, and what tells the next frame whether this holds.
    void Publish() {
        canvas->graphics_.clear();
        canvas->masks_.clear();
        canvas->groups_.clear();
        canvas->watchedObjects_.clear();
        canvas->watchedSources_.clear();
        for (Node& n : nodes) {
            const Node* p = n.parent >= 0 ? &nodes[n.parent] : nullptr;
            n.clip = p ? p->childClip : -1;
            n.childClip = n.clip;
            if (n.mask) {
                n.childClip = static_cast<int>(canvas->masks_.size());
                canvas->masks_.push_back({n.toCanvas, n.rect, n.clip});
            }
            n.canvasGroupIndex = p ? p->canvasGroupIndex : -1;
            if (n.canvasGroup) {
                int parentGroup = n.canvasGroupIndex;
                n.canvasGroupIndex = static_cast<int>(canvas->groups_.size());
                canvas->groups_.push_back({n.canvasGroup, n.canvasGroup->GetHandle(), parentGroup});
            }
            for (size_t k = 0; k < n.graphicCount; ++k) {
                Graphic* g = graphics[n.firstGraphic + k];
                canvas->graphics_.push_back(
                    {g, g->GetHandle(), n.toCanvas, n.rect, n.clip, n.canvasGroupIndex});
            }
            Watch(n);
        }
        canvas->laidRoot_ = canvas->rootRect();
        canvas->laidOut_ = true;
    }

    void Watch(const Node& n) {
        auto watchObject = [&](const GameObject& g, bool placed, bool moves) {
            const Transform& t = g.transform();
            canvas->watchedObjects_.push_back(
                {&g, g.GetHandle(), t.localPosition(), t.localScale(), t.localRotation(),
                 static_cast<uint32_t>(g.children().size()),
                 static_cast<uint32_t>(g.components().size()), g.activeSelf(), placed, moves});
        };
        watchObject(*n.object, true, n.parent >= 0);
        // Children left out still count: one that wakes up, or stops being a canvas, changes
        // the tree.
        for (GameObject* child : n.object->children())
            if (!Placed(*child) || IsCanvas(*child)) watchObject(*child, false, false);
        auto watchSource = [&](const Component* c, const LayoutSource* s) {
            if (c) canvas->watchedSources_.push_back({c, c->GetHandle(), s, s->layoutVersion()});
        };
        if (n.rt) watchSource(n.rt, n.rt);
        if (n.text) watchSource(n.text, n.text);
        if (n.group) watchSource(n.group, n.group);
        if (n.element) watchSource(n.element, n.element);
        if (n.fitter) watchSource(n.fitter, n.fitter);
    }

    static void RunAll(Scene& scene);

    void Run() {
        nodes.clear();
        graphics.clear();
        Gather(*canvas->gameObject(), -1);
        TakeBackMoves();
        Prime();
        // Widths first: a wrapped text's height depends on the width it was given.
        for (int axis = 0; axis < 2; ++axis) {
            Measure(axis);
            Place(axis);
        }
        Settle();
        Publish();
    }
};

bool Canvas::LayoutStillHolds() const {
    if (!laidOut_ || !(rootRect() == laidRoot_)) return false;
    for (const WatchedObject& w : watchedObjects_) {
        if (Object::Resolve(w.handle) != w.object) return false;
        const auto& g = *static_cast<const GameObject*>(w.object);
        if (g.activeSelf() != w.active || g.components().size() != w.components) return false;
        if (!w.placed) continue;
        if (g.children().size() != w.children) return false;
        if (!w.moves) continue;
        const Transform& t = g.transform();
        if (!(t.localPosition() == w.position) || !(t.localScale() == w.scale) ||
            !(t.localRotation() == w.rotation))
            return false;
    }
    // A source changes its version only with the change count, and goes only with the gone
    // count: while neither moved, each one still resolves at the version it was seen at.
    if (sourcesSeen_ == SourceCounts{LayoutSource::changeCount(), LayoutSource::goneCount()})
        return true;
    for (const WatchedSource& w : watchedSources_)
        if (Object::Resolve(w.handle) != w.object || w.source->layoutVersion() != w.version)
            return false;
    return true;
}

void LayoutPass::RunAll(Scene& scene) {
    thread_local std::vector<Canvas*> canvases;
    thread_local LayoutPass pass;
    canvases.clear();
    Canvas::Enabled(scene, canvases);
    for (Canvas* c : canvases) {
        if (!c->gameObject()->activeInHierarchy()) continue;
        Canvas::Stamp now{Transform::ChangeCount(), LayoutSource::changeCount(),
                          Fonts::generation()};
        if (c->laidOut_ && now == c->stamp_ && c->rootRect() == c->laidRoot_) continue;
        // New fonts change every text's size without any field changing.
        if (now.fonts != c->stamp_.fonts || !c->LayoutStillHolds()) {
            pass.canvas = c;
            pass.Run();
        }
        c->stamp_ = {Transform::ChangeCount(), LayoutSource::changeCount(), Fonts::generation()};
        // Just laid out, or just found to hold: every watched source stands as seen.
        c->sourcesSeen_ = {LayoutSource::changeCount(), LayoutSource::goneCount()};
    }
}

void Layout::Run(Scene& scene) {
    LayoutPass::RunAll(scene);
}

}  // namespace km
