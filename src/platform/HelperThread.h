// Threads that work beside a busy one, such as the start-up's helpers beside the window's
// thread. A system may put a new thread on the processor of the thread that starts it (to keep
// few processors awake), where the new one either takes the processor from the busy one at once
// or waits until the busy one blocks and then delays it in turn, while other processors stand
// idle.
#pragma once

#include <functional>
#include <memory>

// A thread that runs `work` beside the thread that starts it: from its first instruction on the
// other processors the process may use, never on the one the starting thread runs on (anywhere
// it may where there is no other, or the system cannot say where the starter runs). Going, or
// replaced, it waits for its work to end. An exception that leaves `work` ends the process, as
// one that leaves a std::thread's does.
class HelperThread {
 public:
  HelperThread() noexcept = default;
  // Throws std::system_error where no thread can be started.
  explicit HelperThread(std::function<void()> work);

  // Whether a work was started and not yet waited for.
  bool Joinable() const noexcept { return running_ != nullptr; }
  // Waits for the work to end; nothing where none was started or it was waited for already.
  void Join() noexcept { running_.reset(); }

 private:
  struct Running;  // the system's thread and its work
  struct JoinAndFree {
    void operator()(Running* running) const noexcept;
  };
  std::unique_ptr<Running, JoinAndFree> running_;
};
