// The driver's registry: settings, the disk records that bring disks back at the next
// start, the disk count in MvFlags, and the image directory.
#include <string.h>

#include "control/device_name.h"
#include "control/disk_records.h"
#include "image/image_journal.h"
#include "control/periodic_save.h"
#include "checks.h"
#include "guards.h"
#include "kernel.h"

namespace mvk {
namespace {

constexpr ULONG kKeyRead = 0x20019;
// Data begins after the record's three ULONG fields (TitleIndex, Type, DataLength), so this is 12
// bytes; each buffer below is this header plus room for the value itself.
constexpr ULONG kPartialHeader = FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, Data);
// Twelve bytes of header leave 8 bytes of data: one DWORD, or at most four UTF-16 characters of a
// string setting.
constexpr ULONG kSettingBuffer = 20;
// 528 bytes less the 12-byte header leaves 516 bytes, which is 258 UTF-16 characters of image path
// with its terminator.
constexpr ULONG kFileNameBuffer = 528;
// 18 bytes leave 6 bytes of data: a drive letter, its terminator and one spare character.
constexpr ULONG kDriveLetterBuffer = 18;

// The three key paths are counted strings over literals, so their lengths come from the array
// sizes and nothing is measured at run time.
UNICODE_STRING ServiceKeyPath() {
  return KernelString(L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\Memvault");
}
UNICODE_STRING ParametersKeyPath() {
  return KernelString(L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\Memvault\\Parameters");
}
UNICODE_STRING FlagsKeyPath() {
  return KernelString(L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Services\\Memvault\\MvFlags");
}

// Opens an existing key only, as a kernel handle so that no user process can reach it; the caller
// closes it with ZwClose.
NTSTATUS OpenKey(PUNICODE_STRING path, ACCESS_MASK access, HANDLE* key) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  return ZwOpenKey(key, access, &attributes);
}

// Creates the key, or opens it if it already exists, as a non-volatile key that outlives a reboot;
// `disposition` tells the two cases apart.
NTSTATUS CreateKey(PUNICODE_STRING path, ULONG* disposition, HANDLE* key) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  return ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, disposition);
}

// Reads a value into `buffer` (a partial-information record of `size` bytes).
NTSTATUS QueryValue(HANDLE key, const WCHAR* name, void* buffer, ULONG size) {
  // `result` is required by ZwQueryValueKey but not used: callers judge success by the status and
  // by the Type and DataLength in `buffer`.
  UNICODE_STRING value_name;
  RtlInitUnicodeString(&value_name, name);
  ULONG result = 0;
  return ZwQueryValueKey(key, &value_name, KeyValuePartialInformation, buffer, size, &result);
}

// Failures are ignored here; callers that must know whether a value was written, such as
// WriteAutoSaveMinutes, call ZwSetValueKey themselves.
void SetValue(HANDLE key, const WCHAR* name, ULONG type, const void* data, ULONG size) {
  UNICODE_STRING value_name;
  RtlInitUnicodeString(&value_name, name);
  ZwSetValueKey(key, &value_name, 0, type, const_cast<void*>(data), size);
}

// "Name" followed by the slot number, terminated, in `out` (32 characters).
void SlotValueName(const char* name, ULONG slot, WCHAR* out) {
  // With "FileName" and slot 12 this gives "FileName12"; every slot value is named this way, both
  // when written by RecordNewDisk and when read by LoadSlot.
  auto* text = reinterpret_cast<char16_t*>(out);
  const uint32_t length = mv::AppendAscii(text, 0, 32, name);
  mv::AppendDecimal(text, length, 32, slot);
}

bool ValueExists(HANDLE key, const WCHAR* name) {
  UNICODE_STRING value_name;
  RtlInitUnicodeString(&value_name, name);
  ULONG result = 0;
  // Querying with no buffer and zero length makes an existing value fail with a size error rather
  // than "not found", so every status except STATUS_OBJECT_NAME_NOT_FOUND counts as present.
  const NTSTATUS status = ZwQueryValueKey(key, &value_name, KeyValuePartialInformation, nullptr, 0, &result);
  return status != STATUS_OBJECT_NAME_NOT_FOUND;
}

// A slot counts as a record only when all four of its values exist; a slot with some of them is
// treated as incomplete both when choosing a free slot and when reloading.
bool SlotComplete(HANDLE parameters, ULONG slot) {
  static constexpr const char* kValues[] = {"Flags", "DriveLetter", "Size", "FileName"};
  for (const char* value : kValues) {
    WCHAR name[32];
    SlotValueName(value, slot, name);
    if (!ValueExists(parameters, name)) return false;
  }
  return true;
}

// Returns 0 when the MvFlags key or its value is missing or unreadable, and also when the value is
// anything other than a 4-byte REG_DWORD.
ULONG ReadImageCount() {
  UNICODE_STRING path = FlagsKeyPath();
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenKey(&path, kKeyRead, &key))) return 0;
  UCHAR buffer[kPartialHeader + 8];
  ULONG count = 0;
  const NTSTATUS status = QueryValue(key, L"ImageCounts", buffer, sizeof(buffer));
  auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  if (status == STATUS_OBJECT_NAME_NOT_FOUND) {
    DbgPrint("Memvault:The item is not exist\n");
  } else if (!NT_SUCCESS(status)) {
    DbgPrint("Memvault:Read regsiter error\n");
  } else if (info->Type == REG_DWORD && info->DataLength == sizeof(ULONG)) {
    memcpy(&count, info->Data, sizeof(count));
  }
  ZwClose(key);
  return count;
}

