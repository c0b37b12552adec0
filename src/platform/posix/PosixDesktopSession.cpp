// The session of a window program on a POSIX desktop (X11 or Wayland).
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "common/Cp1251.h"
#include "platform/DesktopSession.h"
#include "platform/HelperThread.h"

namespace fs = std::filesystem;

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// A runtime folder as the toolkit accepts it: this user's alone.
bool UsableRuntimeDir(const fs::path& dir) {
  struct stat info {};
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 0777) == 0700;
}

// What the window's start-up allocates, with room to spare.
constexpr std::size_t kStartupHeap = std::size_t{2} << 20;
// Blocks below the size the allocator maps on their own: it takes them from its heap.
constexpr std::size_t kBlock = 64 * 1024;

// Takes kStartupHeap of the heap in blocks, and makes the heap keep that much free at its top
// from now on (in growing and in trimming). None where the allocator keeps no such heap (a
// sanitizer's, another C library's).
std::vector<void*> TakeHeapForStartup() {
  std::vector<void*> blocks;
  if (mallopt(M_TOP_PAD, static_cast<int>(kStartupHeap)) != 1) return blocks;
  for (std::size_t taken = 0; taken < kStartupHeap; taken += kBlock) {
    void* block = std::malloc(kBlock);
    if (block == nullptr) break;
    blocks.push_back(block);
  }
  return blocks;
}

// Maps the pages of each block with a write and gives the block back, for the window to allocate
// from; until then the blocks are this thread's alone. A first write faults in the heap's mapping
// only. Mapping a range for the thread instead (MADV_POPULATE_WRITE) holds all the process's
// mappings meanwhile, and the window's thread, mapping a file or starting a thread, would wait.
void MapAhead(const std::vector<void*>& blocks) {
  const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (void* block : blocks) {
    auto* const bytes = static_cast<volatile char*>(block);
    for (std::size_t at = 0; at < kBlock; at += pageSize) bytes[at] = 0;
    std::free(block);
  }
}

// The font configuration's best match for `family`, as the toolkit's own search for a family it
// lacks would find it first; the name itself where the configuration matches no font.
std::string BestMatchFor(const std::string& family) {
  std::string found = family;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return found;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr) {
      found = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

void PrepareDesktopSession() {
  // libdbus takes "disabled:" for no bus at all: it neither connects nor autolaunches one.
  if (!Named("DBUS_SESSION_BUS_ADDRESS")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  if (Named("XDG_RUNTIME_DIR")) return;
  const std::string uid = std::to_string(::geteuid());
  const fs::path own = fs::path("/run/user") / uid;
  const fs::path temporary =
      (Named("TMPDIR") ? fs::path(std::getenv("TMPDIR")) : fs::path("/tmp")) / ("runtime-" + uid);
  for (const fs::path& dir : {own, temporary}) {
    if (dir == temporary) ::mkdir(dir.c_str(), 0700);  // a folder someone else made there is not taken
    if (UsableRuntimeDir(dir)) {
      ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      return;
    }
  }
}

DesktopStartAhead::DesktopStartAhead(std::vector<std::string> families) {
  // The heap's room is taken here, before the window allocates from it; its pages are mapped first
  // as the window soon needs them. Then the configuration files and the font cache, as the
  // toolkit's font database reads them first (FcInit once done returns at once), and the families
  // the window names. Without a thread the toolkit reads the configuration itself, the pages are
  // mapped as they are touched, and each family is looked up when first asked for.
  // Reading the configuration looks up the environment (the configuration's and the home
  // folders); while it starts, the toolkit changes it only to take a launcher's startup
  // notification away (its X11 connection unsets DESKTOP_STARTUP_ID as it is made), which a
  // lookup on another thread must not meet: where one is given, the toolkit reads the
  // configuration itself.
  readsFonts_ = std::getenv("DESKTOP_STARTUP_ID") == nullptr;
  const std::vector<void*> heap = TakeHeapForStartup();
  try {
    worker_ = HelperThread([heap, families = std::move(families), fonts = readsFonts_] {
      MapAhead(heap);
      if (!fonts) return;
      FcInit();
      for (const std::string& family : families) DesktopFamilyFor(family);
    });
  } catch (const std::system_error&) {
    for (void* block : heap) std::free(block);
    readsFonts_ = false;
  }
}

DesktopStartAhead::~DesktopStartAhead() { Wait(); }

void DesktopStartAhead::Wait() { worker_.Join(); }

std::string DesktopFamilyFor(const std::string& family) {
  static std::mutex guard;
  static std::map<std::string, std::string> found;
  const std::lock_guard<std::mutex> lock(guard);
  auto known = found.find(family);
  if (known == found.end()) known = found.emplace(family, BestMatchFor(family)).first;
  return known->second;
}

std::optional<std::string> NoDisplayMessage() {
  // A platform chosen by name (offscreen, vnc, ...) needs no display.
  if (Named("QT_QPA_PLATFORM") || Named("DISPLAY") || Named("WAYLAND_DISPLAY")) return std::nullopt;
  return Ansi(
      "Нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY): окно программы открыть негде.\r\n"
      "Запустите программу в графическом сеансе, из меню или командой pkexec TarvexWebConfig;\r\n"
      "из терминала настраивает varnelctl (man varnelctl).");
}
