// FindSystemHWID against the devices Wine lists in a bare prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hovane_library.h"

#include <setupapi.h>

namespace {

// Wine's bus driver, present in every prefix once it has booted.
constexpr const char* kPresentDevice = "ROOT\\WINE\\WINEBUS";

// Instance IDs of every present device of every class, read through SetupAPI. The list is empty
// when the device list cannot be opened. An ID longer than the 512-byte buffer makes the call fail
// and is skipped.
std::vector<std::string> PresentDeviceIds() {
  std::vector<std::string> ids;
  const HDEVINFO devices = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return ids;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof(device);
  char id[512];
  // SetupDiEnumDeviceInfo returns false past the last index, which ends the loop.
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    if (SetupDiGetDeviceInstanceIdA(devices, &device, id, sizeof(id), nullptr)) ids.push_back(id);
  }
  SetupDiDestroyDeviceInfoList(devices);
  return ids;
}

TEST(FindSystemHWID, FindsPresentDevicesByUpperCaseText) {
  ASSERT_HOVANE_LOADED();
  const std::vector<std::string> ids = PresentDeviceIds();
  bool listed = false;
  // The device's presence is proven first, so a 0 from FindSystemHWID below means a miss, not an
  // absent device.
  for (const std::string& id : ids) listed = listed || id == kPresentDevice;
  ASSERT_TRUE(listed) << "Wine lists no " << kPresentDevice << " in this prefix";

  struct Case {
    const char* text;
    int found;
  };
  // A piece from the middle of the ID is found but the whole ID in lower case is not. The expected
  // answers therefore require a case-sensitive match on part of the text.
  const Case cases[] = {
      {kPresentDevice, 1},
      {"WINE\\WINEB", 1},
      {"root\\wine\\winebus", 0},
      {"ROOT\\MEMVAULT\\ABSENT_DEVICE", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hovane().FindSystemHWID(c.text), c.found) << (c.text == nullptr ? "null" : c.text);
  }
}

}  // namespace