// "ImageCounts" goes to MvFlags; with `with_load_devices` the same figure is also copied into
// Parameters' "LoadDevices". Either write failing is silent.
void WriteImageCount(ULONG count, bool with_load_devices) {
  UNICODE_STRING path = FlagsKeyPath();
  HANDLE key = nullptr;
  if (NT_SUCCESS(OpenKey(&path, KEY_ALL_ACCESS, &key))) {
    SetValue(key, L"ImageCounts", REG_DWORD, &count, sizeof(count));
    ZwClose(key);
  }
  if (!with_load_devices) return;
  UNICODE_STRING parameters_path = ParametersKeyPath();
  if (NT_SUCCESS(OpenKey(&parameters_path, KEY_ALL_ACCESS, &key))) {
    SetValue(key, L"LoadDevices", REG_DWORD, &count, sizeof(count));
    ZwClose(key);
  }
}

// Creates the key if it is absent and only logs which case happened; the handle is closed at once.
void EnsureKey(PUNICODE_STRING path, const char* created, const char* opened) {
  HANDLE key = nullptr;
  ULONG disposition = 0;
  if (NT_SUCCESS(CreateKey(path, &disposition, &key))) {
    DbgPrint("%s\n", disposition == REG_CREATED_NEW_KEY ? created : opened);
    ZwClose(key);
  }
}

