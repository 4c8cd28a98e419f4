#pragma once
// Blocking the calling thread. A configuration that cannot be opened or answered makes the
// unit pause the master's thread (40 000 ms, 100 000 ms) so that the console message is
// noticed in an unattended run. The pause is real in the product; tests install a waiter
// that records the requested durations instead of sleeping.

namespace platform {

using Waiter = void (*)(long long milliseconds);

// Blocks the calling thread for the given number of milliseconds (nothing for 0 or less),
// or, while a DeferredWaits lives on this thread, notes the wait for that to block for.
void BlockFor(long long milliseconds);

// Replaces the waiter (null restores the real sleep); returns the previous one. The waiter
// must not throw. It is called from whichever thread pauses: set it before other threads
// call into the unit, not while they do.
Waiter SetWaiter(Waiter waiter);

// While one lives on a thread, BlockFor on that thread does not block: the waits are noted,
// and when the outermost DeferredWaits of the thread ends, it blocks for each of them in the
// order in which they were asked for, through the waiter, before its scope is left. The
// thread thus waits just as long, but at the end of the work that asked for the waits: the
// FMI functions let go of the unit model's lock first (fmi/UnitModelLock.hpp), so that a
// pause of one thread never holds up another. The notes need no memory (an exhausted one
// must not stop a pause); a wait beyond kMaxDeferredWaits is blocked for at once.
class DeferredWaits {
 public:
  static constexpr int kMaxDeferredWaits = 16;
  DeferredWaits() noexcept;
  ~DeferredWaits();
  DeferredWaits(const DeferredWaits&) = delete;
  DeferredWaits& operator=(const DeferredWaits&) = delete;
};

}  // namespace platform
