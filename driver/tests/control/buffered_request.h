// A device-control request over one buffer, as the I/O manager hands a buffered request in:
// the input at the start, the answer written over it. The bytes past the input are `fill`;
// 0xCD shows bytes written past an answer.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "control/control_answer.h"

namespace mv {

struct BufferedRequest {
  BufferedRequest(uint32_t code, std::vector<uint8_t> input, uint32_t input_length, uint32_t output_length,
                  uint8_t fill)
      : bytes(std::move(input)) {
    size_t size = input_length > output_length ? input_length : output_length;
    if (size < bytes.size()) size = bytes.size();
    bytes.resize(size, fill);
    request.code = code;
    request.buffer = bytes.data();
    request.input_length = input_length;
    request.output_length = output_length;
    request.caller_may_change = true;
  }
  std::vector<uint8_t> bytes;
  ControlRequest request{};
};

}  // namespace mv
