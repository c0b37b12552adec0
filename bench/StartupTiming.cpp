// Times the start-up of the built program, as a process, from its start until its main window is
// mapped on the X server, against the minimal Qt program that shows the same stored accounts in a
// lean table, until its window is mapped. Both run against one machine root holding the accounts.
// The program's Administrator prompt is answered with Enter (the Administrator has no password)
// as soon as it is mapped, through the XTEST extension, as a person's keyboard would.
//
//   bench_startup ACCOUNTS PROGRAM MINIMAL [PAIRS]
//
// Needs $DISPLAY (scripts/bench-startup.sh runs it on Xvfb). Runs PAIRS pairs (7 by default),
// the order within a pair alternating, and prints each pair and the median of their ratios, in
// real time and in processor time (the process's own, user and system, from its start until it
// is stopped right after its window is mapped; on a machine shared with other work the steadier
// of the two), with each process's page faults: on a virtual machine a first touch of a page
// costs as much as thousands of instructions, so memory touched is time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/MachineRoot.h"
#include "platform/posix/SqliteRegistry.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kMainWindow = "Tarvex Varnel: программа конфигурации";
const std::string kPrompt = "Varnel: ввод пароля";
const std::string kMinimalWindow = "Varnel: accounts";

std::string Title(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return title;
}

pid_t Start(const std::string& program, const std::string& root, const std::string& runtimeDir) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("VARNEL_ROOT=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
        entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) {
      env.push_back(entry);
    }
  }
  env.push_back("VARNEL_ROOT=" + root);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
  // Neither reaches a session bus. Without one named, the toolkit of the minimal program would
  // start one (dbus-launch) and wait for it, which the program does not do: that is no work of
  // showing the accounts, and it would be counted against the minimal program alone.
  env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", path.c_str());
    std::exit(2);
  }
  return pid;
}

struct Usage {
  double cpu;   // ms of processor time, user and system
  long faults;  // first touches of memory pages (on a virtual machine each costs as much as
                // thousands of instructions)
};

// Stops the process and tells what it used.
Usage Stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

struct Timing {
  double real;  // ms from the start until the window was mapped
  double cpu;   // ms of processor time the process used until then
  long faults;  // page faults until then
};

// The start of `program` until a window titled `target` is mapped.
Timing TimeToWindow(Display* display, const std::string& program, const std::string& root, const std::string& target) {
  static const bench::TempDir runtimeDir;  // mode 0700, as Qt wants it
  while (XPending(display) > 0) {
    XEvent stale;
    XNextEvent(display, &stale);
  }
  const auto start = Clock::now();
  const pid_t pid = Start(program, root, runtimeDir.path.string());
  auto deadline = start + std::chrono::seconds(60);
  Window prompt = None;
  auto lastKey = Clock::time_point();
  while (Clock::now() < deadline) {
    if (XPending(display) == 0) {
      pollfd wait{ConnectionNumber(display), POLLIN, 0};
      ::poll(&wait, 1, 50);
      // The key may have come before the prompt took the focus: press it again.
      if (prompt != None && Clock::now() - lastKey > std::chrono::seconds(1)) {
        XSetInputFocus(display, prompt, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), False, CurrentTime);
        XFlush(display);
        lastKey = Clock::now();
      }
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    const std::string title = Title(display, event.xmap.window);
    if (title == target) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const Usage usage = Stop(pid);
      return {ms, usage.cpu, usage.faults};
    }
    if (title == kPrompt) {
      prompt = event.xmap.window;
      XSetInputFocus(display, prompt, RevertToParent, CurrentTime);
      XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), True, CurrentTime);
      XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Return), False, CurrentTime);
      XFlush(display);
      lastKey = Clock::now();
    }
  }
  Stop(pid);
  std::fprintf(stderr, "%s showed no window \"%s\" within 60 s\n", program.c_str(), target.c_str());
  std::exit(3);
}

// The prompt may be gone (answered, its window unmapped) when the key is pressed again: giving it
// the focus then fails with BadMatch, which is no fault of the program timed.
int IgnoreFocusOnGoneWindow(Display*, XErrorEvent* error) {
  if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
  std::fprintf(stderr, "X error %d of request %d\n", error->error_code, error->request_code);
  std::exit(2);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ACCOUNTS PROGRAM MINIMAL [PAIRS]\n", argv[0]);
    return 2;
  }
  const int accounts = std::atoi(argv[1]);
  const std::string program = argv[2];
  const std::string minimal = argv[3];
  const int pairs = argc > 4 ? std::atoi(argv[4]) : 7;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreFocusOnGoneWindow);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  bench::TempDir root;
  {
    TUserListClass users;
    bench::FillUsers(users, accounts);
    if (!users.SaveToRegistry(*OpenMachineStore(MachineRoot(root.path)))) return 2;
  }

  // One run of each first, untimed: the files they load are then in the page cache for both.
  TimeToWindow(display, program, root.path.string(), kMainWindow);
  TimeToWindow(display, minimal, root.path.string(), kMinimalWindow);

  std::vector<double> ratios;
  std::vector<double> cpuRatios;
  std::vector<double> own;
  std::vector<double> base;
  std::vector<double> ownCpu;
  std::vector<double> baseCpu;
  for (int i = 0; i < pairs; ++i) {
    Timing p{};
    Timing m{};
    if (i % 2 == 0) {
      p = TimeToWindow(display, program, root.path.string(), kMainWindow);
      m = TimeToWindow(display, minimal, root.path.string(), kMinimalWindow);
    } else {
      m = TimeToWindow(display, minimal, root.path.string(), kMinimalWindow);
      p = TimeToWindow(display, program, root.path.string(), kMainWindow);
    }
    own.push_back(p.real);
    base.push_back(m.real);
    ownCpu.push_back(p.cpu);
    baseCpu.push_back(m.cpu);
    ratios.push_back(p.real / m.real);
    cpuRatios.push_back(p.cpu / m.cpu);
    std::printf(
        "pair %d: program %.1f ms (cpu %.1f, %ld page faults), minimal %.1f ms (cpu %.1f, %ld page faults), "
        "ratio %.2f (cpu %.2f)\n",
        i + 1, p.real, p.cpu, p.faults, m.real, m.cpu, m.faults, p.real / m.real, p.cpu / m.cpu);
  }
  std::printf(
      "start-up with %d accounts, medians over %d pairs: real program %.1f ms, minimal Qt program %.1f ms, "
      "ratio %.2fx; processor time program %.1f ms, minimal %.1f ms, ratio %.2fx\n",
      accounts, pairs, Median(own), Median(base), Median(ratios), Median(ownCpu), Median(baseCpu), Median(cpuRatios));
  XCloseDisplay(display);
  return 0;
}
