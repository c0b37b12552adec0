/*
 * Restores the creation order of a key's values from numbered lists of names. Append packs new
 * names into pieces and stores each under the next free number, which NextPiece finds once by
 * enumeration and then keeps in nextPiece_. Sort reads the pieces back in number order and ranks
 * the values by them. The kept number goes stale when a record is removed or renamed, so Forget
 * has to follow such a change.
 */
#include "platform/windows/ValueOrder.h"

#include <algorithm>
#include <cstdint>

#include "platform/RegistryJournalCodec.h"

namespace {
// Pieces of about this size: one registry call for many names.
constexpr std::size_t kPieceBytes = 64 * 1024;
}  // namespace

// Hands out a pointer into nextPiece_, so the caller advances the stored number itself; it stays
// valid until Forget. The first call takes the highest number found plus one: pieces 0 and 2 give
// 3, and a key without a record gives 0.
LONG ValueOrder::NextPiece(const std::wstring& rel, std::size_t*& next) {
  const std::wstring upper = reg::Upper(rel);
  auto found = nextPiece_.find(upper);
  if (found == nextPiece_.end()) {
    std::size_t first = 0;
    if (HKEY order = keys_.Handle(Full(rel), false)) {
      // A short list here would write over pieces that hold names.
      std::vector<reg::RawValue> pieces;
      if (const LONG rc = reg::EnumValues(order, false, pieces); rc != ERROR_SUCCESS) return rc;
      for (const reg::RawValue& v : pieces) {
        if (const auto n = journal_codec::NumberOf(reg::U16(v.name), u'n')) first = std::max(first, *n + 1);
      }
    }
    found = nextPiece_.emplace(upper, first).first;
  }
  next = &found->second;
  return ERROR_SUCCESS;
}

LONG ValueOrder::Ensure(const std::wstring& rel) {
  return keys_.Handle(Full(rel), true, /*create=*/true) != nullptr ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG ValueOrder::Append(const std::wstring& rel, std::span<const std::wstring> names) {
  if (names.empty()) return ERROR_SUCCESS;
  HKEY order = keys_.Handle(Full(rel), true, /*create=*/true);
  if (order == nullptr) return ERROR_ACCESS_DENIED;
  std::size_t* next = nullptr;
  if (const LONG rc = NextPiece(rel, next); rc != ERROR_SUCCESS) return rc;
  std::vector<std::u16string> list;
  list.reserve(names.size());
  for (const std::wstring& name : names) list.push_back(reg::U16(name));
  for (const std::string& piece : journal_codec::PackNames(list, kPieceBytes)) {
    const LONG rc = reg::Set(order, reg::FromU16(journal_codec::Numbered(u'n', *next)), REG_BINARY, piece);
    if (rc != ERROR_SUCCESS) return rc;
    // Advanced only after a successful write, so the next call uses a failed piece's number again.
    ++*next;
  }
  return ERROR_SUCCESS;
}

void ValueOrder::Sort(const std::wstring& rel, std::vector<reg::RawValue>& values,
                      std::span<const std::wstring> pending) {
  std::map<std::wstring, std::size_t> places;  // by name in capitals
  std::size_t place = 0;
  if (HKEY order = keys_.Handle(Full(rel), false)) {
    std::vector<reg::RawValue> raw;
    // A record that cannot be read leaves the registry's own order: the order is a courtesy.
    reg::EnumValues(order, true, raw);
    std::vector<std::pair<std::size_t, std::string>> pieces;
    for (reg::RawValue& v : raw) {
      const auto n = journal_codec::NumberOf(reg::U16(v.name), u'n');
      if (n && v.type == REG_BINARY) pieces.emplace_back(*n, std::move(v.data));
    }
    std::sort(pieces.begin(), pieces.end());
    for (const auto& piece : pieces) {
      for (const std::u16string& name : journal_codec::SplitNames(piece.second)) {
        // A later mention overwrites an earlier one: the list A, B, A leaves B at 1 and A at 2.
        places[reg::Upper(reg::FromU16(name))] = place++;
      }
    }
  }
  for (const std::wstring& name : pending) places[reg::Upper(name)] = place++;
  if (places.empty()) return;
  std::vector<std::pair<std::uint64_t, std::size_t>> ranks;
  ranks.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto found = places.find(reg::Upper(values[i].name));
    // Unlisted values rank from 2^32 up, behind the listed ones, and their index keeps them in the
    // given order: values A, B, C with the list C, A come out as C, A, B.
    const std::uint64_t rank = found != places.end() ? found->second : (std::uint64_t{1} << 32) + i;
    ranks.emplace_back(rank, i);
  }
  std::sort(ranks.begin(), ranks.end());
  std::vector<reg::RawValue> ordered;
  ordered.reserve(values.size());
  for (const auto& [rank, i] : ranks) ordered.push_back(std::move(values[i]));
  values = std::move(ordered);
}
