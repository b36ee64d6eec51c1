// The job's query: one SQL statement prepared, executed and walked once, row
// by row, through a block of the most recent rows. Owns its ODBC statement,
// its row buffers and its fields from the open to the close. Its connection
// must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/field_type.h"
#include "source/row_block.h"
#include "source/statement_text.h"

namespace odbc2vok::source {

class Database;
struct ResultColumn;
class Query;

// Which cursor the statement asks for: the driver's preferred one, or a
// forward-only cursor that reads each row once.
enum class CursorType { kDriverDefault, kForwardOnly };

// Room for the decimal form of any 64-bit integer.
using NumberText = char[24];

// One result column as the export reads it: type, name, width and the value in
// the query's current row. Owned by the query; valid until it closes.
class Field {
 public:
  FieldType type() const { return type_; }
  // In the job's code page; unique within the query without regard to case.
  const std::string& name() const { return name_; }
  int size() const { return size_; }
  // In characters.
  int display_width() const { return display_width_; }
  int number() const { return number_; }  // the column number, from 1

  bool IsNull() const;
  std::string AsString() const;
  double AsFloat() const;
  double AsDateTime() const;
  // AsString without a copy: a view of the row image or long-data value, or of
  // |scratch| for numbers. Valid until the query moves or closes.
  std::string_view TextView(NumberText& scratch) const;

 private:
  friend class Query;
  FieldType type_ = FieldType::kUnknown;
  std::string name_;
  int size_ = 0;
  int display_width_ = 0;
  int number_ = 0;
  const Query* query_ = nullptr;
  size_t column_ = 0;  // index of the column description
};

class Query {
 public:
  // |name| opens the message of a column without a name ("NAME: Field name
  // missing"), which callers read.
  Query(Database* database, std::string name);
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();

  // REQUIRES: the query is closed.
  void SetCursorType(CursorType type);

  // Replaces the statement; closes the query when it is open.
  void SetSQLText(const std::string& text);
  // The lines joined, each followed by CR LF, after the parameter scan.
  const std::string& StatementText() const { return statement_text_.text; }
  const std::vector<std::string>& ParamNames() const { return statement_text_.parameters; }
  const std::string& TargetTable() const { return statement_text_.target_table; }

  void Open();
  void Close();
  bool Active() const { return statement_ != nullptr; }

  bool Eof() const { return eof_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const Field& Fields(int index) const { return *fields_[static_cast<size_t>(index)]; }
  void Next();
  // The rows the statement delivered. REQUIRES: Eof().
  int64_t RecordCount() const { return fetched_; }

  // What the statement's cursor was opened with (an ODBC cursor type number).
  int OpenedCursorType() const { return opened_cursor_type_; }

 private:
  friend class Field;

  void Prepare();
  void DescribeColumns();
  void AskTypeInfo();
  void BindColumns();
  bool FetchBlock();
  bool FetchRow(size_t slot, int64_t row_number, bool first_of_block);
  void ReadLongData(size_t slot);
  void MakeFields();
  const unsigned char* CurrentRow() const;
  const std::string& LongValue(size_t column) const;

  Database* database_;
  std::string name_;
  CursorType cursor_type_ = CursorType::kDriverDefault;

  ScannedStatement statement_text_;

  void* statement_ = nullptr;
  int opened_cursor_type_ = 0;
  std::vector<ResultColumn> columns_;
  std::vector<std::unique_ptr<Field>> fields_;
  size_t row_size_ = 0;
  RowBlock rows_;
  bool bound_ = false;
  size_t long_columns_ = 0;  // columns read as long data
  size_t block_rows_ = 0;
  size_t current_ = 0;
  int64_t block_number_ = 0;
  int64_t fetched_ = 0;
  bool end_reported_ = false;
  bool eof_ = true;
};

// Days since 30 December 1899 (0 for a year, month or day of 0), with the time
// of day as the fraction, kept to the millisecond.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond);

}  // namespace odbc2vok::source
