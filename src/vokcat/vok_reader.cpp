/*
 * Turns a record layout descriptor and the raw bytes of a Vok ISAM file into checked structures,
 * then into readable field values. A layout comes either straight from a form text or from a setup
 * file's [data] section, which adds column names and marks date columns. The file is checked as a
 * whole before it is handed on, so that records can be taken by offset afterwards. Fields are then
 * decoded one at a time from a record's bytes, using the 1-based positions worked out with the
 * layout. Damaged descriptors and files are reported by throwing std::runtime_error.
 */
#include "vokcat/vok_reader.h"

#include <algorithm>
#include <stdexcept>

#include "common/vok_fields.h"
#include "common/vok_format.h"
#include "setup/command_line.h"
#include "setup/setup_file.h"

namespace odbc2vok::vokcat {

namespace {

// Cuts blanks only, not tabs or line breaks. The result points into the caller's characters and
// must not outlive them.
std::string_view TrimView(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// Empty text gives no names at all, but an empty piece between commas is kept, so "a,,b" gives
// three names and later ones keep their index.
std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // On the last piece comma is npos; the huge length is clamped by substr to the rest of the
    // text.
    names.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

// Walks the entries from left to right with a running 1-based position. With sizes 10 and 11, "C
// 10,2*N 11" gives F1 at 1, F2 at 11 and F3 at 22.
std::vector<FieldLayout> ParseForm(std::string_view descriptor) {
  descriptor = TrimView(descriptor);
  if (descriptor.substr(0, 4) == "form") descriptor.remove_prefix(4);
  descriptor = TrimView(descriptor);
  std::vector<FieldLayout> fields;
  size_t position = 1;
  while (!descriptor.empty()) {
    size_t comma = descriptor.find(',');
    std::string_view entry = TrimView(descriptor.substr(0, comma));
    // Nothing after the last comma ends the loop, so a trailing comma adds no entry.
    descriptor = comma == std::string_view::npos ? std::string_view() : descriptor.substr(comma + 1);
    const std::string original(entry);

    size_t repeat = 1;
    if (size_t star = entry.find('*'); star != std::string_view::npos) {
      if (!vok::ParseCount(TrimView(entry.substr(0, star)), repeat) || repeat == 0) {
        throw std::runtime_error("unreadable descriptor entry \"" + original + "\"");
      }
      entry = TrimView(entry.substr(star + 1));
    }
    vok::DescriptorEntry parsed;
    if (!vok::ParseEntry(entry, parsed) || (parsed.kind == vok::EntryKind::kPosition && repeat != 1)) {
      throw std::runtime_error("unreadable descriptor entry \"" + original + "\"");
    }
    // A position entry makes no field; it only moves the place where the next one starts, so
    // fields may leave gaps or overlap.
    if (parsed.kind == vok::EntryKind::kPosition) {
      position = parsed.size;
      continue;
    }
    FieldLayout field;
    const size_t width = parsed.size;
    field.kind = parsed.kind == vok::EntryKind::kText     ? FieldKind::kText
                 : parsed.kind == vok::EntryKind::kNumber ? FieldKind::kNumber
                                                          : FieldKind::kPackedDecimal;
    field.decimals = parsed.decimals;
    // Every field lies within the longest record there can be; a descriptor
    // that says otherwise is damaged (and would ask for endless fields).
    const size_t longest = vok::kMaxRecordLength;
    // The single bounds are tested first, so the product is only taken of values no larger than
    // the longest record.
    if (repeat > longest || width > longest || position > longest + 1 ||
        position - 1 + repeat * width > longest) {
      throw std::runtime_error("descriptor entry \"" + original + "\" runs past the longest record (" +
                               std::to_string(longest) + " bytes)");
    }
    field.width = width;
    for (size_t i = 0; i < repeat; ++i) {
      field.position = position;
      field.name = "F" + std::to_string(fields.size() + 1);
      fields.push_back(field);
      position += width;
    }
  }
  return fields;
}

// The form key decides which fields exist and in what order; the other keys only refine them. A
// field whose position no named entry shares keeps its F number.
std::vector<FieldLayout> LayoutFromSetup(const std::string& setup_file) {
  auto key = [&](const char* name) { return setup::ReadText(setup_file, "data", name, ""); };
  if (!setup::KeyPresent(setup_file, "data", "form")) {
    throw std::runtime_error("no [data] form key in " + setup_file);
  }
  std::vector<FieldLayout> fields = ParseForm(key("form"));

  // Names: cfields and xfields, placed by the positions of cform and xform.
  std::vector<FieldLayout> named;
  for (auto [form, names] : {std::pair{"cform", "cfields"}, std::pair{"xform", "xfields"}}) {
    std::vector<FieldLayout> part = ParseForm(key(form));
    std::vector<std::string> part_names = SplitNames(key(names));
    for (size_t i = 0; i < part.size(); ++i) {
      part[i].name = i < part_names.size() ? part_names[i] : part[i].name;
      named.push_back(part[i]);
    }
  }
  std::vector<std::string> types = SplitNames(key("types"));
  for (size_t i = 0; i < fields.size(); ++i) {
    // The first match wins, so a cform name goes before an xform name at the same position.
    auto match = std::find_if(named.begin(), named.end(),
                              [&](const FieldLayout& f) { return f.position == fields[i].position; });
    if (match != named.end()) fields[i].name = match->name;
    // Types are matched by index in the form, not by position, and DAYS replaces whatever kind the
    // descriptor gave.
    if (i < types.size() && types[i] == "DAYS") fields[i].kind = FieldKind::kDays;
  }
  return fields;
}

// Takes over the bytes and returns them only after every check has passed. The moves come last
// because data points into the string.
VokFile CheckFile(std::string bytes) {
  VokFile file;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Must come before the header test, which would refuse the short file of an empty export.
  if (bytes.size() == vok::kCountSize) {
    file.record_count = vok::GetInt32(data);
    if (file.record_count != 0) {
      throw std::runtime_error("a 4-byte file must hold the count 0 of an empty export, not " +
                    std::to_string(file.record_count));
    }
    file.bytes = std::move(bytes);
    return file;
  }
  if (bytes.size() < vok::kHeaderSize) {
    throw std::runtime_error("file of " + std::to_string(bytes.size()) + " bytes is shorter than the 128-byte header");
  }
  if (vok::GetInt32(data + vok::kVersionOffset) != 1 || data[vok::kKindOffset] != vok::kKind ||
      vok::GetUInt16(data + vok::kHeaderSizeOffset) != vok::kHeaderSize ||
      std::any_of(data + 13, data + vok::kHeaderSize, [](unsigned char b) { return b != 0; })) {
    throw std::runtime_error("the header does not hold the constants of a Vok ISAM file");
  }
  file.record_count = vok::GetInt32(data + vok::kCountOffset);
  file.record_length = vok::GetUInt16(data + vok::kLengthOffset);
  if (file.record_count < 0) throw std::runtime_error("negative record count " + std::to_string(file.record_count));
  // Each record takes one marker byte more than its length: 3 records of 20 bytes need 128 + 3 *
  // 21 = 191. The count is widened to 64 bits before multiplying, and a negative one was refused
  // above since it would turn into a huge number.
  const uint64_t expected = vok::kHeaderSize + static_cast<uint64_t>(file.record_count) * (1 + file.record_length);
  if (bytes.size() != expected) {
    throw std::runtime_error("the header promises " + std::to_string(file.record_count) + " records of " +
                  std::to_string(file.record_length) + " bytes (" + std::to_string(expected) +
                  " bytes in all) but the file has " + std::to_string(bytes.size()) + " bytes");
  }
  for (int32_t k = 0; k < file.record_count; ++k) {
    // With 20-byte records the second marker is at 128 + 21 = 149. The size check above keeps this
    // offset inside the data.
    size_t at = vok::kHeaderSize + static_cast<size_t>(k) * (1 + file.record_length);
    if (data[at] != vok::kRecordMarker) {
      throw std::runtime_error("record " + std::to_string(k + 1) + " has no record marker at offset " + std::to_string(at));
    }
  }
  file.bytes = std::move(bytes);
  return file;
}

std::string DayNumberToIso(int64_t day) {
  int64_t y;
  unsigned m, d;
  vok::CivilFromDayNumber(day, y, m, d);
  char text[32];
  // The year is padded to four digits, so year 987, month 3, day 5 gives "0987-03-05".
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return text;
}

std::string DecodeField(const FieldLayout& field, std::string_view record) {
  // The record must cover the layout: substr throws when the field starts beyond its end, and
  // silently shortens one that runs over it.
  const std::string_view bytes = record.substr(field.position - 1, field.width);
  switch (field.kind) {
    case FieldKind::kText:
      return std::string(vok::DecodeCharacters(bytes));
    case FieldKind::kNumber:
      return std::string(vok::DecodeDecimal(bytes));
    case FieldKind::kDays: {
      // A field that holds no day number is shown as it is.
      int64_t day = 0;
      if (!vok::DecodeDays(bytes, day)) return std::string(vok::DecodeDecimal(bytes));
      // Day -1 is the NULL date and becomes an empty string, which the JSON output turns into
      // null.
      return day == -1 ? std::string() : DayNumberToIso(day);
    }
    case FieldKind::kPackedDecimal:
      return vok::DecodePacked(bytes, field.decimals);
  }
  return std::string();
}

}  // namespace odbc2vok::vokcat
