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

// Whether any lane is nonzero.
inline bool AnyLane(Bytes16 lanes) {
  uint64_t halves[2];
  memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// A bit per lane, lane 0 lowest, set where the lane's top bit is.
inline uint32_t LaneMask(Bytes16 lanes) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(
      __builtin_ia32_pmovmskb128(reinterpret_cast<__attribute__((vector_size(16))) char>(lanes)));
#else
  uint32_t mask = 0;
  for (int lane = 0; lane < 16; ++lane) mask |= uint32_t{lanes[lane] >> 7} << lane;
  return mask;
#endif
}
