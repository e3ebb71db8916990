/*
 * Turns each control request into a ControlAnswer, which either completes the request at once (a
 * status plus the count of bytes written into the shared request buffer) or names a ControlAction
 * that the caller carries out, sometimes with a pending status. Two entry points dispatch by code:
 * one for the control device and one for a disk device. The disk entry refuses every code while
 * the disk is being removed, and refuses the codes only the control device handles. Every access
 * to the unaligned buffer goes through LoadField and StoreField. MountPercent updates the shared
 * MountProgress, and HighestLevelFor gives the highest IRQL at which each answer's work may run.
 */
#include "control/control_answer.h"

#include <string.h>

#include "control/buffer_fields.h"
#include "control/create_record.h"
#include "control/device_name.h"
#include "control/trim_request.h"

namespace mv {
namespace {

// Completes the request. Information is the number of output bytes reported to the caller, and the
// two trailing fields stay zero.
constexpr ControlAnswer Done(NtStatus status, uint32_t information = 0) {
  return {status, information, ControlAction::kComplete, 0, 0};
}
// Hands the request to the caller with an action. No bytes are reported, and the status is success
// unless the caller passes one, such as kPending for work queued to the worker.
constexpr ControlAnswer Then(ControlAction action, NtStatus status = status::kSuccess) {
  return {status, 0, action, 0, 0};
}

// Sizes of the standard answers (DISK_GEOMETRY, PARTITION_INFORMATION(_EX), ...).
constexpr uint32_t kGeometryBytes = 24;
constexpr uint32_t kPartitionInfoBytes = 32;
constexpr uint32_t kPartitionInfoExBytes = 144;
constexpr uint32_t kSetPartitionInfoExMinInput = 120;
constexpr uint32_t kVerifyInputBytes = 16;
constexpr uint32_t kFormatTracksMinInput = 20;
constexpr uint32_t kGrowPartitionInputBytes = 16;
constexpr uint32_t kHotplugInfoBytes = 8;
constexpr uint32_t kMountdevNameHeader = 4;       // sizeof(MOUNTDEV_NAME)
// Fixed length told to a caller whose 4-byte-or-larger buffer cannot hold the formatted device
// name. It is used only by AnswerMountdevName.
constexpr uint16_t kMountdevNameOverflowLength = 56;
constexpr uint8_t kPartitionTypeFat16 = 6;

// Needs 4 output bytes and writes kDriverVersion at offset 0. A shorter buffer gets
// kInvalidParameter and nothing is written.
ControlAnswer AnswerQueryVersion(const ControlRequest& request) {
  if (request.output_length < 4) return Done(status::kInvalidParameter);
  StoreField<uint32_t>(request.buffer, 0, kDriverVersion);
  return Done(status::kSuccess, 4);
}

// The percentage as u64 or u32, whichever the output holds.
ControlAnswer AnswerPercent(const ControlRequest& request, uint32_t percent) {
  // The widest form that fits wins. For example, a 6-byte output gets the u32 and information 4,
  // and a 2-byte output gets success with nothing written and information 0.
  if (request.output_length >= 8) {
    StoreField<uint64_t>(request.buffer, 0, percent);
    return Done(status::kSuccess, 8);
  }
  if (request.output_length >= 4) {
    StoreField<uint32_t>(request.buffer, 0, percent);
    return Done(status::kSuccess, 4);
  }
  return Done(status::kSuccess);
}

// Takes the progress by reference because MountPercent may latch it complete, so even a query
// changes shared state.
ControlAnswer AnswerMountPercent(const ControlRequest& request, MountProgress& mount) {
  return AnswerPercent(request, MountPercent(mount));
}

// Refused at DISPATCH level or above. The input length is checked before any field is read. The
// disk itself is made by the caller on the kCreateDisk action.
ControlAnswer AnswerCreate(const ControlRequest& request, const DriverControlState& driver) {
  if (request.irql >= kDispatchLevel) return Done(status::kAccessDenied);
  uint32_t expected = 0;
  const NtStatus length_status = CheckCreateInputLength(request.buffer, request.input_length, &expected);
  if (!Succeeded(length_status)) return Done(length_status);
  // Read only after the length check passes, so the DriveLetter offset lies inside the input.
  const char16_t letter = LoadField<char16_t>(request.buffer, offsetof(RAMDISK_CREATE_DATA, DriveLetter));
  if (IsDriveLetterDisallowed(letter, driver.disallowed_letter)) return Done(status::kAccessDenied);
  return Then(ControlAction::kCreateDisk);
}

// Needs IRQL 0 and TCB privilege, and at least 8 bytes both in and out. The caller does the
// referencing on the kReferenceHandle action.
ControlAnswer AnswerReferenceHandle(const ControlRequest& request) {
  if (request.irql > 0 || !request.caller_has_tcb_privilege) return Done(status::kAccessDenied);
  if (request.input_length < 8 || request.output_length < 8) return Done(status::kInvalidParameter);
  return Then(ControlAction::kReferenceHandle);
}

// Carries the device number from the first 4 input bytes in the answer, and the caller removes
// that disk.
ControlAnswer AnswerRemove(const ControlRequest& request) {
  if (request.input_length < 4) return Done(status::kInvalidParameter);
  ControlAnswer answer = Then(ControlAction::kRemoveDisk);
  answer.device_number = LoadField<uint32_t>(request.buffer, 0);
  return answer;
}

// Builds the reported flag word from the disk's state. Exactly one device-type flag and exactly
// one image-type flag are always set; the other flags are added only when their condition holds.
uint32_t ReportedFlags(const DiskControlState& disk) {
  uint32_t flags = 0;
  if (disk.read_only) flags |= RAMDISK_READONLY;
  if (disk.characteristics & kRemovableMedia) flags |= RAMDISK_REMOVABLE;
  // Every disk device is of the disk type, so the CD-ROM report (0x31) never applies.
  flags |= (disk.characteristics & kFloppyDiskette) ? RAMDISK_DEVICE_TYPE_FD : RAMDISK_DEVICE_TYPE_HD;
  flags |= disk.vm_disk ? RAMDISK_TYPE_VM : RAMDISK_TYPE_FILE;
  if (disk.image_modified) flags |= RAMDISK_IMAGE_MODIFIED;
  if (disk.has_chunk_table) flags |= RAMDISK_OPTION_DYNAMIC;
  return flags;
}

// Fields go at their RAMDISK_CREATE_DATA offsets, so the output reads like a create record
// followed by the file name. Information is RAMDISK_QUERY_INFORMATION_BASE plus the name length.
ControlAnswer AnswerQueryDevice(const ControlRequest& request, const DiskControlState& disk) {
  const uint32_t name_length = disk.file_name_length;
  if (request.output_length < RAMDISK_QUERY_MIN_OUTPUT + name_length) return Done(status::kBufferTooSmall);
  uint8_t* out = request.buffer;
  // Every reported byte is written: the count runs 6 bytes past the name, and the system
  // buffer behind it holds whatever the pool held before.
  memset(out, 0, RAMDISK_QUERY_INFORMATION_BASE + name_length);
  StoreField<uint32_t>(out, offsetof(RAMDISK_CREATE_DATA, DeviceNumber), disk.device_number);
  StoreField<int64_t>(out, offsetof(RAMDISK_CREATE_DATA, DiskSize), disk.disk_size);
  StoreField<uint32_t>(out, offsetof(RAMDISK_CREATE_DATA, MediaType), disk.media_type);
  StoreField<uint32_t>(out, offsetof(RAMDISK_CREATE_DATA, TracksPerCylinder), disk.tracks_per_cylinder);
  StoreField<uint32_t>(out, offsetof(RAMDISK_CREATE_DATA, SectorsPerTrack), disk.sectors_per_track);
  StoreField<uint32_t>(out, offsetof(RAMDISK_CREATE_DATA, BytesPerSector), disk.bytes_per_sector);
  StoreField<int64_t>(out, offsetof(RAMDISK_CREATE_DATA, ImageOffset), disk.image_offset);
  StoreField<uint64_t>(out, offsetof(RAMDISK_CREATE_DATA, AllocatedSize), disk.allocated_size);
  StoreField<uint32_t>(out, offsetof(RAMDISK_CREATE_DATA, Flags), ReportedFlags(disk));
  StoreField<char16_t>(out, offsetof(RAMDISK_CREATE_DATA, DriveLetter), disk.drive_letter);
  StoreField<uint16_t>(out, offsetof(RAMDISK_CREATE_DATA, FileNameLength), disk.file_name_length);
  // An empty name copies nothing, and the memset has already zeroed its place.
  if (name_length != 0) memcpy(out + offsetof(RAMDISK_CREATE_DATA, FileName), disk.file_name, name_length);
  return Done(status::kSuccess, RAMDISK_QUERY_INFORMATION_BASE + name_length);
}

// Each flag that is handled is cleared from to_change. Whatever remains is written back so the
// caller sees which changes were not made, and any leftover bit turns the status into
// kInvalidDeviceRequest.
ControlAnswer AnswerSetDeviceFlags(const ControlRequest& request, DiskControlState& disk) {
  if (request.irql >= kDispatchLevel) return Done(status::kAccessDenied);
  if (request.input_length < sizeof(RAMDISK_SET_DEVICE_FLAGS)) return Done(status::kInvalidParameter);
  uint32_t to_change = LoadField<uint32_t>(request.buffer, offsetof(RAMDISK_SET_DEVICE_FLAGS, FlagsToChange));
  const uint32_t values = LoadField<uint32_t>(request.buffer, offsetof(RAMDISK_SET_DEVICE_FLAGS, FlagValues));
  if (to_change & RAMDISK_READONLY) {
    // Read-only is set only while the disk holds no special file. Otherwise a vm disk has
    // read-only turned off; on any other disk the bit stays in to_change.
    if ((values & RAMDISK_READONLY) && disk.special_file_count <= 0) {
      disk.characteristics |= kReadOnlyDevice;
      disk.read_only = true;
      to_change &= ~RAMDISK_READONLY;
    } else if (disk.vm_disk) {
      disk.characteristics &= ~kReadOnlyDevice;
      disk.read_only = false;
      to_change &= ~RAMDISK_READONLY;
    }
  }
  if (to_change & RAMDISK_REMOVABLE) {
    if (values & RAMDISK_REMOVABLE) {
      disk.characteristics |= kRemovableMedia;
    } else {
      disk.characteristics &= ~kRemovableMedia;
    }
    to_change &= ~RAMDISK_REMOVABLE;
  }
  if (to_change & RAMDISK_IMAGE_MODIFIED) {
    disk.image_modified = (values & RAMDISK_IMAGE_MODIFIED) != 0;
    to_change &= ~RAMDISK_IMAGE_MODIFIED;
  }
  // Written into the input buffer, which is also the output buffer, so the refused bits come back
  // in FlagsToChange.
  StoreField<uint32_t>(request.buffer, offsetof(RAMDISK_SET_DEVICE_FLAGS, FlagsToChange), to_change);
  const NtStatus result = to_change == 0 ? status::kSuccess : status::kInvalidDeviceRequest;
  // Information is 8 only when the output holds the whole RAMDISK_SET_DEVICE_FLAGS; otherwise no
  // bytes are reported.
  return Done(result, request.output_length >= sizeof(RAMDISK_SET_DEVICE_FLAGS) ? 8 : 0);
}

// Cylinders are size / bytes per sector / sectors per track / tracks per cylinder, and 0 when any
// divisor is 0. For example, 67108864 / 512 / 32 / 64 gives 64.
ControlAnswer AnswerGeometry(const ControlRequest& request, const DiskControlState& disk) {
  if (request.output_length < kGeometryBytes) return Done(status::kBufferTooSmall);
  int64_t cylinders = 0;
  if (disk.bytes_per_sector != 0 && disk.sectors_per_track != 0 && disk.tracks_per_cylinder != 0) {
    cylinders = disk.disk_size / static_cast<int64_t>(disk.bytes_per_sector) /
                static_cast<int64_t>(disk.sectors_per_track) / static_cast<int64_t>(disk.tracks_per_cylinder);
  }
  StoreField<int64_t>(request.buffer, 0, cylinders);
  StoreField<uint32_t>(request.buffer, 8, disk.media_type);
  StoreField<uint32_t>(request.buffer, 12, disk.tracks_per_cylinder);
  StoreField<uint32_t>(request.buffer, 16, disk.sectors_per_track);
  StoreField<uint32_t>(request.buffer, 20, disk.bytes_per_sector);
  return Done(status::kSuccess, kGeometryBytes);
}

// One track's worth of bytes, computed in 64 bits so the product cannot wrap in 32. For example,
// 32 sectors × 512 bytes gives 16384.
int64_t PartitionStart(const DiskControlState& disk) {
  return static_cast<int64_t>(disk.sectors_per_track) * static_cast<int64_t>(disk.bytes_per_sector);
}

// The 32 bytes are zeroed first so the fields not set here are reported as zero. The length given
// is the whole disk size, not the size minus the start.
ControlAnswer AnswerPartitionInfo(const ControlRequest& request, const DiskControlState& disk) {
  if (request.output_length < kPartitionInfoBytes) return Done(status::kBufferTooSmall);
  uint8_t* out = request.buffer;
  memset(out, 0, kPartitionInfoBytes);
  StoreField<int64_t>(out, 0, PartitionStart(disk));
  StoreField<int64_t>(out, 8, disk.disk_size);
  StoreField<uint32_t>(out, 16, 1);  // HiddenSectors
  StoreField<uint32_t>(out, 20, 1);  // PartitionNumber
  out[24] = kPartitionTypeFat16;
  return Done(status::kSuccess, kPartitionInfoBytes);
}

// Reports the same figures as AnswerPartitionInfo at the Ex layout's offsets. All other bytes up
// to 144 are zero.
ControlAnswer AnswerPartitionInfoEx(const ControlRequest& request, const DiskControlState& disk) {
  if (request.output_length < kPartitionInfoExBytes) return Done(status::kBufferTooSmall);
  uint8_t* out = request.buffer;
  memset(out, 0, kPartitionInfoExBytes);  // PartitionStyle 0: MBR
  StoreField<int64_t>(out, 8, PartitionStart(disk));
  StoreField<int64_t>(out, 16, disk.disk_size);
  StoreField<uint32_t>(out, 24, 1);  // PartitionNumber
  out[32] = kPartitionTypeFat16;     // Mbr.PartitionType
  StoreField<uint32_t>(out, 36, 1);  // Mbr.HiddenSectors
  return Done(status::kSuccess, kPartitionInfoExBytes);
}

// Only checks the range; no data is read. A read-only disk is refused before the range is looked
// at.
ControlAnswer AnswerVerify(const ControlRequest& request, const DiskControlState& disk) {
  if (request.input_length < kVerifyInputBytes) return Done(status::kInvalidParameter);
  if (disk.read_only) return Done(status::kMediaWriteProtected);
  const int64_t start = LoadField<int64_t>(request.buffer, 0);
  const uint32_t length = LoadField<uint32_t>(request.buffer, 8);
  // start + length > size, without overflow: a negative start never lies on the disk.
  if (start < 0 || start > disk.disk_size || static_cast<int64_t>(length) > disk.disk_size - start) {
    return Done(status::kNonexistentSector);
  }
  return Done(status::kSuccess);
}

// A non-vm disk is queued to the worker as pending. A vm disk answers at once with
// media_change_count when 4 output bytes fit, and otherwise reports success with no data.
ControlAnswer AnswerCheckVerify(const ControlRequest& request, const DiskControlState& disk) {
  if (!disk.vm_disk) return Then(ControlAction::kQueueToWorker, status::kPending);
  if (request.output_length >= 4) {
    StoreField<uint32_t>(request.buffer, 0, disk.media_change_count);
    return Done(status::kSuccess, 4);
  }
  return Done(status::kSuccess);
}

// The input must be exactly 16 bytes, and any other length answers kBufferTooSmall. Only partition
// 1 is accepted. The sum is computed only to reject overflow, and the worker does the growing.
ControlAnswer AnswerGrowPartition(const ControlRequest& request, const DiskControlState& disk) {
  if (request.input_length != kGrowPartitionInputBytes) return Done(status::kBufferTooSmall);
  if (disk.read_only) return Done(status::kMediaWriteProtected);
  const uint32_t partition = LoadField<uint32_t>(request.buffer, 0);
  const int64_t grow = LoadField<int64_t>(request.buffer, 8);
  int64_t grown = 0;
  if (partition != 1 || __builtin_add_overflow(disk.disk_size, grow, &grown)) {
    return Done(status::kInvalidParameter);
  }
  return Then(ControlAction::kQueueToWorker, status::kPending);
}

// The first u32 is the structure size, 8. All three hotplug flags follow kRemovableMedia.
ControlAnswer AnswerHotplugInfo(const ControlRequest& request, const DiskControlState& disk) {
  if (request.output_length < kHotplugInfoBytes) return Done(status::kInvalidParameter);
  const uint8_t removable = (disk.characteristics & kRemovableMedia) ? 1 : 0;
  StoreField<uint32_t>(request.buffer, 0, kHotplugInfoBytes);
  request.buffer[4] = removable;  // MediaRemovable
  request.buffer[5] = removable;  // MediaHotplug
  request.buffer[6] = removable;  // DeviceHotplug
  request.buffer[7] = 0;          // WriteCacheEnableOverride
  return Done(status::kSuccess, kHotplugInfoBytes);
}

// MOUNTDEV_NAME: a 2-byte length, then the name. A buffer too small for the name gets the
// length a retry needs (when the length fits) and STATUS_BUFFER_OVERFLOW. Every byte the
// answer reports is written: the output part of a buffered request is not cleared, so a
// byte left alone would hand the caller whatever the pool held there.
ControlAnswer AnswerMountdevName(const ControlRequest& request, const DiskControlState& disk) {
  char16_t name[kDeviceNameMaxChars];
  uint32_t chars = 0;
  // Tested before the name is formatted, so a 4-byte buffer on a disk with a letter never has the
  // device name built.
  if (request.output_length == kMountdevNameHeader && disk.drive_letter != 0) {
    // The letter and colon need 6 bytes: report their length and the letter that fits.
    StoreField<uint16_t>(request.buffer, 0, 4);
    StoreField<uint16_t>(request.buffer, 2, static_cast<uint16_t>(disk.drive_letter));
    return Done(status::kBufferOverflow, kMountdevNameHeader);
  }
  // FormatDeviceName returns a count of UTF-16 characters, so the bytes are twice that. For
  // example, a 20-character name needs 2 + 40 = 42 output bytes.
  chars = FormatDeviceName(disk.device_number, name, kDeviceNameMaxChars);
  const uint32_t name_bytes = chars * 2;
  if (request.output_length < 2 + name_bytes) {
    // Below 4 bytes not even the header fits, so nothing is written and no bytes are reported.
    if (request.output_length < kMountdevNameHeader) return Done(status::kBufferOverflow);
    // Bytes 2..3 take the name's first character so both reported header fields are written.
    StoreField<uint16_t>(request.buffer, 0, kMountdevNameOverflowLength);
    StoreField<uint16_t>(request.buffer, 2, static_cast<uint16_t>(name[0]));
    return Done(status::kBufferOverflow, kMountdevNameHeader);
  }
  // On success the length is followed by the name, and information is 2 plus the name bytes.
  StoreField<uint16_t>(request.buffer, 0, static_cast<uint16_t>(name_bytes));
  memcpy(request.buffer + 2, name, name_bytes);
  return Done(status::kSuccess, 2 + name_bytes);
}

// Only a dynamic disk reports trim: it is the one that can give memory back. Every other
// property, and the trim property of a contiguous disk, is not answered, as before.
ControlAnswer AnswerQueryProperty(const ControlRequest& request, const DiskControlState& disk) {
  // The checks run in order: chunk table, input length, property id, query type. The first that
  // fails decides the status.
  if (!disk.has_chunk_table) return Done(status::kInvalidDeviceRequest);
  if (request.input_length < kPropertyQueryMinInput) return Done(status::kInvalidParameter);
  const uint32_t property = LoadField<uint32_t>(request.buffer, 0);
  const uint32_t query = LoadField<uint32_t>(request.buffer, 4);
  if (property != kStorageDeviceTrimProperty) return Done(status::kInvalidDeviceRequest);
  // An existence query succeeds with no output bytes.
  if (query == kPropertyExistsQuery) return Done(status::kSuccess);
  if (query != kPropertyStandardQuery) return Done(status::kInvalidParameter);
  if (request.output_length < kDescriptorHeaderBytes) return Done(status::kBufferTooSmall);
  // A buffer for the header alone learns the descriptor's size.
  StoreField<uint32_t>(request.buffer, 0, kTrimDescriptorBytes);  // Version
  StoreField<uint32_t>(request.buffer, 4, kTrimDescriptorBytes);  // Size
  // For example, an output between the header size and the descriptor size reports only the header
  // bytes, which now carry the needed size.
  if (request.output_length < kTrimDescriptorBytes) return Done(status::kSuccess, kDescriptorHeaderBytes);
  StoreField<uint32_t>(request.buffer, 8, 1);  // TrimEnabled, then padding
  return Done(status::kSuccess, kTrimDescriptorBytes);
}

// The worker frees the chunks; the request is checked whole here first, so a malformed one
// never reaches it.
ControlAnswer AnswerManageDataSet(const ControlRequest& request, const DiskControlState& disk) {
  // CheckTrimRequest checks the input length and the ranges against the disk size and sector size.
  // Any status other than success is returned to the caller unchanged.
  if (!disk.has_chunk_table) return Done(status::kInvalidDeviceRequest);
  if (disk.read_only) return Done(status::kMediaWriteProtected);
  TrimRequest trim;
  const NtStatus checked = CheckTrimRequest(request.buffer, request.input_length,
                                            static_cast<uint64_t>(disk.disk_size), disk.bytes_per_sector, &trim);
  if (checked != status::kSuccess) return Done(checked);
  return Then(ControlAction::kQueueToWorker, status::kPending);
}

// The codes only the control device acts on. The disk path answers kInvalidDeviceRequest for them
// before its switch.
bool IsControlDeviceOnlyCode(uint32_t code) {
  return code == IOCTL_RAMDISK_CREATE_DEVICE || code == IOCTL_RAMDISK_REFERENCE_HANDLE ||
         code == IOCTL_RAMDISK_REMOVE_DEVICE || code == IOCTL_RAMDISK_SAVE_IMAGE ||
         code == IOCTL_RAMDISK_SET_AUTOSAVE || code == IOCTL_RAMDISK_QUERY_SAVE_STATE;
}

// Needs caller_may_change; the records are read by the caller on the kMountDisk action.
ControlAnswer AnswerMountDisk(const ControlRequest& request) {
  if (!request.caller_may_change) return Done(status::kAccessDenied);
  return Then(ControlAction::kMountDisk);
}

// Needs caller_may_change and a 4-byte device number, which the answer carries to the caller.
ControlAnswer AnswerSaveImage(const ControlRequest& request) {
  if (!request.caller_may_change) return Done(status::kAccessDenied);
  if (request.input_length < 4) return Done(status::kInvalidParameter);
  ControlAnswer answer = Then(ControlAction::kSaveImage);
  answer.device_number = LoadField<uint32_t>(request.buffer, 0);
  return answer;
}

// The setting from the first 4 input bytes travels in answer.value, not device_number.
ControlAnswer AnswerSetAutoSave(const ControlRequest& request) {
  if (!request.caller_may_change) return Done(status::kAccessDenied);
  if (request.input_length < 4) return Done(status::kInvalidParameter);
  ControlAnswer answer = Then(ControlAction::kSetAutoSave);
  answer.value = LoadField<uint32_t>(request.buffer, 0);
  return answer;
}

// Needs no caller_may_change. The output is checked to hold RAMDISK_SAVE_STATE before the handoff,
// so the caller can fill it.
ControlAnswer AnswerQuerySaveState(const ControlRequest& request) {
  if (request.input_length < 4) return Done(status::kInvalidParameter);
  if (request.output_length < sizeof(RAMDISK_SAVE_STATE)) return Done(status::kBufferTooSmall);
  ControlAnswer answer = Then(ControlAction::kQuerySaveState);
  answer.device_number = LoadField<uint32_t>(request.buffer, 0);
  return answer;
}

}  // namespace

// Sums every device_percent entry and divides by loading_count. For example, with 2 loading, 40 +
// 80 gives 60. The result never falls below last_percent. Reaching 100, or having nothing loading,
// latches complete so later calls return 100 at once.
uint32_t MountPercent(MountProgress& mount) {
  if (mount.complete) return 100;
  uint32_t percent = 100;
  if (mount.loading_count > 0) {
    uint32_t sum = 0;
    for (uint8_t value : mount.device_percent) sum += value;
    percent = sum / static_cast<uint32_t>(mount.loading_count);
  }
  if (percent < mount.last_percent) percent = mount.last_percent;
  if (percent >= 100) {
    percent = 100;
    mount.complete = true;
  }
  mount.last_percent = percent;
  return percent;
}

// The whole output length when it is at least the input length, otherwise 0. For example, input
// 100 with output 120 gives 120, and output 80 gives 0.
uint32_t CreateAnswerInformation(uint32_t input_length, uint32_t output_length) {
  return output_length >= input_length ? output_length : 0;
}

// Copies the record, then zeroes from its end up to the reported count so every reported byte is
// written. For example, a 100-byte record with information 120 zeroes bytes 100..119.
uint32_t StoreCreateAnswer(uint8_t* buffer, const void* record, uint32_t record_bytes, uint32_t input_length,
                           uint32_t output_length) {
  // The shared buffer holds max(input, output) bytes and the record fits the input.
  memcpy(buffer, record, record_bytes);
  const uint32_t information = CreateAnswerInformation(input_length, output_length);
  if (information > record_bytes) memset(buffer + record_bytes, 0, information - record_bytes);
  return information;
}

// Same widening as AnswerPercent. A 4-byte output gets only the low 32 bits of the bitmap.
ControlAnswer AnswerQueryDriver(const ControlRequest& request, uint64_t device_bitmap) {
  if (request.output_length >= 8) {
    StoreField<uint64_t>(request.buffer, 0, device_bitmap);
    return Done(status::kSuccess, 8);
  }
  if (request.output_length >= 4) {
    StoreField<uint32_t>(request.buffer, 0, static_cast<uint32_t>(device_bitmap));
    return Done(status::kSuccess, 4);
  }
  return Done(status::kSuccess);
}

// Answers only the driver-wide codes, and any other code gets kInvalidDeviceRequest. It has no
// removing check, since no disk is involved.
ControlAnswer AnswerControlDeviceRequest(const ControlRequest& request, DriverControlState& driver) {
  switch (request.code) {
    case IOCTL_RAMDISK_QUERY_VERSION: return AnswerQueryVersion(request);
    case IOCTL_RAMDISK_QUERY_DRIVER: return AnswerQueryDriver(request, driver.device_bitmap);
    case IOCTL_RAMDISK_MOUNT_DISK: return AnswerMountDisk(request);
    case IOCTL_RAMDISK_QUERY_MOUNT_PERCENT: return AnswerMountPercent(request, driver.mount);
    case IOCTL_RAMDISK_CREATE_DEVICE: return AnswerCreate(request, driver);
    case IOCTL_RAMDISK_REFERENCE_HANDLE: return AnswerReferenceHandle(request);
    case IOCTL_RAMDISK_REMOVE_DEVICE: return AnswerRemove(request);
    case IOCTL_RAMDISK_SAVE_IMAGE: return AnswerSaveImage(request);
    case IOCTL_RAMDISK_SET_AUTOSAVE: return AnswerSetAutoSave(request);
    case IOCTL_RAMDISK_QUERY_SAVE_STATE: return AnswerQuerySaveState(request);
    default: return Done(status::kInvalidDeviceRequest);
  }
}

// On a disk: that disk's own load progress (100 once its image is in, or when it loads
// none), so a loader can follow each disk; the driver-wide value latches at 100 after the
// first load and says nothing of a disk re-created later.
ControlAnswer AnswerDiskMountPercent(const ControlRequest& request, const DiskControlState& disk,
                                     const MountProgress& mount) {
  // The modulo keeps the index inside device_percent, and the clamp keeps the answer at or below
  // 100.
  const uint32_t percent = disk.loading_image ? mount.device_percent[disk.device_number % kMaxDevices] : 100;
  return AnswerPercent(request, percent > 100 ? 100 : percent);
}

// During removal every code, even a version query, gets kNoMediaInDevice. The control-only codes
// are refused next, before the switch.
ControlAnswer AnswerDiskDeviceRequest(const ControlRequest& request, DiskControlState& disk,
                                      DriverControlState& driver) {
  if (disk.removing) return Done(status::kNoMediaInDevice);
  if (IsControlDeviceOnlyCode(request.code)) return Done(status::kInvalidDeviceRequest);
  switch (request.code) {
    case IOCTL_RAMDISK_QUERY_VERSION: return AnswerQueryVersion(request);
    case IOCTL_RAMDISK_QUERY_DEVICE: return AnswerQueryDevice(request, disk);
    case IOCTL_RAMDISK_QUERY_DRIVER: return AnswerQueryDriver(request, driver.device_bitmap);
    case IOCTL_RAMDISK_SET_DEVICE_FLAGS:
      // Write permission is checked here, ahead of AnswerSetDeviceFlags' own level and length
      // checks.
      if (!request.caller_may_change) return Done(status::kAccessDenied);
      return AnswerSetDeviceFlags(request, disk);
    case IOCTL_RAMDISK_MOUNT_DISK: return AnswerMountDisk(request);
    case IOCTL_RAMDISK_QUERY_MOUNT_PERCENT: return AnswerDiskMountPercent(request, disk, driver.mount);
    case IOCTL_RAMDISK_QUERY_IO_PATHS: {
      if (request.output_length < sizeof(RAMDISK_IO_PATHS)) return Done(status::kBufferTooSmall);
      // Four 64-bit paths at 8-byte steps, offsets 0, 8, 16 and 24.
      for (uint32_t i = 0; i < 4; ++i) StoreField<uint64_t>(request.buffer, i * 8, disk.io_paths[i]);
      return Done(status::kSuccess, sizeof(RAMDISK_IO_PATHS));
    }

    // All five codes get the same 24-byte geometry answer.
    case code::kDiskGetDriveGeometry:
    case code::kDiskGetMediaTypes:
    case code::kCdromGetDriveGeometry:
    case code::kDiskUpdateDriveSize:
    case code::kStorageGetMediaTypes:
      return AnswerGeometry(request, disk);
    case code::kDiskGetLengthInfo:
      // The length is the disk size in bytes as a signed 64-bit value.
      if (request.output_length < 8) return Done(status::kBufferTooSmall);
      StoreField<int64_t>(request.buffer, 0, disk.disk_size);
      return Done(status::kSuccess, 8);
    case code::kDiskGetPartitionInfo: return AnswerPartitionInfo(request, disk);
    case code::kDiskGetPartitionInfoEx: return AnswerPartitionInfoEx(request, disk);
    case code::kDiskIsWritable:
      return Done(disk.read_only ? status::kMediaWriteProtected : status::kSuccess);
    case code::kDiskVerify: return AnswerVerify(request, disk);
    case code::kDiskCheckVerify:
    case code::kCdromCheckVerify:
    case code::kStorageCheckVerify2:
    case code::kStorageCheckVerify:
      return AnswerCheckVerify(request, disk);
    // Accepted with no state change.
    case code::kDiskMediaRemoval:
    case code::kStorageMediaRemoval:
      return Done(status::kSuccess);
    case code::kDiskEjectMedia:
    case code::kStorageEjectMedia:
      // Refused while a special file is on the disk. Otherwise the caller starts the removal.
      if (disk.special_file_count > 0) return Done(status::kAccessDenied);
      return Then(ControlAction::kStartRemoval);
    case code::kDiskSetPartitionInfo:
      if (disk.read_only) return Done(status::kMediaWriteProtected);
      // Any non-empty input succeeds, and nothing is changed.
      return Done(request.input_length >= 1 ? status::kSuccess : status::kInvalidParameter);
    case code::kDiskSetPartitionInfoEx:
      if (disk.read_only) return Done(status::kMediaWriteProtected);
      if (request.input_length < kSetPartitionInfoExMinInput) return Done(status::kInvalidParameter);
      // Only partition style 0, the MBR style AnswerPartitionInfoEx reports, succeeds. Nothing is
      // stored.
      return Done(LoadField<uint32_t>(request.buffer, 0) != 0 ? status::kUnsuccessful : status::kSuccess);
    case code::kDiskFormatTracks:
    case code::kDiskFormatTracksEx:
      if (disk.read_only) return Done(status::kMediaWriteProtected);
      // A paging or dump file would lose its memory under the memory manager, as at an eject.
      if (disk.special_file_count > 0) return Done(status::kAccessDenied);
      // Passes the read-only, special-file and length checks, then queues the request as pending
      // for the worker.
      if (request.input_length < kFormatTracksMinInput) return Done(status::kInvalidParameter);
      return Then(ControlAction::kQueueToWorker, status::kPending);
    case code::kDiskGrowPartition: return AnswerGrowPartition(request, disk);
    case code::kStorageGetHotplugInfo: return AnswerHotplugInfo(request, disk);
    case code::kMountdevQueryDeviceName: return AnswerMountdevName(request, disk);
    // Accepted with no effect.
    case code::kDiskUpdateProperties:
    case code::kCdromGetLastSession:
      return Done(status::kSuccess);
    case code::kStorageQueryProperty: return AnswerQueryProperty(request, disk);
    case code::kStorageManageDataSetAttributes: return AnswerManageDataSet(request, disk);
    default:
      // Includes IOCTL_CDROM_READ_TOC: no disk device is of the CD-ROM type.
      return Done(status::kInvalidDeviceRequest);
  }
}

// Gives the highest IRQL at which an answer's work may run, by action. A completed QUERY_DEVICE is
// the one completed answer held to APC level.
uint8_t HighestLevelFor(uint32_t code, ControlAction action) {
  switch (action) {
    case ControlAction::kComplete:
      // The allocated-size figure is read under the disk's memory lock.
      return code == IOCTL_RAMDISK_QUERY_DEVICE ? kApcLevel : kDispatchLevel;
    case ControlAction::kQueueToWorker:
      return kDispatchLevel;
    case ControlAction::kQuerySaveState:  // waits for the disk table's lock
    case ControlAction::kCreateDisk:      // waits for the worker, which does the file and registry work
      return kApcLevel;
    case ControlAction::kStartRemoval:    // deletes the record and the image
    case ControlAction::kRemoveDisk:
    case ControlAction::kReferenceHandle:
    case ControlAction::kMountDisk:       // reads the records
    case ControlAction::kSaveImage:       // writes image files
    case ControlAction::kSetAutoSave:     // writes the setting
      return kPassiveLevel;
  }
  // Reached only for an action value outside the listed ones, which gets the most restrictive
  // level.
  return kPassiveLevel;
}

}  // namespace mv
