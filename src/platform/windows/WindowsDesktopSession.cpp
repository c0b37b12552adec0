// On Windows every program that runs has a desktop and needs nothing set up for it.
#include "platform/DesktopSession.h"

void PrepareDesktopSession() {}

std::optional<std::string> NoDisplayMessage() { return std::nullopt; }
