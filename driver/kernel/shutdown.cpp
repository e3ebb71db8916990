// System shutdown: every disk that is not being removed goes into its image file.
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {

extern "C" NTSTATUS DispatchShutdown(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* disk = Extension(device);
  // A disk without an image path (no record, or an image that did not load) is skipped by
  // the save itself; a disk being removed never enters. Drivers registered with
  // IoRegisterShutdownNotification are told before the file systems shut down, so the
  // volume on the disk is flushed here first: the image then holds what the file system
  // had cached, and the file systems still accept the flush.
  MV_ASSERT_PASSIVE();
  {
    GateGuard gate;
    if (disk->kind == DeviceKind::kDisk && gate.Enter(disk)) {
      if (disk->image_path_chars != 0) FlushDiskVolume(disk);
      SaveAndRecord(disk);
    }
  }
  // Whatever the save's result: a failed save must not hold up the shutdown.
  return FinishRequest(irp, Completed(STATUS_SUCCESS));
}

}  // namespace mvk
