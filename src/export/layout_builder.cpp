#include "export/layout_builder.h"

#include "setup/setup_file.h"

namespace odbc2vok::exporter {

namespace {

struct ClassLayout {
  const char* entry;  // null for the text class, whose entry carries its width
  char letter;
  const char* type_word;
};

ClassLayout LayoutOf(ColumnClass column_class) {
  switch (column_class) {
    case ColumnClass::kText: return {nullptr, 'C', ",TEXT"};
    case ColumnClass::kDays: return {"C 6", 'C', ",DAYS"};
    case ColumnClass::kShortNumber: return {"N 6", 'N', ",INTEGER"};
    case ColumnClass::kNumber: return {"N 11", 'N', ",INTEGER"};
    case ColumnClass::kLongNumber: return {"N 20", 'N', ",INTEGER"};
    case ColumnClass::kPackedDecimal: return {"PD 8.5", 'N', ",FLOAT"};
    case ColumnClass::kSkipped: break;
  }
  return {nullptr, '\0', nullptr};
}

void DropFirst(std::string& text) {
  if (!text.empty()) text.erase(0, 1);
}

}  // namespace

void LayoutBuilder::RecordColumn(ColumnClass column_class, const std::string& name, int width) {
  fields_ += "," + name;
  if (column_class == ColumnClass::kSkipped) return;

  const ClassLayout layout = LayoutOf(column_class);
  const std::string entry =
      layout.entry != nullptr ? layout.entry : "C " + std::to_string(width);
  form_.push_back(entry);
  types_ += layout.type_word;

  std::vector<std::string>& own = layout.letter == 'C' ? cform_ : xform_;
  if (previous_letter_ != '\0' && previous_letter_ != layout.letter) {
    own.push_back("POS " + std::to_string(position_));
  }
  own.push_back(entry);
  position_ += static_cast<int>(ClassWidth(column_class, width));
  previous_letter_ = layout.letter;
  if (layout.letter == 'C') {
    cfields_ += "," + name;
    ++character_count_;
  } else {
    xfields_ += "," + name;
    ++numeric_count_;
  }
}

void LayoutBuilder::FinishFirstRow() {
  DropFirst(types_);
  DropFirst(fields_);
  DropFirst(cfields_);
  DropFirst(xfields_);
}

std::string LayoutBuilder::Compress(const std::vector<std::string>& entries) {
  std::string result;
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

void LayoutBuilder::WriteDescriptors(const std::string& setup_path, const Summary& summary) const {
  // Joined as the names of fields are.
  std::string omitted;
  for (const std::string& name : summary.omitted) omitted += (omitted.empty() ? "" : ",") + name;
  setup::WriteTexts(setup_path, "data",
                    {{"formfieldcount", std::to_string(static_cast<int32_t>(form_.size()))},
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
                     {"cut", summary.cut}});
}

}  // namespace odbc2vok::exporter
