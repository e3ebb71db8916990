// Device-control answers as pure functions: request bytes and plain state in, status,
// byte count and answer bytes out. The kernel shell only moves bytes between the request
// and these functions, and carries out the action an answer asks for.
#pragma once

#include <stdint.h>

#include "control/control_state.h"
#include "memvault_protocol.h"

namespace mv {

// What the kernel must do after the answer: complete the request as answered, or take a
// step that needs the kernel and then complete it.
enum class ControlAction : uint8_t {
  kComplete,
  kQueueToWorker,    // hand to the disk's worker (pending)
  kStartRemoval,     // begin removing this disk, then complete as answered
  kCreateDisk,       // the create record passed its checks: start the disk's worker
  kRemoveDisk,       // remove disk `device_number`
  kReferenceHandle,  // reference the handle in the buffer as a file object
  kMountDisk,        // re-create recorded disks, then answer with AnswerQueryDriver
  kSaveImage,        // save disk `device_number` (or every disk) to its image file now
  kSetAutoSave,      // set the periodic save's interval to `value` minutes and keep it
  kQuerySaveState,   // answer with the save state of disk `device_number` (StoreSaveState)
};

// Buffered transfer: input and output share `buffer`, which holds
// max(input_length, output_length) bytes.
struct ControlRequest {
  uint32_t code;
  uint8_t* buffer;
  uint32_t input_length;
  uint32_t output_length;
  uint8_t irql;                // 0 passive, 1 APC, 2 dispatch and above
  bool caller_has_tcb_privilege;  // asked only for IOCTL_RAMDISK_REFERENCE_HANDLE
  // The requester opened its handle with write access (or is the kernel). Codes that
  // change state but carry no access bits of their own are refused without it: a handle
  // opened with no access at all passes the device's DACL.
  bool caller_may_change;
};

struct ControlAnswer {
  NtStatus status;
  uint32_t information;
  ControlAction action;
  uint32_t device_number;  // for kRemoveDisk, kSaveImage and kQuerySaveState
  uint32_t value;          // for kSetAutoSave
};

constexpr uint8_t kPassiveLevel = 0;
constexpr uint8_t kApcLevel = 1;
constexpr uint8_t kDispatchLevel = 2;

// The highest interrupt level at which the kernel may carry out `action` of request
// `code`: registry and file work need passive level, waiting on a lock or event (or
// paged pool) APC level; completing or queuing runs at dispatch level. Above it the
// request is refused rather than bringing the machine down.
uint8_t HighestLevelFor(uint32_t code, ControlAction action);

// Requests to the control device.
ControlAnswer AnswerControlDeviceRequest(const ControlRequest& request, DriverControlState& driver);

// Requests to a disk device; may change the disk's flags (set-device-flags).
ControlAnswer AnswerDiskDeviceRequest(const ControlRequest& request, DiskControlState& disk,
                                      DriverControlState& driver);

// The device bitmap answer (query-driver, and mount-disk after its work).
ControlAnswer AnswerQueryDriver(const ControlRequest& request, uint64_t device_bitmap);

// The byte count of a successful create: the output length when it holds the whole input
// (the caller reads the completed record back), else 0.
uint32_t CreateAnswerInformation(uint32_t input_length, uint32_t output_length);

// Puts the completed create record (`record_bytes` long) back into the shared buffer and
// zeroes the rest of what the caller will read back, so no stale pool bytes leave the
// kernel. Returns the byte count of the answer.
uint32_t StoreCreateAnswer(uint8_t* buffer, const void* record, uint32_t record_bytes, uint32_t input_length,
                           uint32_t output_length);

// The load percentage of IOCTL_RAMDISK_QUERY_MOUNT_PERCENT; advances the latch.
uint32_t MountPercent(MountProgress& mount);

}  // namespace mv
