// What a window program needs of its session before the toolkit starts. Started with
// administrator rights in a bare environment (pkexec keeps little more than the display), the
// toolkit would start a session bus of its own that outlives the program, and warn that it has
// no runtime folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/HelperThread.h"

// Where no session bus is named, none is looked for or started; where no runtime folder is
// named, this user's own under /run/user is used, else one of the user's own in the temporary
// folder ("runtime-<uid>", as the toolkit itself would make, kept for the next run).
void PrepareDesktopSession();

// While it lives, what the window's start-up needs first is prepared on another processor while
// the toolkit connects to the display: the desktop's font configuration is read (where the system
// has one to read; the toolkit would otherwise read it, alone, when it first measures a text), and
// the memory the start-up is about to allocate is mapped (each first touch of a page would
// otherwise stop the start-up in the kernel, on a virtual machine for as long as thousands of
// instructions). Wait() (or the end) waits for it: the toolkit measures no text before, or it
// would read the configuration a second time.
class DesktopStartAhead {
 public:
  // `families`: the families the first window names, looked up ahead (DesktopFamilyFor).
  explicit DesktopStartAhead(std::vector<std::string> families = {});
  ~DesktopStartAhead();
  DesktopStartAhead(const DesktopStartAhead&) = delete;
  DesktopStartAhead& operator=(const DesktopStartAhead&) = delete;
  void Wait();
  // Whether the font configuration and the families are read ahead: not where a launcher's
  // startup notification (DESKTOP_STARTUP_ID) is given, which the toolkit takes out of the
  // environment as it starts.
  bool ReadsFontsAhead() const { return readsFonts_; }

 private:
  HelperThread worker_;
  bool readsFonts_ = false;
};

// The family the desktop draws text of `family` in: its font configuration's best match for the
// name (the family itself where it is installed), the face the toolkit would fall back to when it
// does not have the family. Texts asked for by this name share the toolkit's fonts with others of
// the same face and size; by a name the system lacks each costs a search and a font of its own.
// `family` itself where the system draws every family it is asked for. Found once per name, from
// any thread.
std::string DesktopFamilyFor(const std::string& family);

// Why no window can open in this session (no display is named), in Russian (code page 1251), or
// nothing when one can or may.
std::optional<std::string> NoDisplayMessage();
