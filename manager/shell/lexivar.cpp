/*
 * Looks up interface text in INI language files. GetLanguageName maps the system language
 * identifier to a language name through LangFiles\Lexivar.ini, and GetText reads the key from that
 * language's file, then from English's. Every read opens a fresh IniAccessor and closes it again,
 * so nothing is held between calls.
 */
#include "shell/lexivar.h"

#include <stdio.h>

#include "shell/ini_accessor.h"

namespace gs {

namespace {

constexpr const char* kLanguagesSection = "Languages";
constexpr const char* kTranslationsSection = "Translations";
constexpr const char* kEnglish = "English";

// Upper-case hex padded with zeros to `digits`, e.g. 0x0C0A with 4 digits gives "0C0A".
std::string Hex(unsigned value, int digits) {
  char text[8];
  snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string LanguageFilePath(const std::string& folder, const std::string& name) {
  return folder + "LangFiles\\" + name + "\\" + name + ".ini";
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Lexivar::ReadValue(const std::string& file, const char* section, const std::string& key) {
  IniAccessor accessor(environment_.Profile());
  accessor.Open(file);
  std::string value = accessor.ReadString(section, key.c_str(), kMissingText);
  accessor.Close();
  return value;
}

std::string Lexivar::GetLanguageName() {
  const uint16_t id = environment_.SystemDefaultLangId();
  const std::string index = environment_.ExecutableFolder() + "LangFiles\\Lexivar.ini";
  std::string name = ReadValue(index, kLanguagesSection, Hex(id, 4));
  if (name != kMissingText) return name;
  // The primary language alone: the identifier's low ten bits, written as two digits.
  name = ReadValue(index, kLanguagesSection, Hex((id & 0x3FFu) & 0xFFu, 2));
  if (name != kMissingText) return name;
  return kEnglish;
}

std::string Lexivar::GetText(const std::string& key) {
  const std::string folder = environment_.ExecutableFolder();
  std::string text = ReadValue(LanguageFilePath(folder, GetLanguageName()), kTranslationsSection, key);
  // When neither file has the key, the missing-text marker itself is returned.
  if (text == kMissingText) text = ReadValue(LanguageFilePath(folder, kEnglish), kTranslationsSection, key);
  return text;
}

}  // namespace gs