// Loads one slot: reads its record and starts a worker that re-creates the disk.
void LoadSlot(HANDLE parameters, ULONG slot) {
  // A relative delay of one 100-nanosecond unit, which gives the processor up briefly between
  // slots.
  LARGE_INTEGER yield;
  yield.QuadPart = -1;
  KeDelayExecutionThread(KernelMode, FALSE, &yield);

  // The FileName record is read into pool memory rather than on the stack, because it is 528
  // bytes.
  auto* name_info = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(Allocator().Allocate(mv::Pool::kPaged, kFileNameBuffer));
  if (name_info == nullptr) {
    DbgPrint("LoadDisk: Error creating device %u. (ExAllocatePool)\n", slot);
    return;
  }
  WCHAR value[32];
  ULONG name_bytes = 0;
  SlotValueName("FileName", slot, value);
  if (NT_SUCCESS(QueryValue(parameters, value, name_info, kFileNameBuffer)) && name_info->Type == REG_SZ) {
    // An odd byte is dropped, and then trailing terminators are removed: a stored "C:\a" plus its
    // null has DataLength 10, which becomes 8 bytes, so FileNameLength excludes the terminator.
    name_bytes = name_info->DataLength & ~1u;
    const auto* chars = reinterpret_cast<const WCHAR*>(name_info->Data);
    while (name_bytes >= 2 && chars[name_bytes / 2 - 1] == 0) name_bytes -= 2;
  } else {
    DbgPrint("Memvault: Missing or bad '%ws' for device %i.\n", value, slot);
  }

  UCHAR small[kPartialHeader + 8];
  auto* small_info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(small);
  LONGLONG size = 0;
  SlotValueName("Size", slot, value);
  // Size is taken as the first 8 bytes whatever the value's type; RecordNewDisk stores it as
  // REG_QWORD.
  if (NT_SUCCESS(QueryValue(parameters, value, small, sizeof(small))) && small_info->DataLength >= 8) {
    memcpy(&size, small_info->Data, sizeof(size));
  }
  ULONG flags = 0;
  SlotValueName("Flags", slot, value);
  // When Flags is missing or is not a DWORD, the disk is still re-created, with flags 0.
  if (NT_SUCCESS(QueryValue(parameters, value, small, sizeof(small))) && small_info->Type == REG_DWORD) {
    memcpy(&flags, small_info->Data, sizeof(flags));
  } else {
    DbgPrint("Memvault: Missing or bad '%ws' for device %i.\n", value, slot);
  }
  WCHAR letter = 0;
  UCHAR letter_buffer[kDriveLetterBuffer];
  auto* letter_info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(letter_buffer);
  SlotValueName("DriveLetter", slot, value);
  // Only the first UTF-16 character of DriveLetter is used. When the value is missing the letter
  // stays 0.
  if (NT_SUCCESS(QueryValue(parameters, value, letter_buffer, sizeof(letter_buffer))) &&
      letter_info->DataLength >= 2) {
    memcpy(&letter, letter_info->Data, sizeof(letter));
  } else {
    DbgPrint("Memvault: Missing or bad '%ws' for device %i.\n", value, slot);
  }

  // The record carries the file name inline: its header plus `name_bytes`. With no usable FileName
  // this is zero, and the memcpy below copies nothing.
  const ULONG record_bytes = sizeof(RAMDISK_CREATE_DATA) + name_bytes;
  auto* record = static_cast<RAMDISK_CREATE_DATA*>(Allocator().Allocate(mv::Pool::kPaged, record_bytes));
  // The start context comes from non-paged pool, while the record comes from paged pool.
  auto* context = static_cast<StartContext*>(Allocator().Allocate(mv::Pool::kNonPaged, sizeof(StartContext)));
  if (record == nullptr || context == nullptr) {
    DbgPrint("Memvault: Error creating device %u. (ExAllocatePool)\n", slot);
    Allocator().Free(record);
    Allocator().Free(context);
    Allocator().Free(name_info);
    return;
  }
  // Zeroed first, so fields this loader does not set start as 0.
  RtlZeroMemory(record, record_bytes);
  record->DeviceNumber = slot;
  record->DiskSize = size;
  record->Flags = flags;
  record->DriveLetter = static_cast<char16_t>(letter);
  record->FileNameLength = static_cast<uint16_t>(name_bytes);
  memcpy(record->FileName, name_info->Data, name_bytes);
  Allocator().Free(name_info);

  RtlZeroMemory(context, sizeof(*context));
  context->driver = g_driver.driver;
  context->record = record;
  context->waiter = false;
  // The worker may fail at once and lower the count, so raise it first.
  InterlockedIncrement(reinterpret_cast<volatile LONG*>(&g_driver.control.mount.loading_count));
  // On success the record and the context go to the worker and are not freed here; on failure both
  // are freed and the count is lowered again.
  const NTSTATUS status = StartDiskWorker(context);
  if (!NT_SUCCESS(status)) {
    InterlockedDecrement(reinterpret_cast<volatile LONG*>(&g_driver.control.mount.loading_count));
    DbgPrint("Memvault: Cannot create device thread. (%#x)\n", status);
    Allocator().Free(record);
    Allocator().Free(context);
    return;
  }
  DbgPrint("LoadDisk: Create Disk Success, total: %d\n", g_driver.control.mount.loading_count);
}

