// Going back one revision: what a revision replaced put back into its configuration.
#pragma once

#include <string>
#include <unordered_map>

#include "model/ConfigSnapshot.h"
#include "model/HistoryRecords.h"

// Where each account of a configuration stands, by the ANSI capitals of its name: built by the
// first PutBack that is given it, and kept from revision to revision while they change accounts
// in place (a walk back over many one-account writes looks the accounts up once).
using AccountPlaces = std::unordered_map<std::string, std::size_t>;

// Puts back into `state` (the configuration of a revision) what that revision replaced, which
// gives the configuration of the revision before it. Any record gives some configuration: one
// that another program wrote is not trusted to make sense.
// `places`, when given, are the places of `state`'s accounts (empty: not known yet) and are left
// as those of the configuration put back.
void PutBack(ConfigSnapshot& state, RevisionUndo undo, AccountPlaces* places = nullptr);
