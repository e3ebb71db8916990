// An in-memory stand-in for the private-profile functions: files of sections of keys,
// names matched without regard to case, values cut exactly as the system cuts them.
#pragma once

#include <string.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "shell/profile_api.h"

// Sections and keys are stored under their lowercased names and looked up the same way. File names
// must match exactly.
class FakeProfileApi : public gs::ProfileApi {
 public:
  void Set(const std::string& file, const std::string& section, const std::string& key, const std::string& value) {
    files_[file][Lower(section)][Lower(key)] = value;
  }

  uint32_t ReadString(const char* section, const char* key, const char* fallback, char* buffer, uint32_t size,
                      const char* file) override {
    // Every call counts, including those with a zero-sized buffer.
    ++reads_;
    // With no room even for the terminator, nothing is written and 0 is returned.
    if (size == 0) return 0;
    std::string value = fallback ? fallback : "";
    const auto f = files_.find(file);
    if (f != files_.end() && section && key) {
      const auto s = f->second.find(Lower(section));
      if (s != f->second.end()) {
        const auto k = s->second.find(Lower(key));
        if (k != s->second.end()) value = k->second;
      }
    }
    // The copy is clipped to size - 1 so the null always fits. For example, "abcdef" with size 4
    // copies "abc" and returns 3.
    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(value.size()), size - 1);
    memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return length;
  }

  // Flushes are only recorded, in call order, for tests to check.
  void FlushFile(const char* file) override { flushed_.push_back(file); }

  int reads_ = 0;
  std::vector<std::string> flushed_;

 private:
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> files_;
};
