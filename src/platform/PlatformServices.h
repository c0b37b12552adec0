// What the program asks of the operating system, in one place: the program wires the real
// services, tests put scripted ones in their place.
#pragma once

#include "platform/MachineRoot.h"

class HostResolver;
class ProcessRunner;

struct PlatformServices {
  MachineRoot root;
  HostResolver& resolver;
  ProcessRunner& processes;
};
