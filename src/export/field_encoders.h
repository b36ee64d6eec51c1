// Column classes and their encoders: how a value becomes the fixed-width bytes
// of its field in a record. Encoders write into the caller's record buffer and
// allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <string>

#include "common/vok_fields.h"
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

}  // namespace odbc2vok::exporter
