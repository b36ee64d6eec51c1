// Reading Vok ISAM files back: the FORM descriptors of the layout keys, the
// checks a file must pass before its records are trusted, and the decoding of
// each field into the text a person reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/vok_format.h"

namespace odbc2vok::vokcat {

enum class FieldKind { kText, kNumber, kPackedDecimal, kDays };

struct FieldLayout {
  FieldKind kind = FieldKind::kText;
  size_t position = 1;  // 1-based, within the record body
  size_t width = 0;
  int decimals = 0;     // packed decimals only
  std::string name;
};

// Parses a descriptor such as "form C 10,2*N 11,PD 8.5,POS 41,C 6". Entries
// follow one another unless a POS entry moves the position. Throws
// std::runtime_error naming the entry it cannot read.
std::vector<FieldLayout> ParseForm(std::string_view descriptor);

// The fields of a setup file's [data] keys, in record order, named from
// cfields and xfields by their positions and typed by the types key.
std::vector<FieldLayout> LayoutFromSetup(const std::string& setup_file);

// Splits "a,b,c"; an empty text gives no names.
std::vector<std::string> SplitNames(const std::string& text);

struct VokFile {
  int32_t record_count = 0;
  size_t record_length = 0;
  std::string bytes;
  std::string_view Record(size_t index) const {
    return std::string_view(bytes).substr(vok::kHeaderSize + index * (1 + record_length) + 1, record_length);
  }
};

// Checks the header constants, the length 128 + N * (1 + L) and every record
// marker; a file of 4 bytes holding 0 is an empty export. Throws
// std::runtime_error with the reason when the file is damaged.
VokFile CheckFile(std::string bytes);

// The field's bytes as a person reads them: text and numbers without their
// fill blanks, packed decimals as decimal numbers, day numbers as ISO dates
// (the NULL day -1 as an empty text).
std::string DecodeField(const FieldLayout& field, std::string_view record);

// The ISO date of a day number (day 1 is 1900-01-01).
std::string DayNumberToIso(int64_t day);

}  // namespace odbc2vok::vokcat
