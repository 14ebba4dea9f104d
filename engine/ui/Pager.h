#pragma once
// A scroll view that shows one page at a time: the pages are the content's active children,
// and after a drag the content settles with a page centred in the view, the nearest one
// after a slow drag, the next one in the direction of a flick. A wheel notch turns one page.
// Pages may differ in size and spacing (a layout group places them).

#include "engine/ui/ScrollRect.h"

namespace km {

class Pager : public ScrollRect {
public:
    KM_COMPONENT(Pager)

    // The page shown, or the one the content is settling on.
    int currentPage() const { return page_; }
    int pageCount() const;
    // Clamped to the pages there are; without animation the content jumps there.
    void SetPage(int index, bool animate = true);
    void Next() { SetPage(page_ + 1); }
    void Previous() { SetPage(page_ - 1); }

    // Release speed (canvas units per second) from which a drag counts as a flick.
    float flickSpeed = 500;
    // Seconds the settling spring needs to bring a page most of the way in.
    float snapTime = 0.12f;

    UiEventOf<int> onPageChanged;

    void OnBeginDrag(const PointerEvent& e) override;
    void OnScroll(const PointerEvent& e) override;
    void Start() override;
    void Visit(FieldVisitor& v) override;

protected:
    bool Settle(int axis, float& position, float& speed, float dt) override;
    void OnReleased() override;

private:
    int Axis() const { return horizontal ? 0 : 1; }
    // The content position (along the pager's axis) that centres each page.
    void PagePositions(std::vector<float>& out) const;
    void ChangePage(int index);

    int page_ = 0;
    float wheel_ = 0;  // notches turned towards the next page turn
};

}  // namespace km
