// Going back one revision: what a revision replaced put back into its configuration.
#pragma once

#include "model/ConfigSnapshot.h"
#include "model/HistoryRecords.h"

// Puts back into `state` (the configuration of a revision) what that revision replaced, which
// gives the configuration of the revision before it. Any record gives some configuration: one
// that another program wrote is not trusted to make sense.
void PutBack(ConfigSnapshot& state, RevisionUndo undo);
