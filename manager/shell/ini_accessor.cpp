#include "shell/ini_accessor.h"

#include <assert.h>

namespace gs {

namespace {
// Far beyond any line of a language file; only keeps the doubling from overflowing.
constexpr uint32_t kMaxBufferSize = 1u << 30;
}  // namespace

void IniAccessor::Open(const std::string& path) {
  assert(!IsOpen());
  buffer_ = std::make_unique<char[]>(kInitialBufferSize);
  size_ = kInitialBufferSize;
  path_ = path;
}

std::string IniAccessor::ReadString(const char* section, const char* key, const std::string& fallback) {
  assert(IsOpen());
  // The call reports size - 1 (size - 2 for a name list) when it had to cut the value, so
  // a result that close to the size may be cut: double and ask again.
  const uint32_t margin = (section != nullptr && key != nullptr) ? 1 : 2;
  for (;;) {
    const uint32_t length = api_.ReadString(section, key, fallback.c_str(), buffer_.get(), size_, path_.c_str());
    if (length + margin < size_ || size_ >= kMaxBufferSize) {
      return std::string(buffer_.get(), length < size_ ? length : size_ - 1);
    }
    size_ *= 2;
    buffer_ = std::make_unique<char[]>(size_);
  }
}

void IniAccessor::Close() {
  if (!path_.empty()) {
    api_.FlushFile(path_.c_str());
    path_.clear();
  }
  buffer_.reset();
  size_ = 0;
}

}  // namespace gs
