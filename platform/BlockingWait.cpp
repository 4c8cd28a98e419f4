#include "platform/BlockingWait.hpp"

#include <chrono>
#include <thread>

namespace platform {
namespace {

void sleepFor(long long milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Waiter currentWaiter = &sleepFor;

// The waits noted on this thread while a DeferredWaits lives. Plain values only: nothing to
// construct or destroy per thread, so that threads of the master and the library's unloading
// know nothing of them.
thread_local int deferralDepth = 0;
thread_local int deferredCount = 0;
thread_local long long deferredWaits[DeferredWaits::kMaxDeferredWaits];

}  // namespace

void BlockFor(long long milliseconds) {
  if (deferralDepth > 0 && deferredCount < DeferredWaits::kMaxDeferredWaits) {
    deferredWaits[deferredCount++] = milliseconds;
    return;
  }
  currentWaiter(milliseconds);
}

Waiter SetWaiter(Waiter waiter) {
  Waiter previous = currentWaiter;
  currentWaiter = waiter != nullptr ? waiter : &sleepFor;
  return previous == &sleepFor ? nullptr : previous;
}

DeferredWaits::DeferredWaits() noexcept { ++deferralDepth; }

DeferredWaits::~DeferredWaits() {
  if (--deferralDepth > 0) return;
  // The list is emptied before the waits, so the next scope on this thread starts afresh.
  const int count = deferredCount;
  deferredCount = 0;
  for (int i = 0; i < count; ++i) currentWaiter(deferredWaits[i]);
}

}  // namespace platform
