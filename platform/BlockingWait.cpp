#include "platform/BlockingWait.hpp"

#include <chrono>
#include <thread>

namespace platform {
namespace {

void sleepFor(long long milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

Waiter currentWaiter = &sleepFor;

}  // namespace

void BlockFor(long long milliseconds) { currentWaiter(milliseconds); }

Waiter SetWaiter(Waiter waiter) {
  Waiter previous = currentWaiter;
  currentWaiter = waiter != nullptr ? waiter : &sleepFor;
  return previous == &sleepFor ? nullptr : previous;
}

}  // namespace platform
