// Decisions about a create record that need no kernel: length checks, type and geometry
// defaults, the device number, and the characteristics of the new device.
#pragma once

#include <stdint.h>

#include "memvault_protocol.h"

namespace mv {

// Checks the create request's length against the fixed part and the name. On failure
// `*expected` is the length that the request needed (for the trace).
NtStatus CheckCreateInputLength(const uint8_t* buffer, uint32_t input_length, uint32_t* expected);

// True when `letter` (any case) is a drive letter A-Z found in the disallowed set.
bool IsDriveLetterDisallowed(char16_t letter, const bool disallowed[26]);

// Backing type default (file when named, else memory), then the rule that a record
// without a name must be a memory disk of non-zero size.
NtStatus ApplyTypeDefaults(RAMDISK_CREATE_DATA& record);

// The requested number, or the lowest free one below `max_devices`.
NtStatus ChooseDeviceNumber(uint32_t requested, uint64_t device_bitmap, uint32_t max_devices,
                            uint32_t* number);

// The record's shape: a sector of 512, 1024, 2048 or 4096 bytes (0 stands for the 512
// default), a size of whole sectors and a name of whole UTF-16 characters. A size of 0
// passes: it is taken from the image file later, and checked again then.
NtStatus CheckCreateRecord(const RAMDISK_CREATE_DATA& record);

// Device type, sector size, sectors per track, heads, media type and the upper-cased
// drive letter. Needs the final disk size.
void ApplyGeometryDefaults(RAMDISK_CREATE_DATA& record);

// Characteristics of the new device (removable, floppy, read-only) from the flags.
uint32_t CreateCharacteristics(uint32_t flags);

// Bytes from offset 0 to the end of the name: what the kernel copies in and back out.
inline uint32_t CreateRecordBytes(uint16_t file_name_length) {
  return static_cast<uint32_t>(offsetof(RAMDISK_CREATE_DATA, FileName)) + file_name_length;
}

}  // namespace mv
