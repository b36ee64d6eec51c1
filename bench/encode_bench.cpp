// Encoding cost per record: ten columns of mixed classes, as the export
// encodes them into its record buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/field_encoders.h"
#include "common/vok_fields.h"

namespace {

using odbc2vok::exporter::ClassWidth;
using odbc2vok::exporter::ColumnClass;

struct Column {
  ColumnClass column_class;
  int width;
  std::string text;
  double number;
};

void EncodeMixedRecord(benchmark::State& state) {
  const std::vector<Column> columns = {
      {ColumnClass::kNumber, 0, "1234567", 0},
      {ColumnClass::kText, 20, "Customer name here", 0},
      {ColumnClass::kShortNumber, 0, "-42", 0},
      {ColumnClass::kPackedDecimal, 0, "", 1234.5678},
      {ColumnClass::kText, 12, "12345.67", 0},
      {ColumnClass::kDays, 0, "", 39646.0},
      {ColumnClass::kDays, 0, "", 39646.75},
      {ColumnClass::kText, 10, "a memo that is longer than its field", 0},
      {ColumnClass::kPackedDecimal, 0, "", -0.29},
      {ColumnClass::kText, 5, "", 0},
  };
  char record[256];
  for (auto _ : state) {
    std::memset(record, 0, sizeof record);
    size_t offset = 0;
    for (const Column& c : columns) {
      const size_t width = ClassWidth(c.column_class, c.width);
      char* out = record + offset;
      switch (c.column_class) {
        case ColumnClass::kPackedDecimal: {
          unsigned char area[odbc2vok::vok::kPackedDecimalArea];
          odbc2vok::vok::FloatToPackedDecimal(c.number, odbc2vok::vok::kPackedDigits, odbc2vok::vok::kPackedDecimals, area);
          std::memcpy(out, area, odbc2vok::vok::kPackedDecimalWidth);
          break;
        }
        case ColumnClass::kDays:
          odbc2vok::vok::EncodeDays(static_cast<int64_t>(c.number), out);  // whole days
          break;
        default:
          odbc2vok::vok::EncodeCharacters(c.text, width, out);
          break;
      }
      offset += width;
    }
    benchmark::DoNotOptimize(record);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EncodeMixedRecord);

}  // namespace

BENCHMARK_MAIN();
