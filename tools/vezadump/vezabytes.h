// Little-endian fields of the printer stream's records.
#pragma once

#include <cstdint>

namespace veza {

inline uint32_t U16(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8; }
inline uint32_t U24(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16; }
inline uint32_t U32(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

} // namespace veza
