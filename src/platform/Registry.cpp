#include "Registry.h"

#include "common/AppError.h"
#include "common/Cp1251.h"

std::string Registry::StringData(const RegValue& value, std::string_view name) {
  if (value.type != RegType::String && value.type != RegType::ExpandString) {
    throw AppError(FormatText("Invalid data type for '%s'", name));
  }
  const auto end = value.data.find('\0');
  return end == std::string::npos ? value.data : value.data.substr(0, end);
}

std::int32_t Registry::IntegerData(const RegValue& value, std::string_view name) {
  // The registry is asked for 4 bytes: a longer value does not fit before its type is looked at.
  if (value.data.size() > 4) throw AppError(FormatText("Failed to get data for '%s'", name));
  if (value.type != RegType::DWord) throw AppError(FormatText("Invalid data type for '%s'", name));
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < value.data.size(); ++i) {
    bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(value.data[i])) << (8 * i);
  }
  return static_cast<std::int32_t>(bits);
}

std::vector<RegEntry> Registry::ReadValues(const RegKey& key) {
  std::vector<RegEntry> entries;
  for (std::string& name : GetValueNames(key)) {
    auto value = ReadValue(key, name);
    if (!value) continue;
    std::string fold = AnsiUpperCase(name);
    entries.push_back({std::move(name), std::move(fold), *std::move(value)});
  }
  return entries;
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
  data += '\0';
  WriteValue(key, name, RegValue{RegType::String, std::move(data)});
}

void Registry::WriteInteger(const RegKey& key, std::string_view name, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string data(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  WriteValue(key, name, RegValue{RegType::DWord, std::move(data)});
}

std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}
