#pragma once
// A text label that shows a duration ("2:05", "10m", "1h"). It writes the Text widget on its
// own object when there is one, and also keeps the text and tells `onTextChanged`, for
// world-space labels and for callers that style the text themselves.

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class Timer : public Component {
public:
    KM_COMPONENT(Timer)

    // Content settings: how many digits each part shows, whether a part may grow past them,
    // and what follows a time that ends in a digit.
    int hourPlaces = 0;
    int minutePlaces = 1;
    int secondPlaces = 2;
    bool allowLonger = false;
    std::string suffix = "s";

    // What the label shows, and who is told when it changes.
    std::string text;
    std::function<void(const std::string&)> onTextChanged;

    void Visit(FieldVisitor& v) override;

    void ShowTime(double seconds);
    void Hide();

    // Whole seconds as "h:mm:ss"-style text shaped by the places counts: hours drop out at 0
    // places, and a part with at most one place gives way to "1h" or "10m" once the time
    // needs it. Negative places count as 0.
    static std::string FormatTime(double seconds, int hourPlaces = 0, int minutePlaces = 1, int secondPlaces = 2,
                                  bool allowLonger = false);

private:
    void SetText(std::string value);
};

}  // namespace km
