// Log, clock and randomness for the core on a host: stderr or a recorder, a fixed or a
// real clock, a seeded or a real random source.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "port/clock.h"
#include "port/log_sink.h"
#include "port/random_source.h"

namespace mv {

// Keeps each message (cut to 255 characters, as the driver's log does).
class RecordingLog final : public LogSink {
 public:
  void VPrint(const char* format, va_list args) override;
  bool Contains(const std::string& text) const;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Writes each message to a stdio stream with a prefix, or drops it when the stream is null.
class StreamLog final : public LogSink {
 public:
  StreamLog(FILE* stream, const char* prefix) : stream_(stream), prefix_(prefix) {}
  void VPrint(const char* format, va_list args) override;

 private:
  FILE* stream_;
  const char* prefix_;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(int64_t system_time = 0x01DB0000'00000000) : time_(system_time) {}
  int64_t SystemTime() override { return time_; }
  TimeOfDay LocalTimeOfDay() override { return {12, 34, 56, 789}; }

 private:
  int64_t time_;
};

class SystemClock final : public Clock {
 public:
  int64_t SystemTime() override;
  TimeOfDay LocalTimeOfDay() override;
};

// xorshift from a seed: deterministic serial numbers in tests.
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(uint32_t seed) : state_(seed == 0 ? 1 : seed) {}
  uint32_t Next() override;

 private:
  uint32_t state_;
};

class SystemRandom final : public RandomSource {
 public:
  uint32_t Next() override;
};

}  // namespace mv
