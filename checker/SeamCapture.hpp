#pragma once
// While it lives, every console text of the unit is kept (one entry per write) and every wait
// is counted instead of slept; the previous writer and waiter come back afterwards. The
// checker runs the unit's own code under it, so it never pauses and can tell which call
// would have paused. One capture at a time (the seams are process-wide).

#include <string>
#include <vector>

namespace checker {

class SeamCapture {
 public:
  SeamCapture();
  ~SeamCapture();
  SeamCapture(const SeamCapture&) = delete;
  SeamCapture& operator=(const SeamCapture&) = delete;

  const std::vector<std::string>& Texts() const;
  const std::vector<long long>& Waits() const;
  void Clear();
};

}  // namespace checker
