// The language lookup on Windows: private-profile calls, the system's default language and
// the executable's folder.
#include <windows.h>

#include <memory>

#include "shell/lang_text.h"
#include "shell/lexivar.h"

namespace gs {

namespace {

class Win32ProfileApi final : public ProfileApi {
 public:
  uint32_t ReadString(const char* section, const char* key, const char* fallback, char* buffer, uint32_t size,
                      const char* file) override {
    return GetPrivateProfileStringA(section, key, fallback, buffer, size, file);
  }
  // Null section, key and value make Windows write its cached copy of the file back and drop it,
  // so later reads see changes made on disk.
  void FlushFile(const char* file) override { WritePrivateProfileStringA(nullptr, nullptr, nullptr, file); }
};

class Win32LanguageEnvironment final : public LanguageEnvironment {
 public:
  uint16_t SystemDefaultLangId() override { return GetSystemDefaultLangID(); }

  std::string ExecutableFolder() override {
    // The call cuts a long path silently, so the buffer doubles until the path fits.
    for (DWORD size = 128; size <= 32768 * 2; size *= 2) {
      auto buffer = std::make_unique<char[]>(size);
      const DWORD length = GetModuleFileNameA(nullptr, buffer.get(), size);
      // Zero means the call failed, and an empty folder is returned.
      if (length == 0) return std::string();
      // A length equal to the buffer size means the path was cut, so the loop tries twice the
      // room; a 200-character path fails at 128 and fits at 256.
      if (length < size) return FolderOfPath(std::string(buffer.get(), length));
    }
    // Beyond a 65536-byte buffer the lookup gives up with an empty folder.
    return std::string();
  }

  ProfileApi& Profile() override { return SystemProfileApi(); }
};

}  // namespace

ProfileApi& SystemProfileApi() {
  static Win32ProfileApi api;
  return api;
}

// Function-local statics make one instance on first call; the environment is declared first, so it
// is destroyed after the Lexivar that holds it.
Lexivar& Lexivar::Instance() {
  static Win32LanguageEnvironment environment;
  static Lexivar lexivar(environment);
  return lexivar;
}

}  // namespace gs

std::wstring LangText(const std::string& key) {
  const std::string text = gs::Lexivar::Instance().GetText(key);
  if (text.empty()) return std::wstring();
  // The first pass only measures: with no output buffer, MultiByteToWideChar returns the wide
  // length needed for the ANSI text.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  // The second pass fills a string of exactly that length, so no terminator or trimming is needed.
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}
