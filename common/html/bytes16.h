// Sixteen bytes as one vector (SSE2 on x86-64, NEON on ARM): each lane compares on its own.
#pragma once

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
