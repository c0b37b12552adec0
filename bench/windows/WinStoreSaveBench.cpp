// A save of many accounts into the registry (WinRegistry: the new keys written apart, switched
// by renames, leftovers dropped) against the baseline: a plain program that writes the same
// values, byte for byte, into fresh keys with RegSetValueExW. Both run in turn, several rounds,
// in the same process, each save paired with the baseline's writes just before it; the medians
// and the rounds' ratios are printed. A save that replaces every account also carries the old
// accounts' details for readers who still see them; beside it, a plain program doing only the
// registry calls that such a save cannot do without measures the floor of its ratio.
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

std::wstring UpperOf(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The registry calls that a save replacing every account cannot do without while a reader that
// knows nothing of the save sees the old accounts or the new ones, each with its details: the
// new keys written apart, the old accounts listed, the details of those that leave read and
// carried into the new details key (all written in the order of their names, the cheapest for
// Wine), the keys switched by renames and the old ones deleted. No journal, no order records,
// no model. `old` are the stored accounts' keys, written beforehand and not timed.
struct FloorCount {
  std::size_t written = 0, listed = 0;
};
double FloorReplace(const std::vector<PlainKey>& old, const std::vector<PlainKey>& now, FloorCount& count) {
  const std::wstring root = kBase + L"\\Floor\\";
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kBase + L"\\Floor").c_str());
  const auto live = [&](const PlainKey& key) { return root + key.path.substr(key.path.rfind(L'\\') + 1); };
  for (const PlainKey& key : old) {
    HKEY handle = nullptr;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, live(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    for (const auto& [name, value] : key.values) {
      ::RegSetValueExW(handle, name.c_str(), 0, value.first, reinterpret_cast<const BYTE*>(value.second.data()),
                       static_cast<DWORD>(value.second.size()));
    }
    ::RegCloseKey(handle);
  }
  count = {};
  const auto start = Clock::now();
  // The accounts key first (in the program's order), then its details with the carried ones.
  std::vector<const PlainKey*> order;
  for (const PlainKey& key : now) order.push_back(&key);
  std::sort(order.begin(), order.end(), [](const PlainKey* a, const PlainKey* b) {
    return a->path.ends_with(L"Info") < b->path.ends_with(L"Info");
  });
  std::vector<std::wstring> leaving;
  for (const PlainKey* key : order) {
    const bool details = key->path.ends_with(L"Info");
    std::vector<std::pair<std::wstring, std::pair<DWORD, std::string>>> values = key->values;
    HKEY handle = nullptr;
    if (!details) {
      // The old accounts' names (every one leaves here).
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, live(*key).c_str(), 0, KEY_READ, &handle);
      wchar_t name[16384];
      for (DWORD i = 0;; ++i) {
        DWORD length = 16384;
        if (::RegEnumValueW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        leaving.push_back(UpperOf(std::wstring(name, length)));
        ++count.listed;
      }
      ::RegCloseKey(handle);
    } else {
      // The old details, with their data.
      std::sort(leaving.begin(), leaving.end());
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, live(*key).c_str(), 0, KEY_READ, &handle);
      wchar_t name[16384];
      std::string data(65536, '\0');
      for (DWORD i = 0;; ++i) {
        DWORD length = 16384, size = static_cast<DWORD>(data.size()), type = 0;
        if (::RegEnumValueW(handle, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS) {
          break;
        }
        ++count.listed;
        const std::wstring_view n(name, length);
        const std::size_t dollar = n.rfind(L'$');
        if (dollar != std::wstring_view::npos &&
            std::binary_search(leaving.begin(), leaving.end(), UpperOf(std::wstring(n.substr(0, dollar))))) {
          values.push_back({std::wstring(n), {type, data.substr(0, size)}});
        }
      }
      ::RegCloseKey(handle);
      std::vector<std::pair<std::wstring, std::size_t>> byName;
      for (std::size_t i = 0; i < values.size(); ++i) byName.emplace_back(UpperOf(values[i].first), i);
      std::sort(byName.begin(), byName.end());
      std::vector<std::pair<std::wstring, std::pair<DWORD, std::string>>> sorted;
      for (const auto& [upper, i] : byName) sorted.push_back(std::move(values[i]));
      values = std::move(sorted);
    }
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (live(*key) + L".new").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &handle, nullptr);
    for (const auto& [name, value] : values) {
      ::RegSetValueExW(handle, name.c_str(), 0, value.first, reinterpret_cast<const BYTE*>(value.second.data()),
                       static_cast<DWORD>(value.second.size()));
      ++count.written;
    }
    ::RegCloseKey(handle);
  }
  HKEY parent = nullptr;
  ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kBase + L"\\Floor").c_str(), 0, KEY_ALL_ACCESS, &parent);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::wstring last = live(**it).substr(root.size());
    ::RegRenameKey(parent, last.c_str(), (last + L".old").c_str());
    ::RegRenameKey(parent, (last + L".new").c_str(), last.c_str());
  }
  for (const PlainKey* key : order) ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (live(*key) + L".old").c_str());
  ::RegCloseKey(parent);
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
  std::vector<double> plain, same, other, sameRatio, otherRatio, model, floor;
  FloorCount floorCount;
  std::size_t baselineWrites = 0;
  TUserListClass users;
  const char* stored = "user";
  Fill(users, count, stored, 0);
  StoreSave(users);
  for (const PlainKey& key : PlainValues(users)) baselineWrites += key.values.size();
  for (int round = 0; round < rounds; ++round) {
    Fill(users, count, stored, round + 1);
    const double p1 = PlainSave(PlainValues(users));
    const double s = StoreSave(users);
    model.push_back(ModelOnly(users));
    const std::vector<PlainKey> before = PlainValues(users);
    stored = std::string_view(stored) == "user" ? "staff" : "user";
    Fill(users, count, stored, round + 1);
    const double p2 = PlainSave(PlainValues(users));
    const double o = StoreSave(users);
    floor.push_back(FloorReplace(before, PlainValues(users), floorCount) / p2);
    plain.push_back(p1);
    plain.push_back(p2);
    same.push_back(s);
    other.push_back(o);
    sameRatio.push_back(s / p1);
    otherRatio.push_back(o / p2);
    std::printf(
        "  round %d: plain %6.0f ms, same accounts %6.0f ms (%.2fx); plain %6.0f ms, all replaced %6.0f ms (%.2fx)\n",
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
  std::printf(
      "  every account replaced, the registry calls it cannot do without (%zu values written, %zu listed;\n"
      "    the baseline writes %zu): %.2fx the baseline (%s)\n",
      floorCount.written, floorCount.listed, baselineWrites, Median(floor), spread(floor).c_str());
  return 0;
}