// The record slots of the disks that are up, and the numbers of those coming up (a disk
// re-created from its record has the slot's number).
uint64_t LiveSlots() {
  // Starts from the numbers already reserved for disks that are coming up. Each disk in the table
  // then adds its own number and, when it has one in range, its record slot.
  uint64_t live = static_cast<uint64_t>(g_driver.reserved_numbers);
  DisksLockGuard disks;
  for (ULONG number = 0; number < mv::kMaxDevices; ++number) {
    PDEVICE_OBJECT device = g_driver.locks->disks[number];
    if (device == nullptr) continue;
    live |= uint64_t{1} << number;
    const ULONG slot = Extension(device)->record_slot;
    // Disks with no record carry a slot at or beyond kRecordSlots, so they add only their number.
    if (slot < mv::kRecordSlots) live |= uint64_t{1} << slot;
  }
  return live;
}

}  // namespace

// Each of the three keys is created if it is absent or opened if it exists. Failures are only
// logged by omission, and the result is always STATUS_SUCCESS.
NTSTATUS EnsureServiceKeys(PUNICODE_STRING service_key) {
  UNICODE_STRING service = service_key != nullptr ? *service_key : ServiceKeyPath();
  EnsureKey(&service, "Memvault:The register item is created",
            "Memvault:The register item has been created,and now is opened");
  UNICODE_STRING parameters = ParametersKeyPath();
  EnsureKey(&parameters, "Memvault:The sub register item is created",
            "Memvault:The sub register item has been created,and now is opened");
  UNICODE_STRING flags = FlagsKeyPath();
  EnsureKey(&flags, "Memvault:The sub register item is created",
            "Memvault:The sub register item has been created,and now is opened");
  return STATUS_SUCCESS;
}

// Without a readable key, defaults apply, and max_devices is reset only at driver entry. With a
// key, a badly typed value fails the whole read and nothing is applied.
NTSTATUS ReadSettings(PUNICODE_STRING parameters_path, bool at_entry) {
  HANDLE key = nullptr;
  NTSTATUS status = OpenKey(parameters_path, kKeyRead, &key);
  if (!NT_SUCCESS(status)) {
    DbgPrint("Memvault: Cannot open registry key (%#x), using default values.\n", status);
    if (at_entry) g_driver.control.max_devices = mv::kMaxDevices;
    return STATUS_SUCCESS;
  }
  UCHAR buffer[kSettingBuffer];
  auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  status = STATUS_SUCCESS;

  bool letters[26] = {};
  bool have_letters = false;
  if (NT_SUCCESS(QueryValue(key, L"DisallowedDriveLetters", buffer, sizeof(buffer)))) {
    if (info->Type != REG_SZ) {
      status = STATUS_INVALID_PARAMETER;
    } else {
      // Clamped to the 8 bytes of data the buffer holds, so at most 4 characters are copied into
      // `text`; for example, DataLength 6 gives 3 characters.
      const ULONG chars = (info->DataLength > kSettingBuffer - kPartialHeader ? kSettingBuffer - kPartialHeader
                                                                                : info->DataLength) / 2;
      char16_t text[4];
      memcpy(text, info->Data, chars * 2);
      mv::AddDisallowedLetters(text, chars, letters);
      have_letters = true;
    }
  } else {
    DbgPrint("Memvault: Using default value for '%ws'.\n", L"DisallowedDriveLetters");
  }
  // LoadDevices is only checked for its type here; its value is not read.
  if (NT_SUCCESS(status) && NT_SUCCESS(QueryValue(key, L"LoadDevices", buffer, sizeof(buffer))) &&
      info->Type != REG_DWORD) {
    status = STATUS_INVALID_PARAMETER;
  }
  ULONG max_devices = mv::kMaxDevices;
  if (NT_SUCCESS(status)) {
    if (NT_SUCCESS(QueryValue(key, L"MaxDevices", buffer, sizeof(buffer)))) {
      if (info->Type != REG_DWORD || info->DataLength < sizeof(ULONG)) {
        status = STATUS_INVALID_PARAMETER;
      } else {
        memcpy(&max_devices, info->Data, sizeof(max_devices));
      }
    } else {
      DbgPrint("Memvault: Using default value for '%ws'.\n", L"MaxDevices");
    }
  }
  ZwClose(key);
  if (!NT_SUCCESS(status)) return status;
  // The setting goes through CapMaxDevices, and then the disallowed letters read here are OR-ed
  // into those already set, so a letter is added but never cleared by a reread.
  g_driver.control.max_devices = mv::CapMaxDevices(max_devices);
  if (have_letters) {
    for (int i = 0; i < 26; ++i) g_driver.control.disallowed_letter[i] |= letters[i];
  }
  return STATUS_SUCCESS;
}

