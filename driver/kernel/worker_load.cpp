// Loading a memory disk's image in its worker, before the disk serves.
#include <string.h>

#include "image/image_load.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"
#include "worker.h"

namespace mvk {
namespace {

// The image could not be read whole: what was read stays readable, writes are refused and
// the disk never takes the image path, so it is never saved and its removal leaves the file,
// which keeps the user's data for a later start (no new disk takes its slot).
void KeepIncompleteDisk(DeviceExtension* disk, const WCHAR* path, ULONG path_chars, NTSTATUS status) {
  disk->load_incomplete = true;
  disk->state.read_only = true;
  disk->state.characteristics |= mv::kReadOnlyDevice;
  disk->self->Characteristics |= FILE_READ_ONLY_DEVICE;
  LogLine("Memvault - image not read whole (%08X); the disk is read-only and will not be saved: %.*ls",
          static_cast<unsigned>(status), static_cast<int>(path_chars), path != nullptr ? path : L"");
}

}  // namespace

// Reads the image into memory; the disk takes the image path only when the whole file was
// read. After a failed or short read the disk keeps what was read but refuses writes and
// is never saved, and the file is left alone: never saved over, never deleted.
void LoadImage(DeviceExtension* disk, const WCHAR* path, ULONG path_chars) {
  MV_ASSERT_PASSIVE();
  KernelImageFile file(disk->file_handle, false);
  disk->file_handle = nullptr;
  uint8_t* progress = &g_driver.control.mount.device_percent[disk->device_number & 63];
  NTSTATUS status;
  if (disk->memory.chunks != nullptr) {
    status = mv::LoadChunkedImage(Ports(), file, disk->device_number, progress, *disk->memory.chunks);
  } else {
    status = mv::LoadPlainImage(Ports(), file, disk->device_number, progress, disk->memory.block,
                                disk->memory.size, disk->state.image_offset);
  }
  file.Close();
  if (!NT_SUCCESS(status)) {
    DbgPrint("VexelDeviceThread - Failed to read image file (%#x).\n", status);
    KeepIncompleteDisk(disk, path, path_chars, status);
  }
  // Only now may a save go on: it must find a failed load marked.
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
  *static_cast<volatile bool*>(&disk->state.loading_image) = false;
  KeSetEvent(&disk->load_done, IO_NO_INCREMENT, FALSE);
  if (!NT_SUCCESS(status)) return;
  if (path_chars == 0 || path_chars >= kImagePathChars) return;
  SaveLockGuard save(disk);
  if (disk->removal_started != 0) {
    // Removed while it loaded: the removal found no path to delete, so the file goes here,
    // as a removed disk's image always does.
    ImageFiles().Delete(reinterpret_cast<const char16_t*>(path), path_chars);
    return;
  }
  RtlZeroMemory(disk->image_path, sizeof(disk->image_path));
  memcpy(disk->image_path, path, path_chars * sizeof(WCHAR));
  disk->image_path_chars = path_chars;
  disk->image_matches_memory = true;
}

}  // namespace mvk
