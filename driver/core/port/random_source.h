// Pseudo-random values (the volume serial number), injected for deterministic tests.
#pragma once

#include <stdint.h>

namespace mv {

class RandomSource {
 public:
  virtual uint32_t Next() = 0;

 protected:
  ~RandomSource() = default;
};

}  // namespace mv
