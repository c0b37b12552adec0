// Where the threads of a Windows program run.
#include <pthread.h>
#include <windows.h>

#include "platform/HelperThread.h"

void KeepOffThisProcessor(std::thread::native_handle_type helper) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) return;
  const DWORD here = ::GetCurrentProcessorNumber();
  if (here >= sizeof(DWORD_PTR) * 8) return;
  const DWORD_PTR others = process & ~(DWORD_PTR{1} << here);
  if (others == 0 || others == process) return;
  // The toolchain's threads are POSIX threads over the system's own.
  ::SetThreadAffinityMask(::pthread_gethandle(helper), others);
}
