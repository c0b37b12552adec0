// The first layout of the history's Summary and Undo values, written by earlier versions and
// still read so that their histories stay whole: numbers as 4 bytes little-endian, texts with
// their length first, field by field, each value beginning with the format's number, 1.
#pragma once

#include <optional>
#include <string_view>

#include "model/HistoryRecords.h"

// Whether the bytes claim this layout (they begin with the number 1).
bool IsFormat1(std::string_view bytes);

// Nothing for bytes that do not hold exactly one record of the layout.
std::optional<RevisionSummary> DecodeFormat1Summary(std::string_view bytes);
std::optional<RevisionUndo> DecodeFormat1Undo(std::string_view bytes);
