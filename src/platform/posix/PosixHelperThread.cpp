// Where a POSIX system's threads run.
#include <pthread.h>
#include <sched.h>

#include "platform/HelperThread.h"

void KeepOffThisProcessor(std::thread::native_handle_type helper) {
  const int here = ::sched_getcpu();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (here < 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(here, &allowed)) return;
  CPU_CLR(here, &allowed);
  if (CPU_COUNT(&allowed) == 0) return;
  ::pthread_setaffinity_np(helper, sizeof allowed, &allowed);
}
