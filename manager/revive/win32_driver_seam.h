// The loader's driver seam on the manager's driver control library and the registry.
#pragma once

#include "revive/revive_loader.h"

namespace revive {

class Win32DriverSeam : public DriverSeam {
 public:
  bool Connect() override;
  uint64_t RecordedSlots() override;
  bool MountRecordedDisks() override;
  bool QueryMountPercent(uint32_t& percent) override;
  bool QueryDiskPercent(uint32_t number, uint32_t& percent) override;
};

}  // namespace revive
