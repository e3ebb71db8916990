// Time for the core, injected so that formats and logs are deterministic in tests.
#pragma once

#include <stdint.h>

namespace mv {

struct TimeOfDay {
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
};

class Clock {
 public:
  // 100-ns intervals since 1601-01-01 UTC.
  virtual int64_t SystemTime() = 0;
  virtual TimeOfDay LocalTimeOfDay() = 0;

 protected:
  ~Clock() = default;
};

}  // namespace mv
