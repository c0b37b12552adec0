// Helper threads of a Windows program, made suspended and given the processors they may use
// before they first run.
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/HelperThread.h"

struct HelperThread::Running {
  std::function<void()> work;
  HANDLE thread = nullptr;
};

namespace {

unsigned __stdcall RunWork(void* work) noexcept {
  (*static_cast<std::function<void()>*>(work))();
  return 0;
}

// The process's processors less the one the calling thread runs on; 0 where that leaves none or
// the system cannot say.
DWORD_PTR OtherProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) return 0;
  const DWORD here = ::GetCurrentProcessorNumber();
  if (here >= sizeof(DWORD_PTR) * 8) return 0;
  const DWORD_PTR others = process & ~(DWORD_PTR{1} << here);
  return others == process ? 0 : others;
}

}  // namespace

HelperThread::HelperThread(std::function<void()> work) {
  auto running = std::make_unique<Running>();
  running->work = std::move(work);
  const std::uintptr_t thread = ::_beginthreadex(nullptr, 0, RunWork, &running->work, CREATE_SUSPENDED, nullptr);
  if (thread == 0) throw std::system_error(errno, std::generic_category(), "_beginthreadex");
  running->thread = reinterpret_cast<HANDLE>(thread);
  if (const DWORD_PTR others = OtherProcessors(); others != 0) ::SetThreadAffinityMask(running->thread, others);
  ::ResumeThread(running->thread);
  running_.reset(running.release());
}

void HelperThread::JoinAndFree::operator()(Running* running) const noexcept {
  ::WaitForSingleObject(running->thread, INFINITE);
  ::CloseHandle(running->thread);
  delete running;
}
