/*
 * Describes the record's fields as one list in record order and as two more, one of character and
 * one of numeric fields, where position entries step over the other group's bytes. RecordColumns
 * walks the plan, and each column adds to the lists and moves the running position; Form and Keys
 * then render what was gathered. RecordColumns may run only once, because it strips the leading
 * separators at its end and a second run would eat into the first name.
 */
#include "export/layout_builder.h"

#include "common/vok_fields.h"
#include "export/record_plan.h"

namespace odbc2vok::exporter {

namespace {

// How a class appears in the layout: the descriptor entry of its field, whether
// the field is among the character fields (cform) or the numeric ones
// (xform), and its type word.
struct ClassLayout {
  vok::DescriptorEntry entry;
  bool character;
  const char* type_word;
};

ClassLayout LayoutOf(ColumnClass column_class, size_t width) {
  using vok::EntryKind;
  switch (column_class) {
    case ColumnClass::kText: return {{EntryKind::kText, width, 0}, true, ",TEXT"};
    case ColumnClass::kDays: return {{EntryKind::kText, vok::kDaysWidth, 0}, true, ",DAYS"};
    case ColumnClass::kShortNumber:
    case ColumnClass::kNumber:
    case ColumnClass::kLongNumber:
      // These classes have a fixed width, so the display width passed here does not matter.
      return {{EntryKind::kNumber, ClassWidth(column_class, 0), 0}, false, ",INTEGER"};
    case ColumnClass::kPackedDecimal:
      return {{EntryKind::kPackedDecimal, vok::kPackedDecimalWidth, vok::kPackedDecimals}, false, ",FLOAT"};
    case ColumnClass::kSkipped: break;
  }
  // The type word is null here, and appending it to a string would be undefined, so RecordColumn
  // returns before it asks for a skipped class.
  return {{}, false, nullptr};
}

void DropFirst(std::string& text) {
  if (!text.empty()) text.erase(0, 1);
}

// The repeat compression of a list: equal neighbours become "n*entry", and
// a run never spans a POS entry.
std::string Compress(const std::vector<std::string>& entries) {
  std::string result;
  // Points into |entries|, which stays unchanged while the runs are counted. For "C 10", "N 11",
  // "N 11" the second entry flushes the first, the third raises the count to 2, and the last flush
  // completes "C 10,2*N 11".
  const std::string* run = nullptr;
  int count = 0;
  auto flush = [&] {
    if (run == nullptr) return;
    result += ",";
    if (count > 1) result += std::to_string(count) + "*";
    result += *run;
    run = nullptr;
  };
  for (const std::string& entry : entries) {
    if (entry.find("POS") != std::string::npos) {
      // Ends the open run and leaves none, so the entry after the position starts a new run even
      // if it equals the one before.
      flush();
      result += "," + entry;
      continue;
    }
    if (run != nullptr && entry == *run) {
      ++count;
    } else {
      flush();
      run = &entry;
      count = 1;
    }
  }
  flush();
  DropFirst(result);
  return result;
}

}  // namespace

void LayoutBuilder::RecordColumn(ColumnClass column_class, const std::string& name, int width) {
  fields_ += "," + name;
  if (column_class == ColumnClass::kSkipped) return;

  const ClassLayout layout = LayoutOf(column_class, static_cast<size_t>(width));
  const std::string entry = vok::FormatEntry(layout.entry);
  form_.push_back(entry);
  types_ += layout.type_word;

  std::vector<std::string>& own = layout.character ? cform_ : xform_;
  // The other group's fields lie between this one and the last of its own list, so the list needs
  // a jump. After a text of 10 bytes and a number of 11, the number's entry follows a position 10
  // past the start, and a further text's one 21 past it. The position must still be this field's
  // start, so it moves on only afterwards.
  if (previous_group_ != Group::kNone && previous_group_ != (layout.character ? Group::kCharacter : Group::kNumeric)) {
    own.push_back(vok::FormatEntry({vok::EntryKind::kPosition, static_cast<size_t>(position_), 0}));
  }
  own.push_back(entry);
  // A text width counts as bytes here, one per character.
  position_ += static_cast<int>(ClassWidth(column_class, width));
  previous_group_ = layout.character ? Group::kCharacter : Group::kNumeric;
  if (layout.character) {
    cfields_ += "," + name;
    ++character_count_;
  } else {
    xfields_ += "," + name;
    ++numeric_count_;
  }
}

std::vector<std::pair<std::string, std::string>> LayoutBuilder::Keys(const Summary& summary) const {
  // Joined as the names of fields are.
  std::string omitted;
  for (const std::string& name : summary.omitted) omitted += (omitted.empty() ? "" : ",") + name;
  // The counts are of fields, not of list items: "2*N 11" counts as 2, and position entries in the
  // character and numeric lists are not counted.
  return {{"formfieldcount", std::to_string(static_cast<int32_t>(form_.size()))},
          {"form", "form " + Form()},
          {"types", types_},
          {"fields", fields_},
          {"cformfieldcount", std::to_string(character_count_)},
          {"cform", "form " + Compress(cform_)},
          {"cfields", cfields_},
          {"xformfieldcount", std::to_string(numeric_count_)},
          {"xform", "form " + Compress(xform_)},
          {"xfields", xfields_},
          {"replaced", std::to_string(summary.replaced)},
          {"omitted", omitted},
          {"codepage", std::to_string(summary.code_page)},
          {"cut", summary.cut}};
}

void LayoutBuilder::RecordColumns(const RecordPlan& plan) {
  for (const PlannedColumn& column : plan.columns) {
    RecordColumn(column.column_class, column.name, static_cast<int>(column.width));
  }
  // No separator in front of the first name and type word.
  DropFirst(types_);
  DropFirst(fields_);
  DropFirst(cfields_);
  DropFirst(xfields_);
}

std::string LayoutBuilder::Form() const { return Compress(form_); }

}  // namespace odbc2vok::exporter