ULONG ReadAutoSaveMinutes() {
  HANDLE key = nullptr;
  // This reads the parameters path kept by the driver, not the fixed path that RecordNewDisk
  // writes.
  if (!NT_SUCCESS(OpenKey(&g_driver.parameters_path, kKeyRead, &key))) return 0;
  UCHAR buffer[kSettingBuffer];
  auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  const bool found = NT_SUCCESS(QueryValue(key, L"AutoSaveMinutes", buffer, sizeof(buffer)));
  ZwClose(key);
  ULONG data = 0;
  // `data` is filled only for a 4-byte value; otherwise AutoSaveMinutesSetting is passed 0 and
  // decides the result from the flags and type it is given.
  if (found && info->DataLength == sizeof(data)) memcpy(&data, info->Data, sizeof(data));
  const ULONG minutes = mv::AutoSaveMinutesSetting(found, found ? info->Type : 0, found ? info->DataLength : 0, data);
  // A malformed value is not worth refusing to start over: the save stays off.
  if (!found) {
    DbgPrint("Memvault: Using default value for '%ws'.\n", L"AutoSaveMinutes");
  } else if (info->Type != REG_DWORD || info->DataLength != sizeof(data)) {
    DbgPrint("Memvault: Ignoring malformed '%ws'.\n", L"AutoSaveMinutes");
  }
  return minutes;
}

extern "C" NTSYSAPI NTSTATUS NTAPI ZwQuerySystemInformation(ULONG, PVOID, ULONG, PULONG);

namespace {

// SystemBasicInformation as the x64 kernel answers it; only the page figures are read.
struct BasicInformation {
  // Only page_size and physical_pages are read; the other fields are there only to give the record
  // the kernel's size and layout.
  ULONG reserved;
  ULONG timer_resolution;
  ULONG page_size;
  ULONG physical_pages;
  ULONG lowest_page;
  ULONG highest_page;
  ULONG allocation_granularity;
  ULONG_PTR lowest_user_address;
  ULONG_PTR highest_user_address;
  ULONG_PTR active_processors;
  CCHAR processors;
};
static_assert(offsetof(BasicInformation, page_size) == 8);
static_assert(offsetof(BasicInformation, physical_pages) == 12);
// Seven ULONGs take 28 bytes, padded to 32. Three pointer-sized fields make 56, and the CCHAR with
// tail padding brings the total to 64, the size the call is given.
static_assert(sizeof(BasicInformation) == 64);
constexpr ULONG kSystemBasicInformation = 0;

uint64_t PhysicalMemoryBytes() {
  BasicInformation info{};
  ULONG returned = 0;
  if (!NT_SUCCESS(ZwQuerySystemInformation(kSystemBasicInformation, &info, sizeof(info), &returned))) return 0;
  // For example, 4,194,304 pages of 4096 bytes gives 16 GiB. The product is formed in 64 bits, and
  // a failed query yields 0.
  return static_cast<uint64_t>(info.physical_pages) * info.page_size;
}

}  // namespace

