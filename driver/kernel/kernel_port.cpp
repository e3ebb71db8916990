#include "kernel_port.h"

#include <string.h>

extern "C" int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
extern "C" PKTHREAD(NTAPI* __imp_KeGetCurrentThread)(void);
extern "C" POBJECT_TYPE* __imp_PsThreadType;
extern "C" POBJECT_TYPE* __imp_IoFileObjectType;

namespace mvk {
namespace {

constexpr ULONG kTag = 0x74764D76;  // "vMvt" in pool dumps
constexpr size_t kLogLineMax = 255;

constinit KernelAllocator g_allocator;
constinit KernelLogFile g_log_file;
constinit KernelTrace g_trace;
constinit KernelClock g_clock;
constinit KernelRandom g_random;
constinit KernelImageFileSystem g_image_files;
constinit mv::CorePorts g_ports{&g_allocator, &g_log_file, &g_trace, &g_clock, &g_random};

// Memory that holds data is never executable where Windows can say so. The no-execute
// pool types and mapping flag came with Windows 8; Windows 7 refuses those pool types and
// does not know the flag, so until ChooseNoExecuteMemory has seen Windows 8 or later the
// old executable forms are used.
constexpr ULONG kMdlMappingNoExecute = 0x40000000;
POOL_TYPE g_nonpaged_pool = NonPagedPool;
POOL_TYPE g_nonpaged_aligned_pool = NonPagedPoolCacheAligned;
ULONG g_mdl_mapping_flags = 0;

void Append(HANDLE file, const void* bytes, ULONG length) {
  IO_STATUS_BLOCK io;
  ZwWriteFile(file, nullptr, nullptr, nullptr, &io, const_cast<void*>(bytes), length, nullptr, nullptr);
}

void AppendToLogFile(const void* bytes, ULONG length) {
  UNICODE_STRING name = KernelString(L"\\??\\C:\\debug.log");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE file = nullptr;
  IO_STATUS_BLOCK io;
  // Read sharing too: on Windows a program showing the log (a reader without it) would
  // otherwise make every append fail with a sharing violation.
  // The kernel writes here with its own rights: a link or junction planted at this path
  // would send those writes to any file, so the path is opened as it is and refused when
  // it is a reparse point (or not a plain file).
  NTSTATUS status = ZwCreateFile(&file, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io,
                                 nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
                                 FILE_SYNCHRONOUS_IO_NONALERT | FILE_WRITE_THROUGH | FILE_NON_DIRECTORY_FILE |
                                     FILE_OPEN_REPARSE_POINT,
                                 nullptr, 0);
  if (!NT_SUCCESS(status)) return;
  FILE_BASIC_INFORMATION basic{};
  status = ZwQueryInformationFile(file, &io, &basic, sizeof(basic), FileBasicInformation);
  if (NT_SUCCESS(status) && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) Append(file, bytes, length);
  ZwClose(file);
}

bool NativePath(const char16_t* path, uint32_t path_chars, UNICODE_STRING* name) {
  if (path_chars == 0 || path_chars > 0x7FFF) return false;
  name->Buffer = reinterpret_cast<PWCH>(const_cast<char16_t*>(path));
  name->Length = static_cast<USHORT>(path_chars * 2);
  name->MaximumLength = name->Length;
  return true;
}

}  // namespace

mv::CorePorts& Ports() { return g_ports; }
KernelAllocator& Allocator() { return g_allocator; }
KernelImageFileSystem& ImageFiles() { return g_image_files; }

void ChooseNoExecuteMemory() {
  RTL_OSVERSIONINFOW version;
  RtlZeroMemory(&version, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  if (!NT_SUCCESS(RtlGetVersion(&version))) return;
  if (version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2)) {
    g_nonpaged_pool = NonPagedPoolNx;
    g_nonpaged_aligned_pool = NonPagedPoolNxCacheAligned;
    g_mdl_mapping_flags = kMdlMappingNoExecute;
  }
}

PVOID MapRequestBuffer(PMDL mdl) {
  // The flag rides in the priority argument, as Windows' own headers pass it.
  return MmGetSystemAddressForMdlSafe(mdl, static_cast<MM_PAGE_PRIORITY>(NormalPagePriority | g_mdl_mapping_flags));
}

void* KernelAllocator::Allocate(mv::Pool pool, uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  POOL_TYPE type = g_nonpaged_pool;
  if (pool == mv::Pool::kPaged) type = PagedPool;
  if (pool == mv::Pool::kNonPagedCacheAligned) type = g_nonpaged_aligned_pool;
  return ExAllocatePoolWithTag(type, static_cast<SIZE_T>(bytes), kTag);
}

void KernelAllocator::Free(void* memory) {
  if (memory != nullptr) ExFreePoolWithTag(memory, kTag);
}

void KernelLogFile::VPrint(const char* format, va_list args) {
  char line[kLogLineMax + 1];
  const int written = _vsnprintf(line, kLogLineMax, format, args);
  line[kLogLineMax] = 0;
  const size_t length = written < 0 ? strlen(line) : (static_cast<size_t>(written) > kLogLineMax ? kLogLineMax : written);
  AppendToLogFile("DBG - ", 6);
  AppendToLogFile(line, static_cast<ULONG>(length));
  AppendToLogFile("\r\n", 2);
}

void KernelTrace::VPrint(const char* format, va_list args) {
  char line[kLogLineMax + 2];
  _vsnprintf(line, kLogLineMax, format, args);
  line[kLogLineMax] = 0;
  DbgPrint("%s\n", line);
}

int64_t KernelClock::SystemTime() {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  return now.QuadPart;
}

mv::TimeOfDay KernelClock::LocalTimeOfDay() {
  LARGE_INTEGER now;
  LARGE_INTEGER local;
  TIME_FIELDS fields;
  KeQuerySystemTime(&now);
  ExSystemTimeToLocalTime(&now, &local);
  RtlTimeToTimeFields(&local, &fields);
  return {static_cast<uint16_t>(fields.Hour), static_cast<uint16_t>(fields.Minute),
          static_cast<uint16_t>(fields.Second), static_cast<uint16_t>(fields.Milliseconds)};
}

uint32_t KernelRandom::Next() {
  if (seed_ == 0) {
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    seed_ = static_cast<ULONG>(now.QuadPart ^ (now.QuadPart >> 32)) | 1;
  }
  return RtlRandomEx(&seed_);
}

mv::NtStatus KernelImageFile::Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) {
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  NTSTATUS status = ZwReadFile(handle_, nullptr, nullptr, nullptr, &io, buffer, length, &position, nullptr);
  *bytes_read = NT_SUCCESS(status) ? static_cast<uint32_t>(io.Information) : 0;
  return status;
}

