// The Vok ISAM file: a 128-byte header, then per record a marker byte and a
// body of fixed length. All integers are little-endian.
//
// Header: record count (int32, offset 0), 1 (int32, offset 4), 4 (byte,
// offset 8), record length (uint16, offset 9, unaligned), 128 (uint16,
// offset 11, unaligned), 115 zero bytes. A result without rows leaves a file of
// the 4-byte record count alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace odbc2vok::vok {

inline constexpr size_t kHeaderSize = 128;
inline constexpr size_t kCountOffset = 0;
inline constexpr size_t kCountSize = 4;
inline constexpr size_t kVersionOffset = 4;    // int32 1
inline constexpr size_t kKindOffset = 8;       // byte 4
inline constexpr size_t kLengthOffset = 9;     // uint16 record length
inline constexpr size_t kHeaderSizeOffset = 11;  // uint16 128
inline constexpr uint8_t kKind = 4;
inline constexpr uint8_t kRecordMarker = 0x20;

// The export stops adding columns to a record once its offset reaches this.
inline constexpr size_t kRecordCutOff = 3000;
// The record buffer of the export, at least; a wider record gets a wider one.
inline constexpr size_t kRecordBufferSize = 64001;
inline constexpr size_t kMaxRecordLength = 65535;

inline void PutUInt16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

inline void PutInt32(unsigned char* at, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

inline uint16_t GetUInt16(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

inline int32_t GetInt32(const unsigned char* at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// A header with the constants in place and count and length zero.
inline void PrepareHeader(unsigned char (&header)[kHeaderSize]) {
  for (unsigned char& byte : header) byte = 0;
  PutInt32(header + kVersionOffset, 1);
  header[kKindOffset] = kKind;
  PutUInt16(header + kHeaderSizeOffset, static_cast<uint16_t>(kHeaderSize));
}

}  // namespace odbc2vok::vok
