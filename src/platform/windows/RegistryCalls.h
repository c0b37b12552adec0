// The registry calls the store is made of, wrapped once: open keys closed when let go, every
// listing either whole or an error (never a short list), texts converted in the machine's ANSI
// code page as an ANSI program's are, keys' security descriptors read and given.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reg {

// An open registry key, closed when let go.
class Hkey {
 public:
  Hkey() = default;
  ~Hkey() { Close(); }
  Hkey(Hkey&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Hkey& operator=(Hkey&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  HKEY Get() const { return h_; }
  HKEY* Out() {
    Close();
    return &h_;
  }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() {
    if (h_ != nullptr) ::RegCloseKey(h_);
    h_ = nullptr;
  }

 private:
  HKEY h_ = nullptr;
};

struct RawValue {
  std::wstring name;
  DWORD type = 0;
  std::string data;  // the bytes as the registry holds them
};

// ---- paths: relative to HKEY_LOCAL_MACHINE, parts joined by single backslashes ----
std::wstring Join(std::wstring_view a, std::wstring_view b);
// Names in capitals, as the registry compares them.
std::wstring Upper(std::wstring_view text);
// Whether `path` is `top` or lies below it (both in capitals).
bool IsAtOrBelow(std::wstring_view path, std::wstring_view top);
// The key above, and the last part of the path.
std::wstring Parent(std::wstring_view path);
std::wstring LastPart(std::wstring_view path);

// ---- text: the machine's ANSI code page, as the server and every ANSI program use it ----
std::wstring WideFromAnsi(std::string_view ansi);
// The ANSI bytes of a wide text, or nothing when the code page cannot hold all of it.
std::optional<std::string> AnsiFromWide(std::wstring_view wide);

std::wstring_view AsWide(std::string_view bytes);
std::string AsBytes(std::wstring_view text);
std::u16string U16(std::wstring_view text);
std::wstring FromU16(std::u16string_view text);

// ---- keys ----
LONG Open(const std::wstring& full, REGSAM access, Hkey& key);
// Creates the key (and the keys above it) or opens it for reading and writing. A new key gets
// `descriptor` (self-relative bytes; empty for what its parent gives).
LONG Create(const std::wstring& full, Hkey& key, const std::string& descriptor = {});
bool Exists(const std::wstring& full);
// Deletes the key with everything below it, the keys below first. Success when it is gone.
LONG DeleteTree(const std::wstring& full);
// Gives the key at `full` the last part `newName`, keeping everything in it and its security.
LONG Rename(const std::wstring& full, const std::wstring& newName);
// The key's owner, group and access list, as self-relative bytes.
LONG ReadDescriptor(HKEY key, std::string& descriptor);
LONG WriteDescriptor(HKEY key, const std::string& descriptor);
// The access list of a key that holds secrets on a machine where nobody set one: the system and
// the administrators only.
std::string SecretKeyDescriptor();

// ---- listings: whole, or the error that cut them short ----
LONG EnumValues(HKEY key, bool withData, std::vector<RawValue>& values);
LONG EnumSubKeys(HKEY key, std::vector<std::wstring>& names);

// ---- values ----
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there is none, or the error.
LONG Query(HKEY key, const std::wstring& name, RawValue& out);
std::optional<RawValue> QueryOrNothing(HKEY key, const std::wstring& name);
std::optional<DWORD> QueryDword(HKEY key, const std::wstring& name);
LONG Set(HKEY key, const std::wstring& name, DWORD type, std::string_view data);
LONG SetDword(HKEY key, const std::wstring& name, DWORD number);
// Success also when there was no such value.
LONG DeleteValue(HKEY key, const std::wstring& name);

// Open keys by path, kept while the store works with them: one open per key, not per call.
class KeyCache {
 public:
  explicit KeyCache(std::wstring base) : base_(std::move(base)) {}
  const std::wstring& Base() const { return base_; }
  std::wstring Full(std::wstring_view rel) const { return Join(base_, rel); }
  // The key's handle; null when it does not exist (or cannot be opened so). With `create` the
  // key is made when missing, given `descriptor` when new.
  HKEY Handle(const std::wstring& full, bool write, bool create = false, const std::string& descriptor = {});
  void Forget() { handles_.clear(); }

 private:
  std::wstring base_;
  std::map<std::wstring, Hkey> handles_;  // by access and path in capitals
};

}  // namespace reg
