// On Windows every program that runs has a desktop and needs nothing set up for it.
#include "platform/DesktopSession.h"

void PrepareDesktopSession() {}

// The system's fonts need no configuration read; its memory is left to the system.
DesktopStartAhead::DesktopStartAhead(std::vector<std::string>) {}

DesktopStartAhead::~DesktopStartAhead() = default;

void DesktopStartAhead::Wait() {}

// The system draws the families the forms name (Tahoma, MS Sans Serif) itself.
std::string DesktopFamilyFor(const std::string& family) { return family; }

std::optional<std::string> NoDisplayMessage() { return std::nullopt; }
