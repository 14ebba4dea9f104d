#pragma once
// The desktop's link opener: `xdg-open URL`, started through argv with no shell in between,
// so nothing in the link is ever read as a command. The opener is not waited for (a browser
// may stay open for hours); its exit is collected so it leaves no zombie.

#include <memory>
#include <string>

#include "platform/ILinkService.h"

namespace km {

// `opener` is the program to run (found on PATH); tests pass one of their own.
std::unique_ptr<ILinkService> CreateXdgLinkService(std::string opener = "xdg-open");

// Whether links reach the desktop at all (on by default). Runs no player watches (headless,
// screenshots, the scripted player) turn it off, so a tap on "Rate" there does not start a
// browser on the desktop they run on; such a link is logged and Open answers false.
void SetDesktopLinks(bool open);

}  // namespace km
