// Device control: the core decides every answer; this routine fills the request from
// the device, carries out the answer's action and completes the request.
#include <string.h>

#include "control/buffer_fields.h"
#include "control/control_answer.h"
#include "control/create_record.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {
namespace {

constexpr ULONG kTcbPrivilege = 7;

// The level is needed by few codes; reading it costs a privileged-register access.
UCHAR RequestIrql(ULONG code) {
  if (code == IOCTL_RAMDISK_CREATE_DEVICE || code == IOCTL_RAMDISK_REFERENCE_HANDLE ||
      code == IOCTL_RAMDISK_SET_DEVICE_FLAGS) {
    return KeGetCurrentIrql();
  }
  return PASSIVE_LEVEL;
}

bool CallerHasTcbPrivilege(PIRP irp) {
  if (irp->RequestorMode != UserMode) return true;
  LUID privilege;
  privilege.LowPart = kTcbPrivilege;
  privilege.HighPart = 0;
  return SeSinglePrivilegeCheck(privilege, UserMode) != FALSE;
}

NTSTATUS CreateDisk(mv::ControlRequest& request, ULONG_PTR* information) {
  const uint16_t name_length = mv::LoadField<uint16_t>(request.buffer, offsetof(RAMDISK_CREATE_DATA, FileNameLength));
  const ULONG record_bytes = mv::CreateRecordBytes(name_length);
  // The record is at least 56 bytes long in pool; the input holds 62 + the name.
  const ULONG pool_bytes = record_bytes < sizeof(RAMDISK_CREATE_DATA) ? sizeof(RAMDISK_CREATE_DATA) : record_bytes;
  auto* record = static_cast<RAMDISK_CREATE_DATA*>(Allocator().Allocate(mv::Pool::kPaged, pool_bytes));
  auto* context = static_cast<StartContext*>(Allocator().Allocate(mv::Pool::kNonPaged, sizeof(StartContext)));
  if (record == nullptr || context == nullptr) {
    Allocator().Free(record);
    Allocator().Free(context);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  RtlZeroMemory(record, pool_bytes);
  memcpy(record, request.buffer, record_bytes);
  RtlZeroMemory(context, sizeof(*context));
  context->driver = g_driver.driver;
  context->record = record;
  // Taken here, in the requester's own thread; a name that needs the requester's rights
  // is then refused when there is no token, never opened with the system's.
  context->requester_token = OpenRequesterToken();
  context->waiter = true;
  KeInitializeEvent(&context->start_event, NotificationEvent, FALSE);

  NTSTATUS status = StartDiskWorker(context);
  if (NT_SUCCESS(status)) {
    status = context->start_status;
    if (!NT_SUCCESS(status)) {
      DbgPrint("Memvault: Device thread failed to initialize. (%#x)\n", status);
    } else {
      // The completed record goes back in place; the shared buffer holds at least
      // 62 + the name.
      *information = mv::StoreCreateAnswer(request.buffer, record, record_bytes, request.input_length,
                                           request.output_length);
    }
  } else {
    DbgPrint("Memvault: Cannot create device thread. (%#x)\n", status);
  }
  if (context->requester_token != nullptr) ZwClose(context->requester_token);
  Allocator().Free(record);
  Allocator().Free(context);
  return status;
}

NTSTATUS RemoveDisk(ULONG device_number) {
  NTSTATUS status;
  DeviceExtension* disk = EnterDiskByNumber(device_number, &status);
  // A disk already going counts as removed.
  if (status == STATUS_NO_MEDIA_IN_DEVICE) return STATUS_SUCCESS;
  if (disk == nullptr) return status;
  if (disk->state.special_file_count > 0) {
    status = STATUS_ACCESS_DENIED;
  } else {
    StartDiskRemoval(disk);
  }
  LeaveFoundDisk(disk);
  return status;
}

NTSTATUS SaveOneDisk(ULONG device_number) {
  NTSTATUS status;
  DeviceExtension* disk = EnterDiskByNumber(device_number, &status);
  if (disk == nullptr) return status;
  status = SaveAndRecord(disk);
  LeaveFoundDisk(disk);
  return status;
}

NTSTATUS SaveImages(ULONG device_number) {
  if (device_number != RAMDISK_SAVE_ALL_DISKS) return SaveOneDisk(device_number);
  NTSTATUS result = STATUS_SUCCESS;
  for (ULONG number = 0; number < mv::kMaxDevices; ++number) {
    const NTSTATUS status = SaveOneDisk(number);
    // Numbers without a disk, and disks on their way out, are not failures of this save.
    if (status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_NO_MEDIA_IN_DEVICE) continue;
    if (!NT_SUCCESS(status) && NT_SUCCESS(result)) result = status;
  }
  return result;
}

// A caller names only its own handles: with the kernel's mode any value could name a
// kernel handle, and a bad one must come back as an error, not a fault.
NTSTATUS ReferenceHandle(mv::ControlRequest& request, KPROCESSOR_MODE mode, ULONG_PTR* information) {
  HANDLE handle;
  memcpy(&handle, request.buffer, sizeof(handle));
  PVOID object = nullptr;
  const NTSTATUS status = ObReferenceObjectByHandle(handle, FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES,
                                                    FileObjectType(), mode, &object, nullptr);
  if (NT_SUCCESS(status)) {
    memcpy(request.buffer, &object, sizeof(object));
    *information = sizeof(object);
  }
  return status;
}

// Codes that change state need a handle opened with write access (create_close.cpp
// records it), or a request from the kernel.
bool CallerMayChange(PDEVICE_OBJECT device, PIRP irp, PIO_STACK_LOCATION stack) {
  if (irp->RequestorMode == KernelMode) return true;
  return HandleMayChange(device, stack->FileObject);
}

void MountDisks() {
  if (!NT_SUCCESS(ReadSettings(&g_driver.parameters_path, false))) return;
  RecreateRecordedDisks();
}

}  // namespace

DeviceExtension* EnterDiskByNumber(ULONG number, NTSTATUS* status) {
  *status = STATUS_OBJECT_NAME_NOT_FOUND;
  if (number >= mv::kMaxDevices) return nullptr;
  DisksLockGuard disks;
  PDEVICE_OBJECT device = g_driver.locks->disks[number];
  if (device == nullptr) return nullptr;
  *status = STATUS_NO_MEDIA_IN_DEVICE;
  if (!EnterDevice(Extension(device))) return nullptr;
  // Kept past the gate's stay: the caller leaves through LeaveFoundDisk.
  ObReferenceObject(device);
  *status = STATUS_SUCCESS;
  return Extension(device);
}

void LeaveFoundDisk(DeviceExtension* disk) {
  PDEVICE_OBJECT device = disk->self;
  LeaveDevice(disk);
  ObDereferenceObject(device);
}

namespace {

// The request inside the device's gate: the core's answer, then the answer's action.
RequestOutcome AnswerInsideGate(PDEVICE_OBJECT device, PIRP irp, PIO_STACK_LOCATION stack,
                                mv::ControlRequest& request) {
  DeviceExtension* extension = Extension(device);
  MV_ASSERT_INSIDE_GATE(extension);
  // Standard codes of other transfer methods carry no system buffer; the answers only
  // touch the buffer after checking lengths, so give them none to touch.
  if (request.buffer == nullptr) request.input_length = request.output_length = 0;
  request.irql = RequestIrql(request.code);
  if (request.code == IOCTL_RAMDISK_REFERENCE_HANDLE) request.caller_has_tcb_privilege = CallerHasTcbPrivilege(irp);
  request.caller_may_change = CallerMayChange(device, irp, stack);

  mv::ControlAnswer answer;
  if (extension->kind != DeviceKind::kDisk) {
    answer = mv::AnswerControlDeviceRequest(request, g_driver.control);
  } else {
    // Above APC level the lock cannot be waited for; the request is refused below.
    if (request.code == IOCTL_RAMDISK_QUERY_DEVICE && KeGetCurrentIrql() <= APC_LEVEL) {
      LockGuard memory(&extension->memory_lock);
      extension->state.allocated_size = mv::DiskMemoryAllocatedSize(extension->memory);
    }
    if (request.code == IOCTL_RAMDISK_QUERY_IO_PATHS) {
      for (int i = 0; i < kIoPathCounts; ++i) extension->state.io_paths[i] = static_cast<uint64_t>(extension->io_paths[i]);
    }
    extension->state.removing = extension->removal_started != 0;
    answer = mv::AnswerDiskDeviceRequest(request, extension->state, g_driver.control);
    constexpr ULONG kAnswerOwned = mv::kRemovableMedia | mv::kReadOnlyDevice | mv::kFloppyDiskette;
    device->Characteristics = (device->Characteristics & ~kAnswerOwned) | extension->state.characteristics;
  }

  const UCHAR highest = mv::HighestLevelFor(request.code, answer.action);
  if (highest < mv::kDispatchLevel) {
    const KIRQL irql = KeGetCurrentIrql();
    if (irql > highest) {
      DbgPrint("Memvault: control %#x refused at IRQL %u (needs %u or lower).\n", request.code,
               static_cast<unsigned>(irql), static_cast<unsigned>(highest));
      return Completed(STATUS_ACCESS_DENIED);
    }
  }
  switch (answer.action) {
    case mv::ControlAction::kComplete:
      return Completed(answer.status, answer.information);
    case mv::ControlAction::kQueueToWorker:
      // Only disks queue.
      return Queued(extension, irp);
    case mv::ControlAction::kStartRemoval:
      StartDiskRemoval(extension);
      return Completed(answer.status, answer.information);
    case mv::ControlAction::kCreateDisk: {
      ULONG_PTR information = 0;
      const NTSTATUS status = CreateDisk(request, &information);
      return Completed(status, information);
    }
    case mv::ControlAction::kRemoveDisk:
      return Completed(RemoveDisk(answer.device_number));
    case mv::ControlAction::kReferenceHandle: {
      ULONG_PTR information = 0;
      const NTSTATUS status = ReferenceHandle(request, irp->RequestorMode, &information);
      return Completed(status, information);
    }
    case mv::ControlAction::kMountDisk: {
      MountDisks();
      const mv::ControlAnswer bitmap = mv::AnswerQueryDriver(request, g_driver.control.device_bitmap);
      return Completed(bitmap.status, bitmap.information);
    }
    case mv::ControlAction::kSaveImage:
      return Completed(SaveImages(answer.device_number));
    case mv::ControlAction::kSetAutoSave:
      return Completed(SetAutoSaveMinutes(answer.value));
    case mv::ControlAction::kQuerySaveState: {
      ULONG_PTR information = 0;
      const NTSTATUS status = QuerySaveState(answer.device_number, request.buffer, &information);
      return Completed(status, information);
    }
  }
  return Completed(answer.status, answer.information);
}

}  // namespace

extern "C" NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  DeviceExtension* extension = Extension(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  mv::ControlRequest request{};
  request.code = stack->Parameters.DeviceIoControl.IoControlCode;
  request.buffer = static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer);
  request.input_length = stack->Parameters.DeviceIoControl.InputBufferLength;
  request.output_length = stack->Parameters.DeviceIoControl.OutputBufferLength;
  MV_TRACE_REQUEST("Memvault: device %i control %#x request %p\n", static_cast<int>(extension->device_number),
                   request.code, irp);
  RequestOutcome outcome;
  {
    // Left before the request completes.
    GateGuard gate;
    if (gate.Enter(extension)) {
      outcome = AnswerInsideGate(device, irp, stack, request);
    } else {
      outcome = Completed(extension->kind == DeviceKind::kDisk ? STATUS_NO_MEDIA_IN_DEVICE : STATUS_DELETE_PENDING);
    }
  }
  return FinishRequest(irp, outcome);
}

}  // namespace mvk