mv::NtStatus KernelImageFile::Write(uint64_t offset, const void* buffer, uint32_t length) {
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return ZwWriteFile(handle_, nullptr, nullptr, nullptr, &io, const_cast<void*>(buffer), length, &position,
                     nullptr);
}

mv::NtStatus KernelImageFile::Flush() {
  IO_STATUS_BLOCK io{};
  return ZwFlushBuffersFile(handle_, &io);
}

void KernelImageFile::Close() {
  ZwClose(handle_);
  handle_ = nullptr;
  if (pooled_) {
    this->~KernelImageFile();
    g_allocator.Free(this);
  }
}

NTSTATUS CheckOpenedFile(HANDLE handle) {
  IO_STATUS_BLOCK io;
  FILE_BASIC_INFORMATION basic{};
  NTSTATUS status = ZwQueryInformationFile(handle, &io, &basic, sizeof(basic), FileBasicInformation);
  if (!NT_SUCCESS(status)) return status;
  FILE_STANDARD_INFORMATION standard{};
  status = ZwQueryInformationFile(handle, &io, &standard, sizeof(standard), FileStandardInformation);
  if (!NT_SUCCESS(status)) return status;
  return mv::CheckOpenedImageFile(standard.NumberOfLinks, (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
}

namespace {

// Opens the name itself, never what a link there points to, and keeps the handle only when
// the file passes CheckOpenedFile. A file this creates gets the system-and-administrators
// descriptor, whatever its folder passes on.
NTSTATUS OpenCheckedFile(UNICODE_STRING* name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                         HANDLE* handle, bool* created) {
  *handle = nullptr;
  if (created != nullptr) *created = false;
  AdminsOnlyDescriptor descriptor;
  NTSTATUS status = BuildAdminsOnlyDescriptor(&descriptor, true);
  if (!NT_SUCCESS(status)) return status;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr,
                             &descriptor.descriptor);
  IO_STATUS_BLOCK io{};
  HANDLE opened = nullptr;
  status = ZwCreateFile(&opened, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr,
                        FILE_ATTRIBUTE_NORMAL, share, disposition,
                        options | FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (!NT_SUCCESS(status)) return status;
  status = CheckOpenedFile(opened);
  if (!NT_SUCCESS(status)) {
    ZwClose(opened);
    return status;
  }
  if (created != nullptr) *created = io.Information == FILE_CREATED;
  *handle = opened;
  return STATUS_SUCCESS;
}

NTSTATUS DeleteThroughHandle(HANDLE handle) {
  IO_STATUS_BLOCK io;
  FILE_DISPOSITION_INFORMATION disposition{};
  disposition.DeleteFile = TRUE;
  return ZwSetInformationFile(handle, &io, &disposition, sizeof(disposition), FileDispositionInformation);
}

// Takes away whatever name is at `name` (a file, or a link itself, never what it points
// to), so that a new file can be created there.
NTSTATUS RemoveName(UNICODE_STRING* name) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE handle = nullptr;
  NTSTATUS status = ZwCreateFile(&handle, DELETE | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                 FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT,
                                 nullptr, 0);
  if (mv::FileNotFound(status)) return STATUS_SUCCESS;
  if (!NT_SUCCESS(status)) return status;
  status = DeleteThroughHandle(handle);
  ZwClose(handle);
  return status;
}

}  // namespace

mv::NtStatus KernelImageFileSystem::Open(const char16_t* path, uint32_t path_chars, Mode mode,
                                         mv::ImageFile** file) {
  *file = nullptr;
  UNICODE_STRING name;
  if (!NativePath(path, path_chars, &name)) return STATUS_OBJECT_NAME_INVALID;
  ULONG share = 0;
  ULONG disposition = FILE_OPEN;
  ACCESS_MASK access = GENERIC_ALL;
  // No write-through: a save flushes where order matters (the journal before its commit
  // record, the commit record, the image before its journal goes, a new image before its
  // rename), and a 16 MiB write-through write would hold up a writer waiting for its block.
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT;
  if (mv::OpensUncached(mode)) options |= FILE_NO_INTERMEDIATE_BUFFERING;
  if (mode == Mode::kProbe) {
    share = FILE_SHARE_READ;
    options |= FILE_WRITE_THROUGH;
  }
  if (mode == Mode::kUpdate) options |= FILE_RANDOM_ACCESS;
  if (mode == Mode::kRead) {
    access = GENERIC_READ;
    share = FILE_SHARE_READ;
    options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_SEQUENTIAL_ONLY;
  }
  if (mode == Mode::kOpenForWrite) {
    disposition = FILE_OPEN_IF;
    options |= FILE_RANDOM_ACCESS;
  }
  if (mode == Mode::kCreate) {
    // Overwriting would write through a hard link into another file; a new file never does.
    disposition = FILE_CREATE;
    options |= FILE_RANDOM_ACCESS;
    const NTSTATUS removed = RemoveName(&name);
    if (!NT_SUCCESS(removed)) return removed;
  }
  void* place = g_allocator.Allocate(mv::Pool::kNonPaged, sizeof(KernelImageFile));
  if (place == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  HANDLE handle = nullptr;
  bool created = false;
  const NTSTATUS status = OpenCheckedFile(&name, access, share, disposition, options, &handle, &created);
  if (!NT_SUCCESS(status)) {
    g_allocator.Free(place);
    return status;
  }
  // An image made before its files were protected gets the protection when it is next
  // written; it is kept from the folder only from then on.
  if (!created && (mode == Mode::kUpdate || mode == Mode::kOpenForWrite)) {
    AdminsOnlyDescriptor descriptor;
    NTSTATUS protected_status = BuildAdminsOnlyDescriptor(&descriptor, true);
    if (NT_SUCCESS(protected_status)) {
      protected_status = ZwSetSecurityObject(handle, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                             &descriptor.descriptor);
    }
    if (!NT_SUCCESS(protected_status)) {
      DbgPrint("Memvault: cannot protect image file '%.*ws' (%#x).\n", static_cast<int>(path_chars),
               reinterpret_cast<const wchar_t*>(path), protected_status);
    }
  }
  *file = new (place) KernelImageFile(handle, true);
  return STATUS_SUCCESS;
}

mv::NtStatus KernelImageFileSystem::Delete(const char16_t* path, uint32_t path_chars) {
  UNICODE_STRING name;
  if (!NativePath(path, path_chars, &name)) return STATUS_OBJECT_NAME_INVALID;
  HANDLE handle = nullptr;
  NTSTATUS status = OpenCheckedFile(&name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                    FILE_SYNCHRONOUS_IO_NONALERT, &handle, nullptr);
  if (!NT_SUCCESS(status)) return status;
  status = DeleteThroughHandle(handle);
  ZwClose(handle);
  return status;
}

// The rename is made through a checked handle of `from` opened for deletion, with the
// target's full native name, and the handle is flushed afterwards so that the change is on
// the volume.
mv::NtStatus KernelImageFileSystem::Rename(const char16_t* from, uint32_t from_chars, const char16_t* to,
                                           uint32_t to_chars) {
  UNICODE_STRING name;
  if (!NativePath(from, from_chars, &name) || to_chars == 0 || to_chars > 0x7FFF) return STATUS_OBJECT_NAME_INVALID;
  HANDLE handle = nullptr;
  IO_STATUS_BLOCK io;
  NTSTATUS status =
      OpenCheckedFile(&name, DELETE | FILE_WRITE_DATA, 0, FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, &handle, nullptr);
  if (!NT_SUCCESS(status)) return status;
  const ULONG info_bytes = static_cast<ULONG>(FIELD_OFFSET(FILE_RENAME_INFORMATION, FileName) + to_chars * 2);
  auto* info = static_cast<FILE_RENAME_INFORMATION*>(g_allocator.Allocate(mv::Pool::kPaged, info_bytes));
  if (info == nullptr) {
    ZwClose(handle);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  RtlZeroMemory(info, info_bytes);
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = to_chars * 2;
  memcpy(info->FileName, to, to_chars * 2);
  // NTFS refuses to replace a file that any handle holds open (an indexer, a virus scanner
  // glancing at the image): try again a few times before the save fails, image untouched.
  for (int attempt = 0;; ++attempt) {
    status = ZwSetInformationFile(handle, &io, info, info_bytes, FileRenameInformation);
    if ((status != STATUS_ACCESS_DENIED && status != STATUS_SHARING_VIOLATION) || attempt == 4) break;
    LARGE_INTEGER delay;
    delay.QuadPart = -250 * 10000LL;
    KeDelayExecutionThread(KernelMode, FALSE, &delay);
  }
  g_allocator.Free(info);
  if (NT_SUCCESS(status)) status = ZwFlushBuffersFile(handle, &io);
  ZwClose(handle);
  return status;
}

PKTHREAD CurrentThread() { return __imp_KeGetCurrentThread(); }
POBJECT_TYPE ThreadObjectType() { return *__imp_PsThreadType; }
POBJECT_TYPE FileObjectType() { return *__imp_IoFileObjectType; }

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_log_file.VPrint(format, args);
  va_end(args);
}

}  // namespace mvk

// Pure virtual calls cannot happen in a complete object; stop the machine if one does.
extern "C" void __cxa_pure_virtual() { KeBugCheckEx(0xDEADDEAD, 0, 0, 0, 0); }
