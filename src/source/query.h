// The job's query: one SQL statement prepared, executed and described, then
// its chosen columns bound and walked once, through blocks of rows. Each
// row, and each failure, comes in the order the driver delivered them: a
// failed fetch after the rows before it. Owns its ODBC statement, its
// columns and its row blocks (two unless told otherwise) from the open to the
// close. Its connection must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "source/column_values.h"
#include "source/field_type.h"
#include "source/read_options.h"
#include "source/row_block.h"
#include "source/statement_text.h"

namespace odbc2vok::source {

class Database;

// A result column as the description of the statement tells it: what the
// caller plans its use of the column by.
struct DescribedColumn {
  // Where the column has a field: the field's name, in the job's code page,
  // unique within the result without regard to case (a suffix "_1", "_2"...
  // where the driver repeats one). Else the name as the driver gave it. A
  // control character (a line break) of the driver's name is a blank.
  std::string name;
  bool has_field = false;
  FieldType type = FieldType::kUnknown;
  int size = 0;
  int display_width = 0;         // of the field, in characters
  bool number_text = false;      // a decimal or numeric column: text that is a number
  bool single_precision = false; // a single-precision floating-point column (REAL)
  bool date_only = false;        // a timestamp of a column that holds dates
};

// Values for the statement's parameters: each a name, as the parameter scan
// finds it (compared without regard to case), and its text in the job's code
// page.
using ParameterValues = std::vector<std::pair<std::string, std::string>>;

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
  // True: BIGINT columns are 64-bit integer fields. False (the default): they
  // get no field. REQUIRES: the query is closed.
  void SetLongNumbers(bool long_numbers);

  // Seconds the statement's execute and each fetch may take, which a driver
  // that keeps the limit itself is told; 0 (the default): none.
  // REQUIRES: the query is closed.
  void SetTimeLimit(int seconds) { time_limit_seconds_ = seconds; }

  // Where the row blocks are kept, and how many. REQUIRES: the query is closed.
  void SetBlockStorage(const BlockStorage& storage);

  // Replaces the statement; closes the query when it is open.
  void SetSQLText(const std::string& text);
  // The values bound to the statement's parameters at each open, whatever
  // the statement; none by default, and then a statement with a parameter
  // fails to open. A value no parameter takes fails the open as well.
  // REQUIRES: the query is closed.
  void SetParameterValues(ParameterValues values);

  // Prepares, runs and describes the statement: Columns() tell the result.
  void Describe();
  // Binds the columns |reads| names and fetches the first block, so that a
  // statement whose first row fails, fails here. REQUIRES: described, and
  // one entry of |reads| a column.
  void Read(const ColumnReads& reads);
  void Close();

  bool Eof() const { return eof_; }
  // Every result column, with a field or without, in column order.
  const std::vector<DescribedColumn>& Columns() const { return columns_; }
  // The values of column |index| (from 0), which Read bound. REQUIRES: read.
  const ColumnValues& Values(size_t index) const;
  // Block by block: the current block, and a move to the next, which is
  // fetched into the block after the current one, the blocks taken in turn.
  // At the end the last block stays current.
  const RowBlock& CurrentBlock() const { return blocks_[reading_]; }
  // The query's blocks by index: the current one is CurrentBlockIndex().
  size_t CurrentBlockIndex() const { return reading_; }
  const RowBlock& Block(size_t index) const { return blocks_[index % blocks_.size()]; }
  // The blocks taken in turn. REQUIRES: open.
  size_t BlockCount() const { return blocks_.size(); }
  // True when the driver delivers each block in one fetch call; false where
  // the rows come one a call. REQUIRES: read.
  bool FetchesBlocks() const;
  // A failed fetch fails the move onto its block, or past the rows it
  // delivered before it failed.
  void NextBlock();
  // The rows the statement delivered. REQUIRES: Eof().
  int64_t RecordCount() const;

 private:
  // The statement, its columns and its fetcher, from the open to the close.
  struct OpenStatement;

  bool Active() const { return open_ != nullptr; }
  void Prepare();
  void Bind(const ColumnReads& reads);
  // Closes the query and raises the failure being handled. REQUIRES: called
  // from a catch block.
  [[noreturn]] void FailOpen();
  void FillBlock(RowBlock& block);

  Database* database_;
  std::string name_;
  CursorType cursor_type_ = CursorType::kDriverDefault;
  bool long_numbers_ = false;
  int time_limit_seconds_ = 0;
  BlockStorage storage_;
  ScannedStatement statement_text_;
  ParameterValues parameter_values_;

  std::unique_ptr<OpenStatement> open_;
  std::vector<DescribedColumn> columns_;
  std::vector<std::unique_ptr<ColumnValues>> values_;  // null for a column not read

  // The current block is blocks_[reading_]; the next is fetched into the
  // one after it. A block's failure waits until its rows are read.
  std::vector<RowBlock> blocks_ = std::vector<RowBlock>(2);
  size_t reading_ = 0;
  int64_t fetched_ = 0;  // kept from the close
  bool eof_ = true;
};

}  // namespace odbc2vok::source
