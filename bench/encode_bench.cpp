// Encoding cost: the export's record writer over blocks of 500 rows, one
// column class at a time (text in a single-byte code page, integers, packed
// decimals, day numbers) and the five columns of the bench's narrow table
// together, with values and NULLs as that table has them; and the field
// encoders alone on a record of ten mixed fields.
//
//   encode_bench [Google Benchmark options]
//   encode_bench --rows CASE N
// The second form writes N rows of CASE (text, text_mixed, short, integer,
// packed, days, narrow) and nothing else, for an instruction count that does
// not depend on the machine's load:
//   valgrind --tool=callgrind --toggle-collect='*RecordWriter::WriteRows*'
//            encode_bench --rows text 1000000
// gives the instructions of N rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/vok_fields.h"
#include "export/field_encoders.h"
#include "export/record_writer.h"
#include "export/vok_file_writer.h"
#include "source/column_binding.h"
#include "source/column_values.h"
#include "source/driver_info.h"
#include "source/driver_text.h"
#include "source/odbc_headers.h"
#include "source/query.h"
#include "source/result_column.h"
#include "source/row_block.h"

namespace {

using namespace odbc2vok;
using exporter::ClassWidth;
using exporter::ColumnClass;

constexpr size_t kBlockRows = 500;

// A column of the narrow table: its SQL type and how row |i| (from 1) fills
// its value area and indicator.
struct TableColumn {
  const char* name;
  SQLLEN sql_type;
  SQLLEN size;
  void (*fill)(size_t i, unsigned char* value, source::LengthIndicator* indicator);
};

void FillText(const std::string& text, unsigned char* value, source::LengthIndicator* indicator) {
  std::memcpy(value, text.c_str(), text.size() + 1);
  *indicator = static_cast<source::LengthIndicator>(text.size());
}

const TableColumn kName = {"name", SQL_VARCHAR, 20, [](size_t i, unsigned char* value, source::LengthIndicator* ind) {
                             if (i % 17 == 0) {
                               *ind = SQL_NULL_DATA;
                             } else {
                               FillText("name " + std::to_string(i), value, ind);
                             }
                           }};
// Every third name starts with text that is not ASCII, as the bench's mixed table.
const TableColumn kMixedName = {
    "name", SQL_VARCHAR, 20, [](size_t i, unsigned char* value, source::LengthIndicator* ind) {
      if (i % 17 == 0) {
        *ind = SQL_NULL_DATA;
      } else {
        FillText((i % 3 == 0 ? "Z\xC3\xBCrich \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 " : "name ") +
                     std::to_string(i),
                 value, ind);
      }
    }};
const TableColumn kId = {"id", SQL_INTEGER, 0, [](size_t i, unsigned char* value, source::LengthIndicator* ind) {
                           const int32_t number = static_cast<int32_t>(i);
                           std::memcpy(value, &number, sizeof number);
                           *ind = sizeof number;
                         }};
const TableColumn kQty = {"qty", SQL_SMALLINT, 0, [](size_t i, unsigned char* value, source::LengthIndicator* ind) {
                            const int16_t number = static_cast<int16_t>(i % 30000);
                            std::memcpy(value, &number, sizeof number);
                            *ind = i % 13 == 0 ? SQL_NULL_DATA : static_cast<source::LengthIndicator>(sizeof number);
                          }};
const TableColumn kPrice = {"price", SQL_DOUBLE, 0, [](size_t i, unsigned char* value, source::LengthIndicator* ind) {
                              const double number = static_cast<double>(i) * 0.25;
                              std::memcpy(value, &number, sizeof number);
                              *ind = i % 11 == 0 ? SQL_NULL_DATA : static_cast<source::LengthIndicator>(sizeof number);
                            }};
const TableColumn kBorn = {"born", SQL_TYPE_DATE, 0, [](size_t i, unsigned char* value, source::LengthIndicator* ind) {
                             SQL_DATE_STRUCT date{};
                             date.year = static_cast<SQLSMALLINT>(2000 + i % 24);
                             date.month = static_cast<SQLUSMALLINT>(1 + i % 12);
                             date.day = static_cast<SQLUSMALLINT>(1 + i % 28);
                             std::memcpy(value, &date, sizeof date);
                             *ind = i % 19 == 0 ? SQL_NULL_DATA : static_cast<source::LengthIndicator>(sizeof date);
                           }};

struct Case {
  const char* name;
  std::vector<TableColumn> columns;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"text", {kName}},       {"text_mixed", {kMixedName}}, {"short", {kQty}},
      {"integer", {kId}},      {"packed", {kPrice}},         {"days", {kBorn}},
      {"narrow", {kId, kName, kQty, kPrice, kBorn}},
  };
  return cases;
}

