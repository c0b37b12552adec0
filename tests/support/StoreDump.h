// Everything the machine-wide store of a root holds, as text, in a form that changes with any
// write: equal dumps before and after a command mean it wrote nothing to the store.
#pragma once

#include <string>

#include "platform/MachineRoot.h"

std::string StoreDump(const MachineRoot& root);
