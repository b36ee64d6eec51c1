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

namespace odbc2vok {

class TODBCDatabase;
class TODBCQuery;

enum TLwCursorType { lwctODBC98Default, lwctDynamic, lwctKeySetDriven, lwctStatic, lwctForwardOnly };
enum TODBCBlobCacheType { bcNoCache, bcCacheAsNeeded, bcCacheAll };

// Room for the decimal form of any 64-bit integer.
using NumberText = char[24];

// One result column as the export reads it: type, name, width and the value in
// the query's current row. Owned by the query; valid until it closes.
class TField {
 public:
  TFieldType DataType = ftUnknown;
  std::string FieldName;
  int Size = 0;
  int DisplayWidth = 0;
  int FieldNo = 0;  // the column number, from 1

  bool IsNull() const;
  std::string AsString() const;
  double AsFloat() const;
  double AsDateTime() const;
  // AsString without a copy: a view of the row image or long-data value, or of
  // |scratch| for numbers. Valid until the query moves or closes.
  std::string_view TextView(NumberText& scratch) const;

 private:
  friend class TODBCQuery;
  const TODBCQuery* query_ = nullptr;
  size_t column_ = 0;  // index of the column description
};

class TODBCQuery {
 public:
  explicit TODBCQuery(TODBCDatabase* database);
  TODBCQuery(const TODBCQuery&) = delete;
  TODBCQuery& operator=(const TODBCQuery&) = delete;
  ~TODBCQuery();

  std::string Name;

  // REQUIRES for the setters: the query is closed.
  TLwCursorType CursorType() const { return cursor_type_; }
  void SetCursorType(TLwCursorType type);
  bool CacheAll() const { return cache_all_; }
  void SetCacheAll(bool cache_all);

  TODBCBlobCacheType CacheBlobs = bcCacheAll;
  bool UniDirectional = false;
  bool RequestLive = false;
  bool ParamCheck = true;
  int RowSetSize() const { return row_set_size_; }
  void SetRowSetSize(int rows) {
    if (rows > 0) row_set_size_ = rows;
  }

  // Replaces the statement; closes the query when it is open.
  void SetSQLText(const std::string& text);
  const std::vector<std::string>& SQL() const { return sql_; }
  // The lines joined, each followed by CR LF, after the parameter scan.
  const std::string& StatementText() const { return statement_text_; }
  const std::vector<std::string>& ParamNames() const { return param_names_; }
  const std::string& TargetTable() const { return target_table_; }

  void Open();
  void Close();
  bool Active() const { return statement_ != nullptr; }

  bool Eof() const { return eof_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const TField& Fields(int index) const { return *fields_[static_cast<size_t>(index)]; }
  void Next();
  // The rows the statement delivered. REQUIRES: Eof().
  int64_t RecordCount() const { return fetched_; }

  // What the statement's cursor was opened with (an ODBC cursor type number).
  int OpenedCursorType() const { return opened_cursor_type_; }

 private:
  friend class TField;
  struct Column;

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

  TODBCDatabase* database_;
  TLwCursorType cursor_type_ = lwctODBC98Default;
  bool cache_all_ = false;
  int row_set_size_ = 20;

  std::vector<std::string> sql_;
  std::string statement_text_;
  std::vector<std::string> param_names_;
  std::string target_table_;

  void* statement_ = nullptr;
  int opened_cursor_type_ = 0;
  bool read_only_ = true;
  std::vector<Column> columns_;
  std::vector<std::unique_ptr<TField>> fields_;
  size_t row_size_ = 0;
  std::vector<unsigned char> row_buffer_;
  std::vector<unsigned char> block_;
  // Long-data values of the rows in the block: [slot][long column].
  std::vector<std::vector<std::string>> long_values_;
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

}  // namespace odbc2vok
