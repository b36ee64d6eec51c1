// The job's query: one SQL statement prepared, executed and walked once,
// through blocks of rows, row by row or block by block. Each row, and each
// failure, comes in the order the driver delivered them: a failed fetch
// after the rows before it. Owns its ODBC statement, its two row blocks and
// its fields from the open to the close. Its connection must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/field_type.h"
#include "source/odbc_headers.h"
#include "source/row_block.h"
#include "source/statement_text.h"

namespace odbc2vok::source {

class Database;
struct ResultColumn;
class Query;

// Which cursor the statement asks for: the driver's preferred one, or a
// forward-only cursor that reads each row once.
enum class CursorType { kDriverDefault, kForwardOnly };

// A memo field shows the first characters of its value.
inline constexpr int kMemoDisplayWidth = 10;

// How much of the long-data values the caller reads: by default each value
// whole. A value left unread, or read in part, costs the driver's transfer
// only as far as it is read.
struct LongDataUse {
  static constexpr size_t kWhole = static_cast<size_t>(-1);
  // Characters of each memo field's value the caller uses, from its start;
  // the query reads as much of the driver's text as can give them.
  size_t memo_characters = kWhole;
  // False: the values of long binary fields are not read, and read as NULL.
  bool blobs = true;
};

// Which columns the caller reads: by default all. A column it does not read
// is described and has its field, but is neither bound nor fetched, so that
// the driver spends nothing on its values (a BLOB bound into a short buffer
// costs some drivers a copy of the whole value a row).
struct ColumnUse {
  // The field types whose values are read; null: all.
  std::function<bool(FieldType)> reads;
  // The room a field takes in the caller's record; with |cut_off|, the
  // columns read: those with a field, in order, while the room taken before
  // them is below |cut_off|.
  std::function<size_t(FieldType, int display_width)> width;
  size_t cut_off = static_cast<size_t>(-1);
};

// Room for the decimal form of any 64-bit integer.
using NumberText = char[24];

// One fetched row: a row of one of the query's blocks. Valid until that block
// is fetched into again.
struct RowView {
  const RowBlock* block;
  size_t index;
};

// One result column as the export reads it: type, name, width and its value
// in a row, by default the query's current row. Owned by the query; valid
// until it closes.
class Field {
 public:
  FieldType type() const { return type_; }
  // In the job's code page; unique within the query without regard to case.
  const std::string& name() const { return name_; }
  int size() const { return size_; }
  // In characters.
  int display_width() const { return display_width_; }
  int number() const { return number_; }  // the column number, from 1
  // True for a decimal or numeric column: text that is a number.
  bool IsNumberText() const;

  bool IsNull() const;
  std::string AsString() const;
  double AsFloat() const;
  double AsDateTime() const;
  // AsString without a copy: a view of the row's value, or of |scratch| for
  // numbers. Valid while the row is.
  std::string_view TextView(NumberText& scratch) const;

  // The same, in |row|.
  bool IsNull(const RowView& row) const;
  double AsFloat(const RowView& row) const;
  double AsDateTime(const RowView& row) const;
  std::string_view TextView(const RowView& row, NumberText& scratch) const;
  // True when the driver had more of the value than the room it was given,
  // so that TextView shows its start only.
  bool Cut(const RowView& row) const;
  // A date or timestamp value as the driver gave it: YYYY-MM-DD, and for a
  // column of timestamps hh:mm:ss after a blank; the empty text when NULL.
  std::string DateText(const RowView& row) const;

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
  // REQUIRES: the query is closed.
  void SetLongDataUse(const LongDataUse& use);
  // REQUIRES: the query is closed.
  void SetColumnUse(const ColumnUse& use);
  // True: BIGINT columns are 64-bit integer fields. False (the default): they
  // get no field. REQUIRES: the query is closed.
  void SetLongNumbers(bool long_numbers);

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
  // Every result column, with a field or without: its name as the driver
  // gave it, in the job's code page. Column |index| has the number index + 1.
  int ColumnCount() const;
  const std::string& ColumnName(int index) const;
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const Field& Fields(int index) const { return *fields_[static_cast<size_t>(index)]; }
  void Next();
  // Block by block: the block of the current row, and a move to the first
  // row of the next block, which is fetched into the block before the
  // current one.
  const RowBlock& CurrentBlock() const { return blocks_[reading_]; }
  // The query's blocks by index: the current one is CurrentBlockIndex().
  size_t CurrentBlockIndex() const { return reading_; }
  const RowBlock& Block(size_t index) const { return blocks_[index % 2]; }
  void NextBlock();
  // The rows the statement delivered. REQUIRES: Eof().
  int64_t RecordCount() const { return fetched_; }

