#include "progress_view.h"

namespace revive {

std::wstring ProgressText(Phase phase, uint32_t percent) {
  if (percent > 100) percent = 100;
  // The last frame, painted as the window closes, keeps the last progress read.
  if (phase == Phase::kConnecting) return L"Starting the RAM disk driver...";
  return L"Loading RAM disks... " + std::to_wstring(percent) + L"%";
}

int FilledWidth(int width, uint32_t percent) {
  if (width <= 0) return 0;
  if (percent > 100) percent = 100;
  return static_cast<int>(static_cast<int64_t>(width) * percent / 100);
}

}  // namespace revive
