// System shutdown: every disk that is not being removed goes into its image file.
#include "control/request_checks.h"
#include "image/image_save.h"
#include "kernel.h"

namespace mvk {

extern "C" NTSTATUS DispatchShutdown(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* disk = Extension(device);
  // A disk without a record has no image file to go to.
  const bool has_image = disk->kind == DeviceKind::kDisk && disk->image_path_chars != 0;
  const mv::ShutdownSave save =
      mv::ChooseShutdownSave(has_image, disk->removal_started != 0, disk->memory.block != nullptr,
                             disk->memory.chunks != nullptr);
  const auto* path = reinterpret_cast<const char16_t*>(disk->image_path);
  switch (save) {
    case mv::ShutdownSave::kPlainImage:
      mv::SavePlainImage(Ports(), ImageFiles(), path, disk->image_path_chars, disk->memory.block,
                         disk->memory.size, disk->dirty_map);
      break;
    case mv::ShutdownSave::kChunkedImage:
      mv::SaveChunkedImage(Ports(), ImageFiles(), path, disk->image_path_chars, *disk->memory.chunks,
                           disk->dirty_map);
      break;
    case mv::ShutdownSave::kSkip:
      break;
  }
  return CompleteRequest(irp, STATUS_SUCCESS, 0);
}

}  // namespace mvk
