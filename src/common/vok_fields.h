// The fields of a Vok ISAM record and the descriptor entries that name them:
// each encoding beside its decoding, shared by the export that writes the
// file and vokcat that reads it back. Encoders write a field's whole width
// into the caller's record and allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace odbc2vok::vok {

// --- descriptor entries ------------------------------------------------------
// A layout descriptor ("form C 10,2*N 11,PD 8.5,POS 41,C 6") lists a record's
// fields one entry each: text of a width, a number of a width, a packed
// decimal of its bytes and decimals, or a move to a position (from 1).

enum class EntryKind { kText, kNumber, kPackedDecimal, kPosition };

struct DescriptorEntry {
  EntryKind kind = EntryKind::kText;
  size_t size = 0;   // the width, or the position of a POS entry
  int decimals = 0;  // packed decimals only
};

// A descriptor's count or size: up to nine decimal digits, nothing else.
bool ParseCount(std::string_view text, size_t& number);

// "C 10", "N 11", "PD 8.5", "POS 41".
std::string FormatEntry(const DescriptorEntry& entry);
// The reverse, of an entry without its repeat count; false for a text that
// is no entry (an unknown letter, a size that is no number, more decimals
// than the digits of the field).
bool ParseEntry(std::string_view text, DescriptorEntry& entry);

// --- text --------------------------------------------------------------------

// |value| left-aligned, blank-filled, cut at |width|. REQUIRES: |value| does
// not lie in the field, whose blanks go in first.
void EncodeCharacters(std::string_view value, size_t width, char* out);
// The field without its fill blanks.
std::string_view DecodeCharacters(std::string_view field);

// --- numbers -------------------------------------------------------------------

// The integer of |magnitude| and sign in decimal, left-aligned and
// blank-filled to |width|. False, with nothing written, when its digits need
// more than |width| characters: cut, it would be another number.
bool EncodeDecimal(uint64_t magnitude, bool negative, size_t width, char* out);
// The number's text without its fill blanks; empty for a NULL number.
std::string_view DecodeDecimal(std::string_view field);

// --- day numbers -------------------------------------------------------------------

// A date's days since 30 December 1899 minus 1, right-aligned in 6
// characters (a NULL date, read as 0, gives "    -1", and so would 30
// December 1899 itself, which the export refuses). False, with nothing
// written, for a day number that 6 characters cannot hold (outside -99999 to
// 999999): cut, it would be another day.
inline constexpr size_t kDaysWidth = 6;
inline constexpr int64_t kFirstDayNumber = -99999;
inline constexpr int64_t kLastDayNumber = 999999;
bool EncodeDays(int64_t days, char* out);
// The day number of a field (-1: NULL); false for a field that holds none.
bool DecodeDays(std::string_view field, int64_t& day_number);

// --- packed decimals -------------------------------------------------------------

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

// A packed field of |decimals| decimals as a decimal number: "-12.50000",
// "0.00000".
std::string DecodePacked(std::string_view field, int decimals);

}  // namespace odbc2vok::vok
