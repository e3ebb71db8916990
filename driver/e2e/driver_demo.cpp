// Demo of memvault.sys at work: creates a dynamic RAM disk, prints what the driver
// reports about it and copies its volume into a file for the ntfs-3g tools to show.
//   driver_demo.exe SIZE_MIB LETTER OUTPUT_FILE
#include "driver_client.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: driver_demo SIZE_MIB LETTER OUTPUT_FILE\n");
    return 1;
  }
  // SIZE_MIB is shifted by 20 to get bytes, so "64" gives 67,108,864. The size is always a whole
  // number of MiB, which lets the 1 MiB read loop below end exactly at the disk's end.
  const uint64_t size = static_cast<uint64_t>(_wtoi(argv[1])) << 20;
  NTSTATUS status;
  // The control device takes the driver-wide requests; status tells why an open failed.
  e2e::Device control = e2e::Device::Open(L"\\Device\\MemvaultCtl", &status);
  if (!control.is_open()) {
    fprintf(stderr, "driver_demo: control device not reachable (%#lx)\n", static_cast<unsigned long>(status));
    return 2;
  }
  uint32_t version = 0;
  // The reply is not checked, so version stays 0 if the driver writes nothing.
  control.Control(IOCTL_RAMDISK_QUERY_VERSION, nullptr, 0, &version, sizeof(version));
  printf("driver version %#x\n", version);

  // The same buffer goes in as input and out as output, so the driver writes the completed record,
  // with its device number and geometry, back into it. Only the first character of LETTER is used.
  std::vector<uint8_t> record = e2e::CreateRecord(static_cast<int64_t>(size), RAMDISK_OPTION_DYNAMIC, argv[2][0]);
  const e2e::Reply created =
      control.Control(IOCTL_RAMDISK_CREATE_DEVICE, record.data(), record.size(), record.data(), record.size());
  if (!NT_SUCCESS(created.status)) {
    fprintf(stderr, "driver_demo: create failed (%#lx)\n", static_cast<unsigned long>(created.status));
    return 3;
  }
  const RAMDISK_CREATE_DATA disk = e2e::RecordHeader(record);
  // The create reply lacks the memory figure, so the disk is queried again for Flags and
  // AllocatedSize.
  const RAMDISK_CREATE_DATA query = e2e::QueryDisk(disk.DeviceNumber);
  printf("disk %u: \\Device\\Memvault%u, letter %lc:, %llu MiB, %u bytes/sector, %u sectors/track, %u heads\n",
         disk.DeviceNumber, disk.DeviceNumber, static_cast<wint_t>(disk.DriveLetter),
         static_cast<unsigned long long>(disk.DiskSize >> 20), disk.BytesPerSector, disk.SectorsPerTrack,
         disk.TracksPerCylinder);
  printf("flags %#x, memory taken %llu MiB (16 MiB chunks on first use)\n", query.Flags,
         static_cast<unsigned long long>(query.AllocatedSize >> 20));

  e2e::Device device = e2e::Device::Open(e2e::DiskPath(disk.DeviceNumber), &status);
  std::vector<uint8_t> volume(size);
  // If the disk cannot be opened the loop does nothing, and the file written below holds only
  // zeros.
  for (uint64_t offset = 0; device.is_open() && offset < size; offset += 1 << 20) {
    device.Read(offset, volume.data() + offset, 1 << 20);
  }
  device.Close();
  if (!e2e::WriteWholeFile(argv[3], volume)) {
    fprintf(stderr, "driver_demo: cannot write the volume copy\n");
    return 3;
  }
  printf("volume copied to %ls\n", argv[3]);
  return 0;
}
