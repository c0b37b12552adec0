/*
 * Wraps the Win32 registry calls for keys under HKEY_LOCAL_MACHINE, together with the path and
 * text conversions they need. Path helpers build and take apart relative paths, which the key
 * functions open, create, delete or rename, handing open handles back through Hkey. Value and
 * listing functions then work on such a handle and move data as raw bytes. Failures come back as
 * Win32 codes, or as an empty optional or null handle, and nothing here throws an error of its own
 * for them. KeyCache sits on top and keeps handles by path, so it must be told to forget them when
 * keys are deleted or renamed.
 */
#include "platform/windows/RegistryCalls.h"

#include <sddl.h>

#include <algorithm>
#include <cstring>

#include "platform/RegistryJournalCodec.h"

namespace reg {

// An empty side adds no backslash, so joining a base with an empty relative path gives the base
// itself.
std::wstring Join(std::wstring_view a, std::wstring_view b) {
  if (a.empty()) return std::wstring(b);
  if (b.empty()) return std::wstring(a);
  std::wstring path(a);
  path += L'\\';
  path += b;
  return path;
}

// Capitals are made in place, so the length never changes. RegistryJournal relies on this when it
// matches in capitals and then cuts the original path at the same position.
std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return upper;
}

bool IsAtOrBelow(std::wstring_view path, std::wstring_view top) {
  if (top.empty()) return true;
  // The character after the prefix must be a backslash: A\BC starts with A\B but does not lie
  // below it, while A\B\C does.
  return path.size() >= top.size() && path.substr(0, top.size()) == top &&
         (path.size() == top.size() || path[top.size()] == L'\\');
}

std::wstring Parent(std::wstring_view path) {
  const std::size_t slash = path.rfind(L'\\');
  return slash == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, slash));
}

std::wstring LastPart(std::wstring_view path) {
  const std::size_t slash = path.rfind(L'\\');
  return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

std::wstring WideFromAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  // A byte or two make at most one wide character: one call.
  std::wstring wide(ansi.size(), L'\0');
  const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                           static_cast<int>(wide.size()));
  // A failed conversion returns 0, which leaves an empty text rather than a buffer of null
  // characters.
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  return wide;
}

std::optional<std::string> AnsiFromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  BOOL lossy = FALSE;
  // This first call only measures, but it already reports whether a character has no equivalent in
  // the code page.
  const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return std::nullopt;
  std::string ansi(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), ansi.data(), length,
                        nullptr, &lossy);
  // A page that maps several wide characters to one byte reads the byte back as another.
  if (lossy || WideFromAnsi(ansi) != wide) return std::nullopt;
  return ansi;
}

// The result points into `bytes` and must not outlive them. An odd last byte is dropped: 5 bytes
// give 2 wide characters.
std::wstring_view AsWide(std::string_view bytes) {
  return std::wstring_view(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// No terminating null is added, so two characters become exactly 4 bytes and AsWide gives back the
// same text.
std::string AsBytes(std::wstring_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::u16string U16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

std::wstring FromU16(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

LONG Open(const std::wstring& full, REGSAM access, Hkey& key) {
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, access, key.Out());
}

LONG Create(const std::wstring& full, Hkey& key, const std::string& descriptor) {
  if (descriptor.empty()) {
    return ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, key.Out(), nullptr);
  }
  // The keys above take what their parents give; the key itself its own descriptor, given at
  // creation (Windows) and again at once (Wine takes it only so).
  if (const std::wstring parent = Parent(full); !parent.empty()) {
    // This inner call passes no descriptor, so it takes the short branch above, where one call
    // makes all missing parents. The recursion is therefore one level deep.
    Hkey above;
    const LONG rc = Create(parent, above);
    if (rc != ERROR_SUCCESS) return rc;
  }
  std::string copy = descriptor;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, copy.data(), FALSE};
  DWORD disposition = 0;
  LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE | WRITE_DAC, &attributes, key.Out(), &disposition);
  // Setting the owner in the descriptor can be refused. The key is then made without it, and
  // WriteDescriptor below applies at least the access list, for which the handle was opened with
  // WRITE_DAC.
  if (rc == ERROR_INVALID_OWNER || rc == ERROR_ACCESS_DENIED) {
    rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE | WRITE_DAC, nullptr, key.Out(), &disposition);
  }
  if (rc != ERROR_SUCCESS) return rc;
  // Only a key made by this call gets the descriptor; one that was already there keeps its own
  // security.
  if (disposition == REG_CREATED_NEW_KEY) return WriteDescriptor(key.Get(), descriptor);
  return ERROR_SUCCESS;
}