  // What the statement's cursor was opened with (an ODBC cursor type number).
  int OpenedCursorType() const { return opened_cursor_type_; }
  // True when the rows arrive a block per fetch call, false when one by one.
  bool FetchesBlocks() const { return block_fetch_; }
  // Rows in a row block, and in a fetch call where blocks are fetched.
  size_t RowsPerBlock() const { return block_rows_; }

 private:
  friend class Field;

  void Prepare();
  void DescribeColumns();
  // Whether the caller reads |column|, given the room in its record that the
  // columns before take; adds the column's own.
  bool ReadsColumn(const ResultColumn& column, size_t& room) const;
  // The size of a character column that the first request left without one.
  static SQLLEN CharacterSize(SQLHANDLE describer, SQLUSMALLINT column, bool display_size_asked);
  void AskTypeInfo();
  size_t BlockRows() const;
  void ChooseFetchPath();
  bool ReadsLongData(const ResultColumn& column) const;
  // The bytes of |column|'s values that are read: RowBlock::kUnbounded for
  // whole values.
  size_t LongDataLimit(const ResultColumn& column) const;
  void FillBlock(RowBlock& block);
  void FetchRowset(RowBlock& block);
  bool FetchRow(RowBlock& block, bool first_of_block);
  // The next rows as |orientation| and |offset| say, through SQLFetchScroll
  // where the driver has it and through SQLFetch where it does not.
  SQLRETURN Fetch(SQLSMALLINT orientation, SQLLEN offset);
  void BindStaging();
  void ReadLongData(RowBlock& block, size_t row);
  void ReadLongValue(const ResultColumn& column, RowBlock& block, size_t row);
  void MakeFields();
  RowView CurrentRow() const { return {&blocks_[reading_], current_}; }

  Database* database_;
  std::string name_;
  CursorType cursor_type_ = CursorType::kDriverDefault;
  LongDataUse long_data_use_;
  ColumnUse column_use_;
  bool long_numbers_ = false;

  ScannedStatement statement_text_;

  void* statement_ = nullptr;
  int opened_cursor_type_ = 0;
  bool executed_ = false;              // while describing, by a driver that describes only then
  bool fetch_without_scroll_ = false;  // the driver has no SQLFetchScroll
  std::vector<ResultColumn> columns_;
  std::vector<std::unique_ptr<Field>> fields_;
  size_t long_columns_ = 0;  // columns read as long data
  size_t long_text_bytes_ = LongDataUse::kWhole;  // of a memo value that are read

  // The row-by-row path binds the columns to one staging row and copies each
  // fetched row into its block; the block path binds them to the block.
  bool block_fetch_ = false;
  size_t block_rows_ = 0;
  std::vector<unsigned char> staging_;
  std::vector<SQLLEN> staging_indicators_;
  bool bound_ = false;
  bool unbind_for_long_data_ = false;
  SQLULEN rows_fetched_ = 0;
  std::vector<SQLUSMALLINT> row_status_;

  // The current row is in blocks_[reading_]; the next block is fetched into
  // the other.
  RowBlock blocks_[2];
  size_t reading_ = 0;
  size_t current_ = 0;  // row within the block being read
  int64_t blocks_filled_ = 0;
  int64_t fetched_ = 0;
  bool end_reported_ = false;
  bool eof_ = true;
};

// Days since 30 December 1899 (0 for a year, month or day of 0), with the time
// of day as the fraction, kept to the millisecond.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond);

}  // namespace odbc2vok::source
