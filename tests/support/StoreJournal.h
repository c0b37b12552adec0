// What a process killed inside a save left in the store for the next opening to recover, as the
// test that kills it counts the moments it hit: a short description where the store keeps a
// journal of its own (the Windows registry), nothing where the store's engine recovers by itself
// (SQLite).
#pragma once

#include <string>

#include "platform/MachineRoot.h"

std::string LeftJournal(const MachineRoot& root);
