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
// The bytes of the records that the export puts together for each write, at
// most; a record wider than that goes alone.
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

// Dates. A date-time value counts days from 30 December 1899, its day zero,
// with the time of day as the fraction; a DAYS field holds that value minus
// kDayNumberShift, truncated toward zero, so that 1 January 1900 is day 1 and
// a NULL date (value 0) is day -1.
inline constexpr int64_t kDayNumberShift = 1;

// Days from 1 January 1970 of a date of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date-time value's day zero, in days from 1 January 1970.
inline constexpr int64_t kDateTimeDayZero = DaysFromCivil(1899, 12, 30);

// The civil date of a DAYS field's day number.
inline void CivilFromDayNumber(int64_t day_number, int64_t& y, unsigned& m, unsigned& d) {
  int64_t z = day_number + kDayNumberShift + kDateTimeDayZero + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// A header with the constants in place and count and length zero.
inline void PrepareHeader(unsigned char (&header)[kHeaderSize]) {
  for (unsigned char& byte : header) byte = 0;
  PutInt32(header + kVersionOffset, 1);
  header[kKindOffset] = kKind;
  PutUInt16(header + kHeaderSizeOffset, static_cast<uint16_t>(kHeaderSize));
}

}  // namespace odbc2vok::vok
