// The language string lookup: every text of the user interface is read by key from the
// language files under "LangFiles" beside the executable, in the system's default language
// with English as the fallback. Nothing is cached: each lookup reads the files again.
#pragma once

#include <stdint.h>

#include <string>

#include "shell/profile_api.h"

namespace gs {

// What the lookup needs from the system.
class LanguageEnvironment {
 public:
  virtual ~LanguageEnvironment() = default;
  virtual uint16_t SystemDefaultLangId() = 0;
  // The executable's folder, ending with a backslash (empty when the path has none).
  virtual std::string ExecutableFolder() = 0;
  virtual ProfileApi& Profile() = 0;
};

class Lexivar {
 public:
  // The process-wide object on the system's environment (Windows builds only).
  static Lexivar& Instance();

  explicit Lexivar(LanguageEnvironment& environment) : environment_(environment) {}
  Lexivar(const Lexivar&) = delete;
  Lexivar& operator=(const Lexivar&) = delete;

  std::string GetLanguageName();
  std::string GetText(const std::string& key);

  static constexpr const char* kMissingText = "Error 737";

 private:
  std::string ReadValue(const std::string& file, const char* section, const std::string& key);

  LanguageEnvironment& environment_;
};

// The folder part of a full path: everything up to and including the last backslash.
std::string FolderOfPath(const std::string& path);

}  // namespace gs
