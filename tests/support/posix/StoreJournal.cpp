/*
 * Gives an empty description whatever the root holds.
 */
#include "StoreJournal.h"

std::string LeftJournal(const MachineRoot&) { return std::string(); }
