// The system's private-profile (INI) functions, narrow form, behind a seam so that the
// buffer handling of IniAccessor and the language choice of Lexivar can be tested
// without Windows.
#pragma once

#include <stdint.h>

namespace gs {

class ProfileApi {
 public:
  virtual ~ProfileApi() = default;

  // Behaves as GetPrivateProfileStringA: copies the value (or the fallback when the file,
  // section or key is missing) into `buffer`, cut to size - 1 characters and terminated,
  // and returns the number of characters copied. A null section or key lists names
  // instead, each ended by a NUL, and a cut list reports size - 2.
  virtual uint32_t ReadString(const char* section, const char* key, const char* fallback, char* buffer,
                              uint32_t size, const char* file) = 0;

  // Drops the system's cached copy of `file` (the write call with no section, key or value).
  virtual void FlushFile(const char* file) = 0;
};

// The Windows implementation; only in Windows builds.
ProfileApi& SystemProfileApi();

}  // namespace gs
