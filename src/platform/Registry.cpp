#include "Registry.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/LittleEndian.h"

std::string Registry::StringData(RegType type, std::string_view data, std::string_view name) {
  if (type != RegType::String && type != RegType::ExpandString) {
    throw AppError(FormatText("Invalid data type for '%s'", name));
  }
  // Data without a zero byte is taken whole, since find then gives npos.
  return std::string(data.substr(0, data.find('\0')));
}

std::int32_t Registry::IntegerData(RegType type, std::string_view data, std::string_view name) {
  // The registry is asked for 4 bytes: a longer value does not fit before its type is looked at.
  if (data.size() > 4) throw AppError(FormatText("Failed to get data for '%s'", name));
  if (type != RegType::DWord) throw AppError(FormatText("Invalid data type for '%s'", name));
  return static_cast<std::int32_t>(little_endian::Read(data));
}

void RegEntries::NewBlock(std::size_t bytes) {
  // Small keys take one small block; a key of many values takes blocks of growing size, up to a
  // size past which a larger block would only leave more of its end untouched and unused.
  constexpr std::size_t kFirst = 4096;
  constexpr std::size_t kLargest = std::size_t{1} << 20;
  blockSize_ = blockSize_ == 0 ? kFirst : std::min(blockSize_ * 2, kLargest);
  // An oversized value gets a block of its own size while blockSize_ keeps doubling: a first
  // request of 10000 bytes allocates 10000, and the next block is 8192. Older blocks stay where
  // they are, so views into them remain valid.
  const std::size_t size = std::max(blockSize_, bytes);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  free_ = blocks_.back().get();
  room_ = size;
}

RegEntries Registry::ReadValues(const RegKey& key, bool withNames) {
  RegEntries entries;
  for (const std::string& name : GetValueNames(key)) {
    const auto value = ReadValue(key, name);
    if (!value) continue;
    // Add copies the bytes at once, so views of the temporary capitals and of `value` are enough.
    entries.Add(withNames ? std::string_view(name) : std::string_view(), AnsiUpperCase(name), value->type, value->data);
  }
  return entries;
}

std::vector<Registry::ValueSize> Registry::ValueSizes(const RegKey& key) {
  std::vector<ValueSize> sizes;
  const RegEntries values = ReadValues(key);
  for (std::size_t i = 0; i < values.size(); ++i) {
    sizes.push_back({std::string(values[i].fold), values[i].name.size(), values[i].data.size()});
  }
  return sizes;
}

std::vector<RegEntries> Registry::ReadValuesOfKeys(std::span<const ValuesToRead> keys) {
  std::vector<RegEntries> entries;
  entries.reserve(keys.size());
  for (const ValuesToRead& read : keys) entries.push_back(ReadValues(read.key, read.withNames));
  return entries;
}

std::optional<std::string> Registry::StoredValueName(const RegKey& key, std::string_view name) {
  const std::string fold = AnsiUpperCase(name);
  for (std::string& stored : GetValueNames(key)) {
    if (AnsiUpperCase(stored) == fold) return std::move(stored);
  }
  return std::nullopt;
}

bool Registry::DeleteValue(const RegKey&, std::string_view name) {
  throw AppError(FormatText("Failed to delete data for '%s'", name));
}

std::string Registry::ReadString(const RegKey& key, std::string_view name) {
  return TryReadString(key, name).value_or(std::string());
}

std::int32_t Registry::ReadInteger(const RegKey& key, std::string_view name) {
  const auto value = TryReadInteger(key, name);
  if (!value) throw AppError(FormatText("Failed to get data for '%s'", name));
  return *value;
}

std::optional<std::string> Registry::TryReadString(const RegKey& key, std::string_view name) {
  const auto value = ReadValue(key, name);
  if (!value) return std::nullopt;
  return StringData(*value, name);
}

std::optional<std::int32_t> Registry::TryReadInteger(const RegKey& key, std::string_view name) {
  const auto value = ReadValue(key, name);
  if (!value) return std::nullopt;
  return IntegerData(*value, name);
}

void Registry::WriteString(const RegKey& key, std::string_view name, std::string_view value) {
  std::string data(value);
  // The zero counts in the stored size: "ab" takes 3 bytes, an empty text 1.
  data += '\0';
  WriteValue(key, name, RegValue{RegType::String, std::move(data)});
}

void Registry::WriteInteger(const RegKey& key, std::string_view name, std::int32_t value) {
  std::string data;
  little_endian::Append(data, static_cast<std::uint32_t>(value));
  WriteValue(key, name, RegValue{RegType::DWord, std::move(data)});
}

std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The parts are views into `path`, which must outlive them. After the last part, `start` passes
  // the size and ends the loop.
  while (start <= path.size()) {
    auto end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}
