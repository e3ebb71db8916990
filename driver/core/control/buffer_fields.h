// Little-endian field access inside request buffers, which carry no alignment promise.
#pragma once

#include <stdint.h>
#include <string.h>

namespace mv {

template <typename T>
inline T LoadField(const uint8_t* buffer, uint32_t offset) {
  T value;
  memcpy(&value, buffer + offset, sizeof(T));
  return value;
}

template <typename T>
inline void StoreField(uint8_t* buffer, uint32_t offset, T value) {
  memcpy(buffer + offset, &value, sizeof(T));
}

}  // namespace mv
