// The core's ports served by the kernel: pool memory, the log file and the debugger
// trace, system time, RtlRandomEx and image files through Zw calls.
#pragma once

#include "ddk.h"
#include "port/core_ports.h"
#include "port/image_file.h"

// Placement new without the C++ library: objects with a vtable built in pool memory.
inline void* operator new(size_t, void* place) noexcept { return place; }

namespace mvk {

// A counted string over a literal; the kernel never writes through it.
template <size_t N>
inline UNICODE_STRING KernelString(const wchar_t (&text)[N]) {
  UNICODE_STRING string;
  string.Buffer = const_cast<PWCH>(text);
  string.Length = static_cast<USHORT>((N - 1) * sizeof(wchar_t));
  string.MaximumLength = static_cast<USHORT>(N * sizeof(wchar_t));
  return string;
}

class KernelAllocator final : public mv::Allocator {
 public:
  void* Allocate(mv::Pool pool, uint64_t bytes) override;
  void Free(void* memory) override;
};

// Appends "DBG - ", the message and CR LF to \??\C:\debug.log.
class KernelLogFile final : public mv::LogSink {
 public:
  void VPrint(const char* format, va_list args) override;
};

class KernelTrace final : public mv::LogSink {
 public:
  void VPrint(const char* format, va_list args) override;
};

class KernelClock final : public mv::Clock {
 public:
  int64_t SystemTime() override;
  mv::TimeOfDay LocalTimeOfDay() override;
};

class KernelRandom final : public mv::RandomSource {
 public:
  uint32_t Next() override;

 private:
  ULONG seed_ = 0;
};

class KernelImageFile final : public mv::ImageFile {
 public:
  // Takes ownership of `handle`. `pooled` objects free themselves on Close.
  KernelImageFile(HANDLE handle, bool pooled) : handle_(handle), pooled_(pooled) {}
  mv::NtStatus Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* bytes_read) override;
  mv::NtStatus Write(uint64_t offset, const void* buffer, uint32_t length) override;
  mv::NtStatus Flush() override;
  void Close() override;

 private:
  HANDLE handle_;
  bool pooled_;
};

class KernelImageFileSystem final : public mv::ImageFileSystem {
 public:
  mv::NtStatus Open(const char16_t* path, uint32_t path_chars, Mode mode, mv::ImageFile** file) override;
  mv::NtStatus Delete(const char16_t* path, uint32_t path_chars) override;
  mv::NtStatus Rename(const char16_t* from, uint32_t from_chars, const char16_t* to, uint32_t to_chars) override;
};

// A descriptor whose DACL admits the system and administrators only (security.cpp). It
// points into itself: build it where it is used, never copy it.
struct AdminsOnlyDescriptor {
  SECURITY_DESCRIPTOR descriptor;
  alignas(8) UCHAR acl[64];
};
// With `protect`, a file made with it takes nothing from its folder's inheritable entries.
NTSTATUS BuildAdminsOnlyDescriptor(AdminsOnlyDescriptor* out, bool protect);

// Whether the file behind a handle opened with FILE_OPEN_REPARSE_POINT (the name itself)
// may be used as an image: mv::CheckOpenedImageFile on its attributes and link count. The
// handle needs FILE_READ_ATTRIBUTES.
NTSTATUS CheckOpenedFile(HANDLE handle);

// The driver's ports; constant-initialised, so no constructor runs.
mv::CorePorts& Ports();
KernelAllocator& Allocator();
KernelImageFileSystem& ImageFiles();

// Picks no-execute non-paged pool and request mappings on Windows 8 and later; called
// first thing at driver entry, before any allocation.
void ChooseNoExecuteMemory();

// A request's buffer in system space, mapped no-execute where Windows has that; nullptr
// when it cannot be mapped.
PVOID MapRequestBuffer(PMDL mdl);

// The running thread through the kernel's export rather than the header's inline read
// of the processor block, which only a real kernel sets up.
PKTHREAD CurrentThread();

// The kernel's object types, read through the import table. The headers declare them
// without the import attribute, which leaves the linker a runtime fix-up that no driver
// runs: the name would resolve to our own import slot, not to the type.
POBJECT_TYPE ThreadObjectType();
POBJECT_TYPE FileObjectType();

// Prints to the log file / the trace with the core's sinks.
void LogLine(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

}  // namespace mvk