ULONGLONG ReadMemoryLimit() {
  ULONG data = 0;
  bool found = false;
  ULONG type = 0;
  ULONG length = 0;
  HANDLE key = nullptr;
  if (NT_SUCCESS(OpenKey(&g_driver.parameters_path, kKeyRead, &key))) {
    UCHAR buffer[kSettingBuffer];
    auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
    found = NT_SUCCESS(QueryValue(key, L"MaxMemoryMB", buffer, sizeof(buffer)));
    ZwClose(key);
    if (found) {
      type = info->Type;
      length = info->DataLength;
      // A value of the wrong size leaves `data` at 0, but its type and length still go to
      // MemoryLimitSetting, which decides the limit.
      if (length == sizeof(data)) memcpy(&data, info->Data, sizeof(data));
    }
  }
  const uint64_t physical = PhysicalMemoryBytes();
  uint64_t limit = mv::MemoryLimitSetting(found, type, length, data, physical);
  // Without a figure for physical memory (and no setting) nothing is bounded.
  if (limit == 0) limit = UINT64_MAX;
  if (found && (type != REG_DWORD || length != sizeof(data))) {
    DbgPrint("Memvault: Ignoring malformed '%ws'.\n", L"MaxMemoryMB");
  }
  // The log names MaxMemoryMB only for a well-formed, non-zero DWORD. `limit >> 20` converts bytes
  // to MiB, so 12 GiB prints as 12288.
  const bool set = found && type == REG_DWORD && length == sizeof(data) && data != 0;
  LogLine("Memvault - disks may hold %I64u MiB of memory in all (%s)", limit >> 20,
          set ? "MaxMemoryMB" : "3/4 of physical memory");
  return limit;
}

NTSTATUS WriteAutoSaveMinutes(ULONG minutes) {
  HANDLE key = nullptr;
  // Needs only set-value access. Unlike SetValue, this returns ZwSetValueKey's status to the
  // caller.
  NTSTATUS status = OpenKey(&g_driver.parameters_path, KEY_SET_VALUE, &key);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING value_name;
  RtlInitUnicodeString(&value_name, L"AutoSaveMinutes");
  status = ZwSetValueKey(key, &value_name, 0, REG_DWORD, &minutes, sizeof(minutes));
  ZwClose(key);
  return status;
}

void ReadImageDirectory() {
  UNICODE_STRING path =
      KernelString(L"\\Registry\\Machine\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  static constexpr char kSuffix[] = "\\Morvane\\Valtor RAMDisk";
  // Cleared first, so a missing key, value or room leaves no directory. `image_directory_too_long`
  // is set only when a folder was found but does not fit.
  g_driver.image_directory_chars = 0;
  g_driver.image_directory[0] = 0;
  g_driver.image_directory_too_long = false;
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenKey(&path, kKeyRead, &key))) return;
  auto* info = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(Allocator().Allocate(mv::Pool::kPaged, kFileNameBuffer));
  if (info != nullptr && NT_SUCCESS(QueryValue(key, L"ProgramFilesDir (x86)", info, kFileNameBuffer)) &&
      info->Type == REG_SZ) {
    // Trailing terminators are dropped, so `chars` counts the folder's text alone.
    ULONG chars = info->DataLength / 2;
    const auto* text = reinterpret_cast<const WCHAR*>(info->Data);
    while (chars > 0 && text[chars - 1] == 0) --chars;
    // A directory that leaves no room for the suffix, or whose image paths would not fit, is
    // not used, and disks are not recorded: a record without a whole image path would never
    // be saved, and a disk would come back empty.
    if (chars + sizeof(kSuffix) <= kImageDirectoryChars) {
      // The folder is copied without a terminator. AppendAscii then writes the suffix after it and
      // returns the new length in characters.
      memcpy(g_driver.image_directory, text, chars * 2);
      g_driver.image_directory_chars =
          mv::AppendAscii(reinterpret_cast<char16_t*>(g_driver.image_directory), chars, kImageDirectoryChars, kSuffix);
      WCHAR probe[kImagePathChars];
      // The path is probed with the last slot, kRecordSlots - 1. A zero result clears the
      // directory and marks it too long, which makes RecordNewDisk skip recording.
      if (mv::FormatImagePath(reinterpret_cast<const char16_t*>(g_driver.image_directory),
                              g_driver.image_directory_chars, mv::kRecordSlots - 1, reinterpret_cast<char16_t*>(probe),
                              kImagePathChars) == 0) {
        g_driver.image_directory_chars = 0;
        g_driver.image_directory[0] = 0;
        g_driver.image_directory_too_long = true;
      }
    } else {
      g_driver.image_directory_too_long = true;
    }
  }
  Allocator().Free(info);
  ZwClose(key);
}

