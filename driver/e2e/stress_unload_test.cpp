// Unload.*: sc stop while disks are created and formatted, then the next start.
// AfterStop.*: after the last sc stop, nothing left.
#include "stress_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// ---- Unload while busy ----

class ServiceControl {
 public:
  // Both handles are opened with full access so the service can be queried, stopped and started;
  // ok() is false if either open failed.
  ServiceControl() {
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager_ != nullptr) service_ = OpenServiceW(manager_, L"Memvault", SERVICE_ALL_ACCESS);
  }
  ~ServiceControl() {
    if (service_ != nullptr) CloseServiceHandle(service_);
    if (manager_ != nullptr) CloseServiceHandle(manager_);
  }
  bool ok() const { return service_ != nullptr; }
  DWORD State() {
    SERVICE_STATUS status{};
    Watch watch("service status", kControlNumber);
    // 0 on failure, which matches no service state.
    return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
  }
  void Stop() {
    SERVICE_STATUS status{};
    Watch watch("sc stop", kControlNumber);
    // The result is ignored: callers poll WaitFor for the outcome.
    ControlService(service_, SERVICE_CONTROL_STOP, &status);
  }
  void Start() {
    Watch watch("sc start", kControlNumber);
    StartServiceW(service_, 0, nullptr);
  }
  // Polls for `state` up to `seconds`; the time it took in *elapsed_ms.
  bool WaitFor(DWORD state, int seconds, uint64_t* elapsed_ms) {
    const uint64_t start = GetTickCount64();
    // Polls every 100 ms; *elapsed_ms is set on a timeout too, for the report.
    while (GetTickCount64() - start < static_cast<uint64_t>(seconds) * 1000) {
      if (State() == state) {
        *elapsed_ms = GetTickCount64() - start;
        return true;
      }
      Sleep(100);
    }
    *elapsed_ms = GetTickCount64() - start;
    return false;
  }

 private:
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

// The processes that host drivers; one of them hosts memvault.sys.
std::vector<HANDLE> DriverHosts() {
  std::vector<HANDLE> hosts;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return hosts;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Only driver host processes are kept; the rights asked for are enough to read an exit code
    // later, and the caller closes each handle.
    if (_wcsicmp(entry.szExeFile, L"winedevice.exe") != 0) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process != nullptr) hosts.push_back(process);
  }
  CloseHandle(snapshot);
  return hosts;
}

// Shared by the test and its two loops: `stop` ends the loops, the counters feed the report, and
// the *_end fields hold the status that ended each loop.
struct BusyCounts {
  std::atomic<bool> stop{false};
  std::atomic<int> created{0};
  std::atomic<int> removed{0};
  std::atomic<int> formats{0};
  std::atomic<NTSTATUS> create_end{0};
  std::atomic<NTSTATUS> format_end{0};
};

// Opens the control device for each create, so that nothing of this thread keeps the
// driver from unloading; stops at the first refused create, as a caller would.
void CreateLoop(BusyCounts& counts) {
  t_role = "create-loop";
  // `stop` is set only after the wait for STOPPED, so the loop keeps sending creates into the
  // unload and usually ends on a refused open or create.
  for (int i = 0; !counts.stop.load(); ++i) {
    NTSTATUS status;
    Dev control = Dev::Control(&status);
    if (!control.is_open()) {
      counts.create_end.store(status);
      return;
    }
    uint32_t number;
    // Sizes cycle from 8 to 15 MiB; even i makes dynamic disks, odd i disks with flags 0.
    status = CreateDisk(control, (8 + i % 8) * kMiB, i % 2 == 0 ? RAMDISK_OPTION_DYNAMIC : 0, 0, &number);
    if (status != kSuccess) {
      counts.create_end.store(status);
      return;
    }
    counts.created.fetch_add(1);
    // Every other disk is removed at once, so that removals are under way too; the rest
    // are left for the unload.
    if (i % 2 == 0 && RemoveDisk(control, number) == kSuccess) counts.removed.fetch_add(1);
  }
}

// Makes one 4096 MiB dynamic disk and formats it until told to stop or a format fails; the control
// handle closes when its scope ends. If the create or the disk open fails, no format is sent.
void FormatLoop(BusyCounts& counts) {
  t_role = "format-loop";
  uint32_t number;
  {
    NTSTATUS status;
    Dev control = Dev::Control(&status);
    if (!control.is_open() || CreateDisk(control, 4096 * kMiB, RAMDISK_OPTION_DYNAMIC, 0, &number) != kSuccess) return;
  }
  NTSTATUS status;
  Dev disk = Dev::Disk(number, &status);
  std::vector<uint8_t> format(20, 0);
  while (disk.is_open() && !counts.stop.load()) {
    const Reply reply = disk.Control("format", IOCTL_DISK_FORMAT_TRACKS, format.data(), 20, nullptr, 0);
    if (reply.status != kSuccess) {
      counts.format_end.store(reply.status);
      break;
    }
    counts.formats.fetch_add(1);
  }
}

