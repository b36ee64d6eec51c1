#include "export/record_plan.h"

#include "common/vok_format.h"

namespace odbc2vok::exporter {

RecordPlan PlanRecord(const std::vector<source::DescribedColumn>& columns, int character_bytes,
                      const ValueChoices& values) {
  RecordPlan plan;
  plan.round_decimals = values.round_decimals;
  plan.reads.columns.assign(columns.size(), false);
  for (size_t i = 0; i < columns.size(); ++i) {
    const source::DescribedColumn& described = columns[i];
    if (!described.has_field || plan.length >= vok::kRecordCutOff) {
      plan.omitted.push_back(described.name);
      continue;
    }
    const ColumnClass column_class = ColumnClassOf(described.type);
    if (column_class == ColumnClass::kSkipped) {
      plan.omitted.push_back(described.name);
    } else {
      plan.reads.columns[i] = true;
    }
    // Every memo field is as wide as the job says, whatever the driver
    // describes, and of a memo's value only what the field can hold is read.
    const bool memo = described.type == source::FieldType::kMemo;
    const size_t width = ClassWidth(column_class, memo ? values.memo_width : described.display_width, character_bytes);
    if (memo) plan.reads.long_data.memo_field_bytes = width;
    plan.columns.push_back({i, described.name, column_class, width, described.number_text,
                            described.single_precision,
                            described.date_only || described.type == source::FieldType::kDate});
    plan.length += width;
  }
  return plan;
}

}  // namespace odbc2vok::exporter
