// Column classes and their encoders: how a value becomes the fixed-width bytes
// of its field in a record. Encoders write into the caller's record buffer and
// allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <string>

#include "source/column_values.h"
#include "source/driver_text.h"
#include "source/field_type.h"

namespace odbc2vok::exporter {

enum class ColumnClass { kText, kShortNumber, kNumber, kLongNumber, kPackedDecimal, kDays, kSkipped };

// The class follows from the field type alone.
ColumnClass ColumnClassOf(source::FieldType type);

// Bytes the class takes in a record; the text class takes |display_width|
// characters of |character_bytes| bytes each.
size_t ClassWidth(ColumnClass column_class, int display_width, int character_bytes = 1);

// Text and the number classes: |value| left-aligned, blank-filled, cut at |width|.
void EncodeCharacters(std::string_view value, size_t width, char* out);

// Text: |value| in the driver's encoding, written in the job's code page,
// left-aligned, blank-filled to |width| and cut before a character that would
// not fit whole. False when it was cut: more than blanks did not fit.
bool EncodeText(std::string_view value, size_t width, source::DriverText& text, char* out);

// The number classes: |value| in decimal, left-aligned and blank-filled to
// |width|. False, with nothing written, when its digits need more than
// |width| characters: cut, it would be another number.
bool EncodeInteger(source::IntegerValue value, size_t width, char* out);
// |value| in decimal, for messages.
std::string IntegerText(source::IntegerValue value);

// The days since 30 December 1899 of a date's own parts, whatever its time of
// day. False for a date outside the proleptic Gregorian calendar, such as a
// month or day of 0, which has no day to count.
bool CalendarDays(const source::DateTimeValue& date, int64_t& days);
// A date or timestamp as the driver gave it, for messages: YYYY-MM-DD, and
// hh:mm:ss after a blank unless |date_only|.
std::string DateText(const source::DateTimeValue& date, bool date_only);

// Days: the date's days since 30 December 1899 minus 1, right-aligned in 6
// characters (a NULL date, read as 0, gives "    -1"). False, with nothing
// written, for a day number that 6 characters cannot hold (outside -99999 to
// 999999): cut, it would be another day.
inline constexpr size_t kDaysWidth = 6;
inline constexpr int64_t kFirstDayNumber = -99999;
inline constexpr int64_t kLastDayNumber = 999999;
bool EncodeDays(int64_t days, char* out);

// Packed decimal: |total_digits| digits (odd), |decimals| of them after the
// point, two to a byte, and the sign nibble 0xF or 0xD. Digits after the last
// decimal are dropped, not rounded. |result| has 33 bytes; the first
// (total_digits + 1) / 2 are filled. Raises InvalidOperation for NaN and for
// magnitudes of 2^63 or more.
inline constexpr size_t kPackedDecimalArea = 33;
inline constexpr int kPackedDigits = 15;
inline constexpr int kPackedDecimals = 5;
inline constexpr size_t kPackedDecimalWidth = 8;
void FloatToPackedDecimal(double value, int total_digits, int decimals,
                          unsigned char (&result)[kPackedDecimalArea]);

// The export's PD 8.5 field: the first 8 bytes of FloatToPackedDecimal(value,
// 15, 5), found without the digit array, since every row of a float column
// passes here. REQUIRES: FitsPackedDecimal(value).
void EncodePackedField(double value, char* out);

// True when the integer part of |value| has at most 10 digits, so that the
// export's 15-digit field holds it.
bool FitsPackedDecimal(double value);

// The export's PD 8.5 field of |value| rounded: from the shortest decimal
// text that reads back as the same double (19.99, not 19.989999...), or, for
// a value of a single-precision column (|single|) that a float holds, as the
// same float (1234.56, not 1234.560058...), rounded half away from zero at
// the fifth decimal. False, with nothing written, when the rounded value has
// more than 10 integer digits. REQUIRES: finite.
bool EncodeRoundedPackedField(double value, bool single, char* out);

}  // namespace odbc2vok::exporter
