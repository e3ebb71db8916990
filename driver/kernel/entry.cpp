// Driver entry and unload: settings, the control device and its link, the recorded
// disks, and at unload the removal of every disk.
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {

constinit DriverState g_driver{};

namespace {

UNICODE_STRING ControlDeviceName() { return KernelString(L"\\Device\\MemvaultCtl"); }
UNICODE_STRING ControlLinkName() { return KernelString(L"\\DosDevices\\MemvaultCtl"); }

NTSTATUS BuildParametersPath(PUNICODE_STRING registry_path) {
  const USHORT size = static_cast<USHORT>(registry_path->Length + 24);
  auto* buffer = static_cast<PWCH>(Allocator().Allocate(mv::Pool::kPaged, size));
  if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  g_driver.parameters_path.Buffer = buffer;
  g_driver.parameters_path.Length = 0;
  g_driver.parameters_path.MaximumLength = size;
  RtlCopyUnicodeString(&g_driver.parameters_path, registry_path);
  RtlAppendUnicodeToString(&g_driver.parameters_path, L"\\Parameters");
  return STATUS_SUCCESS;
}

NTSTATUS CreateControlDevice(PDRIVER_OBJECT driver) {
  UNICODE_STRING name = ControlDeviceName();
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(DeviceExtension), &name, kControlDeviceType, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) {
    DbgPrint("Memvault: Cannot create control device (%#x).\n", status);
    return status;
  }
  status = ProtectDevice(device);
  if (!NT_SUCCESS(status)) {
    DbgPrint("Memvault: Cannot protect control device (%#x).\n", status);
    IoDeleteDevice(device);
    return status;
  }
  DeviceExtension* extension = Extension(device);
  RtlZeroMemory(extension, sizeof(*extension));
  extension->kind = DeviceKind::kControl;
  extension->device_number = mv::kAnyDeviceNumber;
  extension->self = device;
  KeInitializeEvent(&extension->request_event, SynchronizationEvent, FALSE);
  KeInitializeEvent(&extension->gate.drained, SynchronizationEvent, FALSE);
  extension->gate.open = 1;
  g_driver.control_device = device;
  UNICODE_STRING link = ControlLinkName();
  IoCreateSymbolicLink(&link, &name);
  return STATUS_SUCCESS;
}

// Waits for the last handle of the control device; its close sets the request event, the
// growing timeout is only a safety net and stops growing at about 7 minutes.
void WaitWhileReferenced(PDEVICE_OBJECT device) {
  DeviceExtension* control = Extension(device);
  LONGLONG wait_100ns = 100 * 10000;
  while (control->open_handles > 0) {
    DbgPrint("VexelUnload: Ctl device is busy. Waiting.\n");
    LARGE_INTEGER timeout;
    timeout.QuadPart = -wait_100ns;
    KeWaitForSingleObject(&control->request_event, Executive, KernelMode, FALSE, &timeout);
    if (wait_100ns < 409600LL * 10000) wait_100ns *= 4;
  }
}

// Stops everything that runs beside the driver's requests: control requests, the periodic
// save and every disk's worker. Only a driver that finished DriverEntry has any of them.
void StopDisks() {
  // No control request is under way from here, and none starts: no create can start a
  // worker after the wait for the workers below.
  if (g_driver.control_device != nullptr) DrainGate(Extension(g_driver.control_device));
  // No periodic save may start on a disk that is going.
  StopAutoSave();
  // Disks that come up from now on remove themselves (PublishDisk).
  {
    DisksLockGuard disks;
    g_driver.locks->unloading = true;
    for (ULONG number = 0; number < mv::kMaxDevices; ++number) {
      PDEVICE_OBJECT device = g_driver.locks->disks[number];
      if (device == nullptr) continue;
      DbgPrint("VexelUnload: Shutting down device %i.\n", Extension(device)->device_number);
      StartDiskRemoval(Extension(device));
    }
  }
  // Every worker ever started, also those still creating or loading a disk and those past
  // deleting their device: none may run driver code after unload returns.
  DbgPrint("VexelUnload: Waiting for device threads to terminate.\n");
  WaitForAllWorkers();
}

// Gives back what DriverEntry made, in unload's order: the control device and its link,
// the parameters path, the driver's locks. Each step skips what was never made, so every
// failure exit of DriverEntry ends here too.
void ReleaseDriverObjects() {
  if (g_driver.control_device != nullptr) {
    WaitWhileReferenced(g_driver.control_device);
    DbgPrint("VexelUnload: Deleting ctl device.\n");
    UNICODE_STRING link = ControlLinkName();
    IoDeleteSymbolicLink(&link);
    IoDeleteDevice(g_driver.control_device);
    g_driver.control_device = nullptr;
  }
  Allocator().Free(g_driver.parameters_path.Buffer);
  g_driver.parameters_path.Buffer = nullptr;
  Allocator().Free(g_driver.locks);
  g_driver.locks = nullptr;
}

extern "C" void DriverUnload(PDRIVER_OBJECT driver) {
  MV_ASSERT_PASSIVE();
  DbgPrint("VexelUnload: Entering VexelUnload for driver %p. Current device objects chain dump for this driver:\n",
           driver);
  for (PDEVICE_OBJECT device = driver->DeviceObject; device != nullptr; device = device->NextDevice) {
    DbgPrint("%p -> ", device);
  }
  DbgPrint("(null)\n");
  StopDisks();
  ReleaseDriverObjects();
  DbgPrint("VexelUnload: No more devices to delete. Leaving VexelUnload.\n");
}

// The driver-wide locks, in non-paged pool.
NTSTATUS MakeDriverLocks() {
  g_driver.locks = static_cast<DriverLocks*>(Allocator().Allocate(mv::Pool::kNonPaged, sizeof(DriverLocks)));
  if (g_driver.locks == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  RtlZeroMemory(g_driver.locks, sizeof(*g_driver.locks));
  InitializeLock(&g_driver.locks->format_lock);
  InitializeLock(&g_driver.locks->disks_lock);
  InitializeLock(&g_driver.locks->records_lock);
  InitializeLock(&g_driver.locks->workers_lock);
  InitializeListHead(&g_driver.locks->workers);
  return STATUS_SUCCESS;
}

}  // namespace

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
  MV_ASSERT_PASSIVE();
  ChooseNoExecuteMemory();
  g_driver.driver = driver;
  g_driver.control.max_devices = mv::kMaxDevices;
  NTSTATUS status = MakeDriverLocks();
  if (NT_SUCCESS(status)) {
    MmPageEntireDriver(reinterpret_cast<PVOID>(&DriverEntry));
    EnsureServiceKeys(registry_path);
    status = BuildParametersPath(registry_path);
  }
  if (NT_SUCCESS(status)) status = ReadSettings(&g_driver.parameters_path, true);
  if (NT_SUCCESS(status)) status = CreateControlDevice(driver);
  if (!NT_SUCCESS(status)) {
    ReleaseDriverObjects();
    return status;
  }
  ReadImageDirectory();
  // Before the first disk takes memory.
  mv::MemoryLimitInit(g_driver.locks->memory_limit, ReadMemoryLimit());
  RecreateRecordedDisks();
  // Nothing below fails, so the thread never needs stopping here. Without it the disks
  // still work; only the periodic save is missing, and setting it is refused.
  status = StartAutoSave(ReadAutoSaveMinutes());
  if (!NT_SUCCESS(status)) DbgPrint("Memvault: Cannot start the periodic save (%#x).\n", status);

  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_READ] = DispatchReadWrite;
  driver->MajorFunction[IRP_MJ_WRITE] = DispatchReadWrite;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->MajorFunction[IRP_MJ_SHUTDOWN] = DispatchShutdown;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->DriverUnload = DriverUnload;

  // Workers of recorded disks wait for this flag to clear before they create devices.
  g_driver.control_device->Flags &= ~DO_DEVICE_INITIALIZING;
  DbgPrint("Memvault: Initialization done. Leaving DriverEntry().\n");
  return STATUS_SUCCESS;
}

}  // namespace mvk
