#include "revive/progress_view.h"

namespace revive {

std::wstring ProgressText(Phase phase, uint32_t percent, uint32_t disk, uint32_t count) {
  if (percent > 100) percent = 100;
  // The last frame, painted as the window closes, keeps the last progress read.
  if (phase == Phase::kConnecting) return L"Starting the RAM disk driver...";
  if (count <= 1) return L"Loading RAM disks... " + std::to_wstring(percent) + L"%";
  return L"Loading RAM disk " + std::to_wstring(disk) + L" of " + std::to_wstring(count) + L"... " +
         std::to_wstring(percent) + L"%";
}

int FilledWidth(int width, uint32_t percent) {
  if (width <= 0) return 0;
  if (percent > 100) percent = 100;
  return static_cast<int>(static_cast<int64_t>(width) * percent / 100);
}

}  // namespace revive