TEST(Unload, StopWhileCreatingAndFormattingThenStartAgain) {
  ServiceControl service;
  ASSERT_TRUE(service.ok()) << GetLastError();
  ASSERT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
  std::vector<HANDLE> hosts = DriverHosts();
  ASSERT_FALSE(hosts.empty()) << "no winedevice.exe";

  BusyCounts counts;
  std::thread creator(CreateLoop, std::ref(counts));
  std::thread formatter(FormatLoop, std::ref(counts));
  // Up to 100 × 50 ms, 5 s, for at least 4 creates and one format, so the stop arrives while both
  // loops are busy.
  for (int i = 0; i < 100 && (counts.created.load() < 4 || counts.formats.load() < 1); ++i) Sleep(50);
  const int created_before_stop = counts.created.load();
  const int formats_before_stop = counts.formats.load();
  printf("unload: stopping the service after %d creates and %d formats\n", created_before_stop, formats_before_stop);
  fflush(stdout);
  service.Stop();
  uint64_t stop_ms = 0;
  const bool stopped = service.WaitFor(SERVICE_STOPPED, 60, &stop_ms);
  const int created_until_stopped = counts.created.load();
  // Only now are the loops told to end, so their requests overlap the whole unload.
  counts.stop.store(true);
  creator.join();
  formatter.join();
  // A late stop is timed for the report only; the test still fails below.
  if (!stopped) {
    uint64_t late_ms = 0;
    const bool late = service.WaitFor(SERVICE_STOPPED, 30, &late_ms);
    printf("unload: the service %s %llu ms after the loops were told to end\n", late ? "stopped" : "still not stopped",
           static_cast<unsigned long long>(late_ms));
  }
  printf("unload: %d disks created (%d removed at once, %d after the stop request until STOPPED), %d formats of a "
         "4 GiB dynamic disk; sc stop took %llu ms; the loops ended with %#lx and %#lx\n",
         counts.created.load(), counts.removed.load(), created_until_stopped - created_before_stop,
         counts.formats.load(),
         static_cast<unsigned long long>(stop_ms), static_cast<unsigned long>(counts.create_end.load()),
         static_cast<unsigned long>(counts.format_end.load()));
  PrintLongestCall();
  EXPECT_TRUE(stopped) << "the service did not stop within 60 s";
  EXPECT_GE(created_before_stop, 1) << "the create loop ran before the stop";
  EXPECT_GE(formats_before_stop, 1) << "the format loop ran before the stop";
  for (HANDLE host : hosts) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(host, &code);
    // A host may still be running or have ended with 0; any other exit code fails.
    EXPECT_TRUE(code == STILL_ACTIVE || code == 0) << "a driver host ended with " << Hex(code);
    CloseHandle(host);
  }
  if (!stopped) return;

  service.Start();
  uint64_t start_ms = 0;
  ASSERT_TRUE(service.WaitFor(SERVICE_RUNNING, 30, &start_ms)) << "the next start";
  NTSTATUS status = 0;
  Dev control;
  // The control device may appear some time after RUNNING: up to 100 tries, 100 ms apart.
  for (int i = 0; i < 100 && !control.is_open(); ++i) {
    control = Dev::Control(&status);
    if (!control.is_open()) Sleep(100);
  }
  ASSERT_TRUE(control.is_open()) << std::hex << status;
  // No disk or record survives a stop and start: the bitmap, the slots and ImageCounts must all be
  // 0.
  EXPECT_EQ(Bitmap(control), 0u) << "a disk came back";
  const Records records = ReadRecords();
  EXPECT_EQ(Hex(records.slots), Hex(0)) << "records left";
  EXPECT_EQ(records.image_counts, 0u);
  uint32_t number;
  // One create and removal prove the restarted driver works.
  EXPECT_EQ(CreateDisk(control, 16 * kMiB, RAMDISK_OPTION_DYNAMIC, 0, &number), kSuccess);
  EXPECT_EQ(RemoveDisk(control, number), kSuccess);
  EXPECT_TRUE(WaitGone(control, number, 30));
}

// ---- after the last sc stop ----

TEST(AfterStop, NothingLeft) {
  // After the final stop no device may open, neither the control device nor any of the 64 disk
  // numbers, and the registry must hold no record.
  NTSTATUS status;
  Dev control = Dev::Control(&status);
  EXPECT_FALSE(control.is_open()) << "the control device outlived the driver";
  for (uint32_t number = 0; number < 64; ++number) {
    Dev disk = Dev::Disk(number, &status);
    EXPECT_FALSE(disk.is_open()) << number;
  }
  const Records records = ReadRecords();
  EXPECT_EQ(Hex(records.slots), Hex(0)) << "records left";
  EXPECT_EQ(records.image_counts, 0u);
}

}  // namespace
}  // namespace e2e