// The rows of one case in blocks as a driver fills them, bound as the export
// binds them on a driver that delivers UTF-8, and the writer that encodes
// them into code page 1252 and writes them to /dev/null.
class Encoding {
 public:
  explicit Encoding(const Case& c) : text_(1252), file_("/dev/null") {
    source::DriverInfo driver;
    driver.version3 = true;
    std::vector<source::DescribedColumn> described;
    std::vector<size_t> areas;
    for (size_t k = 0; k < c.columns.size(); ++k) {
      source::ResultColumn column;
      static_cast<source::ColumnBinding&>(column) =
          source::BindingFor(c.columns[k].sql_type, c.columns[k].size, false, driver, 4, {});
      column.bound_index = k;
      columns_.push_back(column);
      areas.push_back(column.area);
      source::DescribedColumn d;
      d.name = c.columns[k].name;
      d.has_field = column.has_field;
      d.type = column.field_type;
      d.size = column.field_size;
      d.display_width = column.display_width;
      described.push_back(d);
    }
    plan_ = exporter::PlanRecord(described, 1);
    for (const source::ResultColumn& column : columns_) values_.push_back(std::make_unique<source::ColumnValues>(column));
    std::vector<const source::ColumnValues*> values;
    for (const auto& v : values_) values.push_back(v.get());
    writer_ = std::make_unique<exporter::RecordWriter>(plan_, values, text_, file_, INT64_MAX);
    // Blocks of the first rows, each its own: a writer reads them as the
    // export reads blocks that come one after another.
    source::RowBlock::ResetAll(blocks_, kBlocks, areas, kBlockRows, {}, false);
    for (size_t b = 0; b < kBlocks; ++b) {
      for (size_t r = 0; r < kBlockRows; ++r) {
        for (size_t k = 0; k < c.columns.size(); ++k) {
          c.columns[k].fill(b * kBlockRows + r + 1, blocks_[b].Value(k, r), blocks_[b].Indicator(k, r));
        }
      }
      blocks_[b].rows = kBlockRows;
    }
  }

  // Writes one block.
  void WriteBlock() {
    writer_->WriteRows(blocks_[next_], kBlockRows);
    next_ = (next_ + 1) % kBlocks;
  }

 private:
  static constexpr size_t kBlocks = 8;
  source::DriverText text_;
  exporter::VokFileWriter file_;
  std::vector<source::ResultColumn> columns_;
  std::vector<std::unique_ptr<source::ColumnValues>> values_;
  exporter::RecordPlan plan_;
  std::unique_ptr<exporter::RecordWriter> writer_;
  std::vector<source::RowBlock> blocks_;
  size_t next_ = 0;
};

void EncodeClass(benchmark::State& state, const Case* c) {
  Encoding encoding(*c);
  for (auto _ : state) encoding.WriteBlock();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBlockRows));
}

struct Column {
  ColumnClass column_class;
  int width;
  std::string text;
  double number;
};

// The field encoders alone: ten columns of mixed classes.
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
          unsigned char area[vok::kPackedDecimalArea];
          vok::FloatToPackedDecimal(c.number, vok::kPackedDigits, vok::kPackedDecimals, area);
          std::memcpy(out, area, vok::kPackedDecimalWidth);
          break;
        }
        case ColumnClass::kDays:
          vok::EncodeDays(static_cast<int64_t>(c.number), out);  // whole days
          break;
        default:
          vok::EncodeCharacters(c.text, width, out);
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

int main(int argc, char* argv[]) {
  if (argc == 4 && std::string(argv[1]) == "--rows") {
    for (const Case& c : Cases()) {
      if (c.name != std::string(argv[2])) continue;
      Encoding encoding(c);
      const long long rows = std::stoll(argv[3]);
      for (long long written = 0; written < rows; written += kBlockRows) encoding.WriteBlock();
      return 0;
    }
    std::fprintf(stderr, "encode_bench: no case %s\n", argv[2]);
    return 2;
  }
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark((std::string("EncodeClass/") + c.name).c_str(), EncodeClass, &c);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
