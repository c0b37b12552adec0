// A save of many accounts into the registry (WinRegistry: the new keys written apart, switched
// by renames, leftovers dropped) against the baseline: a plain program that writes the same
// values, byte for byte, into fresh keys with RegSetValueExW. Both run in turn, several rounds,
// in the same process; the medians and their ratio are printed.
//
// Usage: bench_win_store_save [ACCOUNTS] [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/UserList.h"
#include "platform/Registry.h"
#include "platform/windows/WinRegistry.h"

namespace {

const std::wstring kBase = L"Software\\VarnelBench";
using Clock = std::chrono::steady_clock;

// What a save writes, key by key, in order, as the store receives it.
class RecordingRegistry final : public Registry {
 public:
  std::optional<RegKey> OpenKey(std::string_view path) override {
    const auto [it, created] = ids_.emplace(std::string(path), static_cast<std::int64_t>(keys_.size()));
    if (created) keys_.push_back({std::string(path), {}});
    return RegKey{it->second, true};
  }
  std::optional<RegKey> OpenKeyReadOnly(std::string_view path) override { return OpenKey(path); }
  bool DeleteKey(std::string_view) override { return true; }
  std::vector<std::string> GetValueNames(const RegKey&) override { return {}; }
  std::optional<RegValue> ReadValue(const RegKey&, std::string_view) override { return std::nullopt; }
  void WriteValue(const RegKey& key, std::string_view name, const RegValue& value) override {
    keys_[static_cast<std::size_t>(key.id)].values.emplace_back(std::string(name), value);
  }
  void BeginTransaction(Access) override {}
  void CommitTransaction() override {}
  void RollbackTransaction() override {}

  struct Key {
    std::string path;
    std::vector<std::pair<std::string, RegValue>> values;
  };
  std::vector<Key> keys_;

 private:
  std::map<std::string, std::int64_t> ids_;
};

std::wstring Wide(std::string_view ansi) {
  std::wstring wide(ansi.size(), L'\0');
  const int n = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                      static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(std::max(n, 0)));
  return wide;
}

// The baseline's values, converted beforehand: the wide names and the bytes as stored.
struct PlainKey {
  std::wstring path;
  std::vector<std::pair<std::wstring, std::pair<DWORD, std::string>>> values;
};

std::vector<PlainKey> PlainValues(const TUserListClass& users) {
  RecordingRegistry recording;
  users.SaveToRegistry(recording);
  std::vector<PlainKey> keys;
  for (const auto& key : recording.keys_) {
    PlainKey plain{kBase + L"\\Plain\\" + Wide(key.path), {}};
    for (const auto& [name, value] : key.values) {
      std::string bytes = value.data;
      if (value.type == RegType::String) {
        const std::wstring text = Wide(value.data);
        bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
      }
      plain.values.push_back({Wide(name), {static_cast<DWORD>(value.type), std::move(bytes)}});
    }
    keys.push_back(std::move(plain));
  }
  return keys;
}

double PlainSave(const std::vector<PlainKey>& keys) {
  const auto start = Clock::now();
  for (const PlainKey& key : keys) {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.path.c_str());
    HKEY handle = nullptr;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    for (const auto& [name, value] : key.values) {
      ::RegSetValueExW(handle, name.c_str(), 0, value.first, reinterpret_cast<const BYTE*>(value.second.data()),
                       static_cast<DWORD>(value.second.size()));
    }
    ::RegCloseKey(handle);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double StoreSave(const TUserListClass& users) {
  const auto start = Clock::now();
  WinRegistry store("Software\\VarnelBench\\Store");
  if (!users.SaveToRegistry(store)) std::fprintf(stderr, "the save was refused\n");
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Fill(TUserListClass& users, int count, const char* prefix, int round) {
  users.Clear();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    users.AddUser(prefix + n, i % 4, "pw-" + n + "-" + std::to_string(round % 2), "10.0.0." + std::to_string(i % 250),
                  "Full Name " + n, "1.2;3.4;", i % 3 != 0);
  }
}

// The model's own part of a save: the same save into a store that only records.
double ModelOnly(const TUserListClass& users) {
  const auto start = Clock::now();
  RecordingRegistry recording;
  users.SaveToRegistry(recording);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kBase.c_str());
  // Two kinds of save, each paired with the baseline's writes of the same values just before it:
  // the same accounts with their passwords changed (as after an edit), and other accounts in
  // place of all of them (as an import of another configuration; the names alternate between
  // two sets, so that each such save replaces every stored account).
  std::vector<double> plain, same, other, sameRatio, otherRatio, model;
  TUserListClass users;
  const char* stored = "user";
  Fill(users, count, stored, 0);
  StoreSave(users);
  for (int round = 0; round < rounds; ++round) {
    Fill(users, count, stored, round + 1);
    const double p1 = PlainSave(PlainValues(users));
    const double s = StoreSave(users);
    model.push_back(ModelOnly(users));
    stored = std::string_view(stored) == "user" ? "staff" : "user";
    Fill(users, count, stored, round + 1);
    const double p2 = PlainSave(PlainValues(users));
    const double o = StoreSave(users);
    plain.push_back(p1);
    plain.push_back(p2);
    same.push_back(s);
    other.push_back(o);
    sameRatio.push_back(s / p1);
    otherRatio.push_back(o / p2);
    std::printf("  round %d: plain %6.0f ms, same accounts %6.0f ms (%.2fx); plain %6.0f ms, all replaced %6.0f ms (%.2fx)\n",
                round + 1, p1, s, s / p1, p2, o, o / p2);
    std::fflush(stdout);
  }
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kBase.c_str());
  const auto spread = [](const std::vector<double>& v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f-%.2f", *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return std::string(text);
  };
  std::printf("%d accounts, median of %d rounds (ratio: median of the rounds' own ratios, and their spread)\n", count,
              rounds);
  std::printf("  plain RegSetValueExW into fresh keys   %8.0f ms\n", Median(plain));
  std::printf("  save, the same accounts changed        %8.0f ms  (%.2fx, %s)\n", Median(same), Median(sameRatio),
              spread(sameRatio).c_str());
  std::printf("  save, every account replaced           %8.0f ms  (%.2fx, %s)\n", Median(other), Median(otherRatio),
              spread(otherRatio).c_str());
  std::printf("  of a save, the model's own work        %8.0f ms\n", Median(model));
  return 0;
}
