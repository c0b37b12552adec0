// On Windows every program that runs has a desktop and needs nothing set up for it.
#include "platform/DesktopSession.h"

void PrepareDesktopSession() {}

// The system's fonts need no configuration read.
DesktopFontsLoad::DesktopFontsLoad() = default;

DesktopFontsLoad::~DesktopFontsLoad() = default;

void DesktopFontsLoad::Wait() {}

std::optional<std::string> NoDisplayMessage() { return std::nullopt; }
