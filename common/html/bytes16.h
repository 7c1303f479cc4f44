// Sixteen bytes as one vector (SSE2 on x86-64, NEON on ARM): each lane compares on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using Bytes16 = unsigned char __attribute__((vector_size(16)));

inline Bytes16 Load16(const unsigned char* at) {
  Bytes16 bytes;
  memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// 0xFF in the lanes equal to `byte`, 0 elsewhere.
inline Bytes16 Equal(Bytes16 bytes, unsigned char byte) {
  return reinterpret_cast<Bytes16>(bytes == (Bytes16{} + byte));
}

// The first lane of `mask` (lanes 0 or 0xFF) that is set; 16 when none is.
inline size_t FirstLane(Bytes16 mask) {
  uint64_t halves[2];
  memcpy(halves, &mask, sizeof halves);
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    if (halves[0] != 0) return static_cast<size_t>(__builtin_ctzll(halves[0])) / 8;
    if (halves[1] != 0) return 8 + static_cast<size_t>(__builtin_ctzll(halves[1])) / 8;
    return 16;
  }
  for (size_t lane = 0; lane < 16; ++lane) {
    if (mask[lane]) return lane;
  }
  return 16;
}
