// Where the command-line program meets the platform: the services of this system and the
// machine-wide store. Everything else in the program reaches the platform through these.
#pragma once

#include <memory>

#include "platform/PlatformServices.h"

class Registry;

// The services of this operating system under the machine root of the environment.
PlatformServices SystemPlatform();

// The machine-wide store of the services' machine root, created when it does not exist yet.
std::unique_ptr<Registry> OpenStore(const PlatformServices& platform);
