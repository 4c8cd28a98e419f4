#pragma once
// Blocking the calling thread. A configuration that cannot be opened or answered makes the
// unit pause the master's thread (40 000 ms, 100 000 ms) so that the console message is
// noticed in an unattended run. The pause is real in the product; tests install a waiter
// that records the requested durations instead of sleeping.

namespace platform {

using Waiter = void (*)(long long milliseconds);

// Blocks the calling thread for the given number of milliseconds (nothing for 0 or less).
void BlockFor(long long milliseconds);

// Replaces the waiter (null restores the real sleep); returns the previous one.
Waiter SetWaiter(Waiter waiter);

}  // namespace platform
