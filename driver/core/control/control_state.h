// The plain state that the device-control answers read and change: one disk as the
// answers see it, and the driver-wide values (device bitmap, settings, load progress).
// The kernel keeps these inside its device extension and driver globals.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

// Device characteristics bits (FILE_REMOVABLE_MEDIA, FILE_READ_ONLY_DEVICE,
// FILE_FLOPPY_DISKETTE) as the I/O manager defines them.
constexpr uint32_t kRemovableMedia = 0x1;
constexpr uint32_t kReadOnlyDevice = 0x2;
constexpr uint32_t kFloppyDiskette = 0x4;

struct DiskControlState {
  uint32_t device_number;
  int64_t disk_size;
  uint32_t media_type;
  uint32_t tracks_per_cylinder;
  uint32_t sectors_per_track;
  uint32_t bytes_per_sector;
  int64_t image_offset;
  uint64_t allocated_size;  // filled by the kernel before a query
  uint32_t characteristics;
  uint32_t media_change_count;
  int32_t special_file_count;
  char16_t drive_letter;
  uint16_t file_name_length;  // bytes
  const char16_t* file_name;
  bool read_only;
  bool vm_disk;
  bool image_modified;
  bool has_chunk_table;
  bool removing;
  bool loading_image;  // its image is being read: its own progress byte tells how far
  uint64_t io_paths[4];  // filled by the kernel before a query: RAMDISK_IO_PATHS in order
};

// Load progress of disks re-created from their records; the percentage never goes down
// and latches at 100.
struct MountProgress {
  uint8_t device_percent[kMaxDevices];
  int32_t loading_count;
  bool complete;
  uint32_t last_percent;
};

struct DriverControlState {
  uint64_t device_bitmap;
  uint32_t max_devices;
  bool disallowed_letter[26];
  MountProgress mount;
};

}  // namespace mv