namespace {

// Whether a slot's image file, or a journal of it, is on disk: only "not found" means no.
bool SlotImageExists(ULONG slot) {
  // An empty directory makes FormatImagePath return 0, and the slot then counts as having no
  // image.
  WCHAR image[kImagePathChars];
  const ULONG chars = mv::FormatImagePath(reinterpret_cast<const char16_t*>(g_driver.image_directory),
                                          g_driver.image_directory_chars, slot, reinterpret_cast<char16_t*>(image),
                                          kImagePathChars);
  if (chars == 0) return false;
  mv::SidePath journal;
  if (!mv::JournalPathOf(reinterpret_cast<const char16_t*>(image), chars, &journal)) return false;
  // The image is tried first and then its journal. Any status other than "not found", including a
  // refused open, counts as present, so that slot is not handed out again.
  const mv::SidePath* paths[] = {nullptr, &journal};
  for (const mv::SidePath* side : paths) {
    const char16_t* name = side == nullptr ? reinterpret_cast<const char16_t*>(image) : side->text;
    const uint32_t name_chars = side == nullptr ? chars : side->chars;
    mv::ImageFile* file = nullptr;
    const NTSTATUS status = ImageFiles().Open(name, name_chars, mv::ImageFileSystem::Mode::kRead, &file);
    if (NT_SUCCESS(status)) file->Close();
    if (!mv::FileNotFound(status)) return true;
  }
  return false;
}

}  // namespace

void RecordNewDisk(DeviceExtension* disk, const RAMDISK_CREATE_DATA& record) {
  // The keys are ensured before the records lock is taken.
  EnsureServiceKeys(nullptr);
  // Two disks created at once would otherwise choose the same free slot, and a removal
  // meanwhile would write back a stale "ImageCounts".
  LockGuard records(&g_driver.locks->records_lock);
  // When the folder is too long, no slot is claimed and `record_slot` is left as the disk already
  // had it.
  if (g_driver.image_directory_too_long) {
    LogLine("SetRamdiskRegValue - the image folder's path is too long: the disk will not be saved");
    return;
  }
  UNICODE_STRING path = ParametersKeyPath();
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenKey(&path, KEY_ALL_ACCESS, &key))) return;
  bool complete[mv::kRecordSlots];
  bool image_exists[mv::kRecordSlots];
  for (ULONG slot = 0; slot < mv::kRecordSlots; ++slot) {
    complete[slot] = SlotComplete(key, slot);
    // The file check is made only for incomplete slots, since a complete slot is taken whatever
    // files exist.
    image_exists[slot] = !complete[slot] && SlotImageExists(slot);
  }
  const ULONG slot = mv::ChooseRecordSlot(complete, image_exists);
  if (slot == mv::kNoRecordSlot) {
    ZwClose(key);
    LogLine("SetRamdiskRegValue - no free record slot: the disk will not be saved");
    return;
  }
  // Fits: ReadImageDirectory keeps only a folder that holds every slot's image path.
  disk->image_path_chars = mv::FormatImagePath(reinterpret_cast<const char16_t*>(g_driver.image_directory),
                                               g_driver.image_directory_chars, slot,
                                               reinterpret_cast<char16_t*>(disk->image_path), kImagePathChars);
  // ImageCounts is raised without touching LoadDevices; LoadDevices is written below with the same
  // count through the handle already open.
  const ULONG count = ReadImageCount() + 1;
  WriteImageCount(count, false);
  disk->record_slot = slot;
  // The claimed bit keeps RecreateRecordedDisks from loading this slot again while the disk is up,
  // even before the table of disks shows it.
  InterlockedOr64(&g_driver.claimed_slots, LONG64{1} << slot);
  DbgPrint("SetRamdiskRegValue: %ws\n", disk->image_path);

  const ULONG max_devices = mv::kMaxDevices;
  const WCHAR disallowed[] = L"Z:";
  SetValue(key, L"LoadDevices", REG_DWORD, &count, sizeof(count));
  SetValue(key, L"MaxDevices", REG_DWORD, &max_devices, sizeof(max_devices));
  SetValue(key, L"DisallowedDriveLetters", REG_SZ, disallowed, sizeof(disallowed));
  WCHAR name[32];
  SlotValueName("FileName", slot, name);
  // The byte count includes the terminator: a 40-character path is stored as 82 bytes.
  SetValue(key, name, REG_SZ, disk->image_path, (disk->image_path_chars + 1) * 2);
  const WCHAR letter[2] = {static_cast<WCHAR>(record.DriveLetter), 0};
  SlotValueName("DriveLetter", slot, name);
  // With no letter, only the terminator is stored, so DriveLetter exists but is empty; LoadSlot
  // then reads a letter of 0.
  SetValue(key, name, REG_SZ, letter, record.DriveLetter != 0 ? sizeof(letter) : sizeof(WCHAR));
  const ULONG flags = mv::RecordFlags(disk->memory.chunks != nullptr);
  SlotValueName("Flags", slot, name);
  SetValue(key, name, REG_DWORD, &flags, sizeof(flags));
  const LONGLONG size = record.DiskSize;
  SlotValueName("Size", slot, name);
  SetValue(key, name, REG_QWORD, &size, sizeof(size));
  ZwClose(key);
}

