// Builds the layout descriptors of a Vok ISAM file from the record's plan,
// column by column, and the keys of [data] that give them, with what the
// export tells beside them, once the pass has read the last row.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/field_encoders.h"

namespace odbc2vok::exporter {

struct RecordPlan;

class LayoutBuilder {
 public:
  // Records each planned column of |plan|, as the first row does.
  void RecordColumns(const RecordPlan& plan);
  // What the export tells beside the layout.
  struct Summary {
    int64_t replaced;  // characters the code page could not hold
    std::vector<std::string> omitted;  // result columns not in the file
    int code_page;     // of the file's text
    std::string cut;   // columns with values cut to their field: "name:count,..."
  };
  // The keys of [data] and their values: formfieldcount, form, types,
  // fields, cformfieldcount, cform, cfields, xformfieldcount, xform, xfields,
  // in this order, then replaced, omitted, codepage and cut from |summary|.
  std::vector<std::pair<std::string, std::string>> Keys(const Summary& summary) const;
  // The record's layout as form holds it after its "form ": "C 10,2*N 11";
  // empty when no row was recorded.
  std::string Form() const;

 private:
  // |width| matters only for the text class: the field's bytes.
  void RecordColumn(ColumnClass column_class, const std::string& name, int width);

  std::vector<std::string> form_, cform_, xform_;
  int position_ = 1;
  // Which of cform and xform the field before went to: a change of group
  // places the next field of a group by its position.
  enum class Group { kNone, kCharacter, kNumeric };
  Group previous_group_ = Group::kNone;
  int character_count_ = 0;
  int numeric_count_ = 0;
  std::string types_, fields_, cfields_, xfields_;
};

}  // namespace odbc2vok::exporter
