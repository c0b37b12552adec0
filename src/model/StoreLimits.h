// What the machine-wide store can hold, on both systems alike, so that a configuration that one
// system accepts the other accepts too and nothing is refused halfway through a write.
#pragma once

#include <cstddef>
#include <string_view>

// The longest value name the Windows registry takes, in characters (code page 1251 has one byte
// per character). The rules hold it on both systems, so both refuse the same names, although the
// SQLite store would take longer ones.
inline constexpr std::size_t MaxValueNameChars = 16383;

// The longest suffix an account's value name carries ("$Type", "$Addr", "$Reps", "$Enab").
inline constexpr std::size_t LongestAccountSuffix = 5;

// The longest user name: its values' names must fit the store.
inline constexpr std::size_t MaxUserNameBytes = MaxValueNameChars - LongestAccountSuffix;

// The most accounts an imported document may hold (with the document's size limit, about what
// 64 MiB of export holds).
inline constexpr std::size_t MaxAccounts = 250000;