// The claimed bit is cleared only for a slot in range, while the four values are deleted under
// whatever slot is given.
void DeleteDiskRecord(ULONG slot) {
  LockGuard records(&g_driver.locks->records_lock);
  if (slot < mv::kRecordSlots) InterlockedAnd64(&g_driver.claimed_slots, ~(LONG64{1} << slot));
  ULONG count = ReadImageCount();
  // The count stops at zero instead of wrapping. Both ImageCounts and LoadDevices take the new
  // figure.
  if (count != 0) --count;
  WriteImageCount(count, true);
  UNICODE_STRING path = ParametersKeyPath();
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenKey(&path, KEY_ALL_ACCESS, &key))) return;
  static constexpr const char* kValues[] = {"Flags", "FileName", "Size", "DriveLetter"};
  for (const char* value : kValues) {
    WCHAR name[32];
    SlotValueName(value, slot, name);
    UNICODE_STRING value_name;
    RtlInitUnicodeString(&value_name, name);
    // Values that are already missing fail quietly, so deleting a partial record is harmless.
    if (NT_SUCCESS(ZwDeleteValueKey(key, &value_name))) DbgPrint("Memvault:Delete %s successfully\n", value);
  }
  ZwClose(key);
}

void RecreateRecordedDisks() {
  // The table of disks is read before the records lock is taken: the slots of disks made on
  // request, which alone can differ from their numbers, are claimed under that lock.
  const uint64_t up = LiveSlots();
  LockGuard records(&g_driver.locks->records_lock);
  // A count of zero skips the walk, even if complete slots exist.
  const ULONG count = ReadImageCount();
  if (count == 0) return;
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenKey(&g_driver.parameters_path, kKeyRead, &key))) return;
  // Slots claimed by disks made on request are read under the records lock, together with the
  // table snapshot taken above.
  const uint64_t live = up | static_cast<uint64_t>(g_driver.claimed_slots);
  ULONG loaded = 0;
  for (ULONG slot = 0; slot < mv::kRecordSlots; ++slot) {
    if (!SlotComplete(key, slot)) continue;
    // A slot whose disk is up (or coming up) is loaded already: a second worker would only
    // take the disk's memory again before its device name collides.
    if ((live & (uint64_t{1} << slot)) == 0) LoadSlot(key, slot);
    // Every complete slot counts toward the recorded total, including ones skipped because their
    // disk is up, and RecreationWalkDone compares that total with the recorded count.
    ++loaded;
    if (mv::RecreationWalkDone(loaded, count)) break;
  }
  ZwClose(key);
}

}  // namespace mvk
