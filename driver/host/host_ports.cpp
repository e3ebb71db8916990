/*
 * Host versions of the core's log, clock and random ports: both logs format through one bounded
 * buffer, the system clock reads the real-time clock, and the random sources either step a seeded
 * xorshift state or draw from the platform's random device.
 */
#include "host_ports.h"

#include <stdio.h>
#include <time.h>

#include <random>

namespace mv {

namespace {
// vsnprintf cuts longer text to 255 characters and always ends it with a NUL.
std::string Format(const char* format, va_list args) {
  char text[256];
  vsnprintf(text, sizeof text, format, args);
  return text;
}
}  // namespace

void RecordingLog::VPrint(const char* format, va_list args) { lines_.push_back(Format(format, args)); }

bool RecordingLog::Contains(const std::string& text) const {
  for (const auto& line : lines_) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void StreamLog::VPrint(const char* format, va_list args) {
  if (stream_ == nullptr) return;
  std::string text = Format(format, args);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  fprintf(stream_, "%s%s\n", prefix_, text.c_str());
}

int64_t SystemClock::SystemTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr int64_t kUnixEpochIn1601 = 116444736000000000LL;
  // Ticks of 100 nanoseconds since 1601: seconds times 10,000,000 plus nanoseconds divided by 100.
  return kUnixEpochIn1601 + static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

TimeOfDay SystemClock::LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
          static_cast<uint16_t>(local.tm_sec), static_cast<uint16_t>(now.tv_nsec / 1000000)};
}

uint32_t SeededRandom::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

uint32_t SystemRandom::Next() {
  // thread_local gives each thread its own device, so no two threads share one.
  static thread_local std::random_device device;
  return device();
}

}  // namespace mv
