// The floor for the Wine benchmark, never shipped: a driver that serves reads and writes
// of \Device\MemvaultFloor straight from one memory block in its dispatch routine, with
// nothing else. What it costs under Wine is what any driver costs there.
#define __INTRINSIC_DEFINED_InterlockedBitTestAndSet
#define __INTRINSIC_DEFINED_InterlockedBitTestAndReset
#include <ntddk.h>
#include <string.h>

namespace {

// Pool tag given to the allocation and to both frees, which must use the same tag.
constexpr ULONG kTag = 0x6C664D76;
// Size of the device; the bounds check in DispatchReadWrite relies on it.
constexpr SIZE_T kSize = 256u << 20;

PDEVICE_OBJECT g_device;
UCHAR* g_block;

// Returns the status it completes with, so a dispatch routine can hand it straight back.
NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

extern "C" NTSTATUS DispatchOpenClose(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS, 0); }

// Write IRPs are read through Parameters.Read too, whose offset and length sit where Write's do.
extern "C" NTSTATUS DispatchReadWrite(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const LONGLONG offset = stack->Parameters.Read.ByteOffset.QuadPart;
  const ULONG length = stack->Parameters.Read.Length;
  // The offset is checked against kSize first, so kSize - offset cannot wrap: offset kSize with
  // length 0 passes, offset kSize - 4096 with length 8192 fails. Out-of-range or MDL-less requests
  // complete as success with 0 bytes.
  if (offset < 0 || static_cast<ULONGLONG>(offset) > kSize || length > kSize - offset || irp->MdlAddress == nullptr) {
    return Complete(irp, STATUS_SUCCESS, 0);
  }
  void* buffer = MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority);
  if (buffer == nullptr) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  // Only reads and writes are routed here, so anything not a read is a write.
  if (stack->MajorFunction == IRP_MJ_READ) {
    memcpy(buffer, g_block + offset, length);
  } else {
    memcpy(g_block + offset, buffer, length);
  }
  return Complete(irp, STATUS_SUCCESS, length);
}

extern "C" void Unload(PDRIVER_OBJECT) {
  IoDeleteDevice(g_device);
  ExFreePoolWithTag(g_block, kTag);
}

}  // namespace

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  g_block = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, kSize, kTag));
  if (g_block == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Zeroed so a read before any write returns zeros.
  memset(g_block, 0, kSize);
  wchar_t name_text[] = L"\\Device\\MemvaultFloor";
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, name_text);
  const NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_DISK, 0, FALSE, &g_device);
  if (!NT_SUCCESS(status)) {
    // Unload never runs when DriverEntry fails, so the block is freed here.
    ExFreePoolWithTag(g_block, kTag);
    return status;
  }
  // Direct I/O is what gives DispatchReadWrite an MDL to map.
  g_device->Flags |= DO_DIRECT_IO;
  g_device->Flags &= ~DO_DEVICE_INITIALIZING;
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchOpenClose;
  driver->MajorFunction[IRP_MJ_READ] = DispatchReadWrite;
  driver->MajorFunction[IRP_MJ_WRITE] = DispatchReadWrite;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}
