// The append-only diagnostic log (the driver's "DBG - " lines). The sink frames and stores
// each message; the core only formats it.
#pragma once

#include <stdarg.h>

namespace mv {

class LogSink {
 public:
  // printf-style; the sink cuts the text to 255 characters and adds the line framing.
  virtual void VPrint(const char* format, va_list args) = 0;

  void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
  }

 protected:
  ~LogSink() = default;
};

}  // namespace mv