bool Exists(const std::wstring& full) {
  Hkey key;
  return Open(full, KEY_READ, key) == ERROR_SUCCESS;
}

// Stops at the first error with part of the tree possibly gone. Since a missing key counts as
// success, the call can be repeated to finish the work, as the journal does when it recovers.
LONG DeleteTree(const std::wstring& full) {
  std::vector<std::wstring> subKeys;
  {
    // The names are collected first, because deleting during the listing would shift the indexes,
    // and the block closes the handle before the key is deleted.
    Hkey key;
    const LONG rc = Open(full, KEY_READ, key);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    if (const LONG listed = EnumSubKeys(key.Get(), subKeys); listed != ERROR_SUCCESS) return listed;
  }
  for (const std::wstring& sub : subKeys) {
    const LONG rc = DeleteTree(Join(full, sub));
    if (rc != ERROR_SUCCESS) return rc;
  }
  // RegDeleteKeyW refuses a key that still has keys below it, hence the loop before it.
  const LONG rc = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, full.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG Rename(const std::wstring& full, const std::wstring& newName) {
  Hkey parent;
  // RegRenameKey works from the parent's handle, so `newName` is a single part, not a path.
  const LONG rc = Open(Parent(full), KEY_READ | KEY_WRITE, parent);
  if (rc != ERROR_SUCCESS) return rc;
  return ::RegRenameKey(parent.Get(), LastPart(full).c_str(), newName.c_str());
}

namespace {
constexpr SECURITY_INFORMATION kKept =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
}

LONG ReadDescriptor(HKEY key, std::string& descriptor) {
  DWORD size = 512;
  for (;;) {
    descriptor.assign(size, '\0');
    const LONG rc = ::RegGetKeySecurity(key, kKept, descriptor.data(), &size);
    // The failed call has put the needed size into `size`, so the next pass allocates that much.
    if (rc == ERROR_INSUFFICIENT_BUFFER) continue;
    if (rc == ERROR_SUCCESS) descriptor.resize(size);
    return rc;
  }
}

LONG WriteDescriptor(HKEY key, const std::string& descriptor) {
  std::string copy = descriptor;
  // The access list is what keeps readers out; an owner may be given only with a privilege.
  const LONG rc = ::RegSetKeySecurity(key, kKept, copy.data());
  if (rc == ERROR_SUCCESS) return rc;
  return ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, copy.data());
}

std::string SecretKeyDescriptor() {
  PSECURITY_DESCRIPTOR made = nullptr;
  ULONG size = 0;
  // Protected: nothing inherited from above; full access for the system and the administrators,
  // passed on to keys below.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)", SDDL_REVISION_1,
                                                              &made, &size)) {
    return {};
  }
  // The converted descriptor is self-relative, one block without outside pointers, so copying its
  // bytes is enough before the block is freed.
  std::string bytes(static_cast<const char*>(made), size);
  ::LocalFree(made);
  return bytes;
}

