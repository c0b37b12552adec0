// Helper threads of a POSIX system, made with the processors they may use already set.
#include <pthread.h>
#include <sched.h>

#include <system_error>
#include <utility>

#include "platform/HelperThread.h"

struct HelperThread::Running {
  std::function<void()> work;
  pthread_t thread{};
};

namespace {

void* RunWork(void* work) noexcept {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

// The calling thread's processors less the one it runs on; false where that leaves none or the
// system cannot say.
bool OtherProcessors(cpu_set_t& others) {
  const int here = ::sched_getcpu();
  CPU_ZERO(&others);
  if (here < 0 || ::sched_getaffinity(0, sizeof others, &others) != 0 || !CPU_ISSET(here, &others)) return false;
  CPU_CLR(here, &others);
  return CPU_COUNT(&others) > 0;
}

}  // namespace

HelperThread::HelperThread(std::function<void()> work) {
  auto running = std::make_unique<Running>();
  running->work = std::move(work);
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_attr_init");
  }
  // Set on a thread that already runs, the processors come too late: queued on the starter's
  // processor, it may have taken it from the starter.
  cpu_set_t others;
  if (OtherProcessors(others)) ::pthread_attr_setaffinity_np(&attributes, sizeof others, &others);
  const int error = ::pthread_create(&running->thread, &attributes, RunWork, &running->work);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  running_.reset(running.release());
}

void HelperThread::JoinAndFree::operator()(Running* running) const noexcept {
  ::pthread_join(running->thread, nullptr);
  delete running;
}
