// On Windows every program that runs has a desktop and needs nothing set up for it.
#include "platform/DesktopSession.h"

void PrepareDesktopSession() {}

// The system's fonts need no configuration read; its memory is left to the system.
DesktopStartAhead::DesktopStartAhead() = default;

DesktopStartAhead::~DesktopStartAhead() = default;

void DesktopStartAhead::Wait() {}

std::optional<std::string> NoDisplayMessage() { return std::nullopt; }