LONG EnumValues(HKEY key, bool withData, std::vector<RawValue>& values) {
  values.clear();
  DWORD count = 0, maxName = 0, maxData = 0;
  LONG rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                               nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  values.reserve(count);
  // The reported maximum leaves out the terminating null, for which the enumeration needs room.
  std::wstring name(maxName + 1, L'\0');
  std::string data(withData ? maxData + 1 : 0, '\0');
  // The index moves on only after a value is stored, so a buffer that was too small retries the
  // same value instead of skipping it.
  for (DWORD i = 0;;) {
    // Both lengths are set again on each pass, because the call overwrites them with the sizes of
    // the value it returned.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    rc = ::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type,
                         withData ? reinterpret_cast<BYTE*>(data.data()) : nullptr, withData ? &dataLength : nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc == ERROR_MORE_DATA) {  // a value written since the key was measured
      name.resize(name.size() * 2 + 256);
      if (withData) data.resize(std::max<std::size_t>(data.size() * 2, dataLength + 1));
      continue;
    }
    // The values listed so far stay in `values`, so callers must check the code before using them.
    if (rc != ERROR_SUCCESS) return rc;
    values.push_back(RawValue{name.substr(0, nameLength), type, withData ? data.substr(0, dataLength) : std::string()});
    ++i;
  }
}

LONG EnumSubKeys(HKEY key, std::vector<std::wstring>& names) {
  names.clear();
  DWORD maxName = 0;
  LONG rc = ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxName, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  std::wstring name(maxName + 1, L'\0');
  for (DWORD i = 0;;) {
    DWORD length = static_cast<DWORD>(name.size());
    rc = ::RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc == ERROR_MORE_DATA) {
      name.resize(name.size() * 2 + 256);
      continue;
    }
    if (rc != ERROR_SUCCESS) return rc;
    names.push_back(name.substr(0, length));
    ++i;
  }
}

LONG Query(HKEY key, const std::wstring& name, RawValue& out) {
  DWORD type = 0;
  std::string data(256, '\0');  // most values fit: one call
  DWORD size = static_cast<DWORD>(data.size());
  LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  // A 300-byte value fails the first call, which reports 300, and fits the second. It is a loop
  // because another program may enlarge the value in between.
  while (rc == ERROR_MORE_DATA) {
    data.resize(size);
    rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  }
  if (rc != ERROR_SUCCESS) return rc;
  data.resize(size);
  out = RawValue{name, type, std::move(data)};
  return ERROR_SUCCESS;
}

// Every error looks like a missing value here; use Query where the difference matters.
std::optional<RawValue> QueryOrNothing(HKEY key, const std::wstring& name) {
  RawValue value;
  if (Query(key, name, value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

std::optional<DWORD> QueryDword(HKEY key, const std::wstring& name) {
  const auto value = QueryOrNothing(key, name);
  if (!value || value->type != REG_DWORD) return std::nullopt;
  return journal_codec::DwordOf(value->data);
}

// The bytes are stored exactly as given, so a text that needs a terminating null must already
// contain it.
LONG Set(HKEY key, const std::wstring& name, DWORD type, std::string_view data) {
  return ::RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

LONG SetDword(HKEY key, const std::wstring& name, DWORD number) {
  return ::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

LONG DeleteValue(HKEY key, const std::wstring& name) {
  const LONG rc = ::RegDeleteValueW(key, name.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

HKEY KeyCache::Handle(const std::wstring& full, bool write, bool create, const std::string& descriptor) {
  // Access is part of the cache key, so a handle opened for reading is never returned to a caller
  // that wants to write.
  const std::wstring cacheKey = (write ? L"W|" : L"R|") + Upper(full);
  auto found = handles_.find(cacheKey);
  // A hit ignores `create` and `descriptor` and does not check that the key still exists, so
  // Forget must follow a deletion or rename.
  if (found != handles_.end()) return found->second.Get();
  Hkey key;
  const LONG rc = create ? Create(full, key, descriptor) : Open(full, write ? (KEY_READ | KEY_WRITE) : KEY_READ, key);
  // Failures are not remembered, so a key made later is found by the next call.
  if (rc != ERROR_SUCCESS) return nullptr;
  // The cache keeps ownership: callers must not close the handle, nor use it after Forget.
  return handles_.emplace(cacheKey, std::move(key)).first->second.Get();
}

}  // namespace reg
