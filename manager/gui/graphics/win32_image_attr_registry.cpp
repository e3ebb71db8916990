/*
 * Reads one DWORD value of a key under HKEY_LOCAL_MACHINE for the image attributes, and
 * SystemImageAttrRegistry hands out one process-wide reader held in a function-local static. The
 * key is opened for query only and is closed before the result is judged, so no return path leaves
 * the handle open.
 */
#include <windows.h>

#include "gui/graphics/image_attr.h"

namespace gs {
namespace {

class Win32ImageAttrRegistry : public ImageAttrRegistry {
 public:
  bool ReadDword(const wchar_t* key, const wchar_t* value_name, uint32_t& value) override {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    const LONG status = RegQueryValueExW(handle, value_name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(handle);
    // A value of another type or size is refused, and value is then left unchanged.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data)) return false;
    value = data;
    return true;
  }
};

}  // namespace

ImageAttrRegistry& SystemImageAttrRegistry() {
  static Win32ImageAttrRegistry registry;
  return registry;
}

}  // namespace gs
