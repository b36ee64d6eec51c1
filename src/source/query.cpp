#include "source/query.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/code_page.h"
#include "common/convert.h"
#include "common/text.h"
#include "source/column_binding.h"
#include "source/database.h"
#include "source/errors.h"
#include "source/odbc_api.h"
#include "source/odbc_check.h"
#include "source/result_column.h"
#include "source/statement_text.h"

namespace odbc2vok::source {


namespace {

// Rows fetched into one block, one fetch call each.
constexpr size_t kRowsPerBlock = 20;
constexpr size_t kNameBuffer = 129;
// Field names hold at most 63 bytes; a longer one is cut before a character
// that does not fit whole.
constexpr size_t kMaxNameBytes = 63;
constexpr SQLLEN kLongDataPiece = 8192;
// Room that any fixed-size C type a driver may choose for SQL_C_DEFAULT fits in.
constexpr size_t kDefaultTypeRoom = 32;
constexpr size_t kGuidTextRoom = 39;
// Sizes outside this range are taken as its nearest end.
constexpr SQLLEN kMaxColumnSize = 65535;

SQLCHAR* Text(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }

std::string GuidText(const SQLGUID& guid) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace


// --- Query: settings and statement text ---------------------------------

Query::Query(Database* database, std::string name) : database_(database), name_(std::move(name)) {}

Query::~Query() { CloseQuietly(*this, &Query::Close); }

void Query::SetCursorType(CursorType type) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  cursor_type_ = type;
}

void Query::SetSQLText(const std::string& text) {
  Close();
  statement_text_ = ScanStatement(text);
}

// --- Query: open ------------------------------------------------------------

void Query::Open() {
  if (Active()) return;
  database_->Open();
  if (statement_text_.lines == 0 || statement_text_.text.size() < 2) {
    throw DatabaseError("No SQL statement available");
  }
  SQLHANDLE connection = database_->ConnectionHandle();
  SQLHANDLE statement = SQL_NULL_HANDLE;
  SQLRETURN result = api::SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
  CheckAllocation(result, statement, SQL_HANDLE_DBC, connection, "statement");
  statement_ = statement;
  database_->RegisterQuery(this);
  try {
    Require(SQL_HANDLE_DBC, connection, result, "SQLAllocHandle");
    Prepare();
    DescribeColumns();
    if (!statement_text_.parameters.empty()) {
      throw DatabaseError("No value for parameter '" + statement_text_.parameters.front() + "'");
    }
    if (statement_ == nullptr) throw DatabaseError("Error creating cursor handle");
    SQLHANDLE handle = statement_;
    Require(SQL_HANDLE_STMT, handle, api::SQLExecute(statement_), "SQLExecute");
    // Rows are fetched through their columns: a statement without any has
    // run, but has no result to export.
    if (columns_.empty()) throw DatabaseError("The statement returned no result columns");

    rows_.Reset(row_size_, kRowsPerBlock, long_columns_);
    bound_ = false;
    block_number_ = 0;
    fetched_ = 0;
    end_reported_ = false;
    current_ = 0;
    block_rows_ = 0;
    FetchBlock();
    MakeFields();
    eof_ = block_rows_ == 0;
  } catch (...) {
    CloseQuietly(*this, &Query::Close);
    throw;
  }
}

void Query::Prepare() {
  SQLHANDLE handle = statement_;
  const DriverInfo& props = database_->Driver();
  const int cursor =
      cursor_type_ == CursorType::kForwardOnly ? SQL_CURSOR_FORWARD_ONLY : props.preferred_cursor_type;
  auto attribute = [&](SQLINTEGER name, SQLULEN value, SQLINTEGER kind) {
    return api::SQLSetStmtAttr(statement_, name, reinterpret_cast<SQLPOINTER>(value), kind);
  };
  Require(SQL_HANDLE_STMT, handle, attribute(SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, SQL_IS_INTEGER), "SQLSetStmtAttr");
  Require(SQL_HANDLE_STMT, handle, attribute(SQL_ATTR_CURSOR_TYPE, static_cast<SQLULEN>(cursor), SQL_IS_UINTEGER), "SQLSetStmtAttr");
  // The export only reads.
  Require(SQL_HANDLE_STMT, handle, attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_IS_INTEGER), "SQLSetStmtAttr");
  opened_cursor_type_ = cursor;

  // The caller wrote the statement in the job's code page.
  std::string text = database_->ToDriver(statement_text_.text);
  // The first two prepares are tries whose results are not checked: on a
  // refusal the driver's preferred cursor, then read-only access once more,
  // are asked for (unchecked too), and only the third prepare's refusal fails.
  if (!Succeeded(api::SQLPrepare(statement_, Text(text), SQL_NTS))) {
    attribute(SQL_ATTR_CURSOR_TYPE, static_cast<SQLULEN>(props.preferred_cursor_type), SQL_IS_UINTEGER);
    opened_cursor_type_ = props.preferred_cursor_type;
    if (!Succeeded(api::SQLPrepare(statement_, Text(text), SQL_NTS))) {
      attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_IS_INTEGER);
      Require(SQL_HANDLE_STMT, handle, api::SQLPrepare(statement_, Text(text), SQL_NTS), "SQLPrepare");
    }
  }
}

void Query::DescribeColumns() {
  SQLHANDLE handle = statement_;
  SQLSMALLINT count = 0;
  Require(SQL_HANDLE_STMT, handle, api::SQLNumResultCols(statement_, &count), "SQLNumResultCols");

  // A statement without result columns is described by its target table.
  SQLHANDLE describer = statement_;
  LookupStatement second;
  if (count == 0 && !statement_text_.target_table.empty()) {
    second.handle() = AllocateHandle(SQL_HANDLE_STMT, SQL_HANDLE_DBC, database_->ConnectionHandle(), "statement");
    std::string text = database_->ToDriver("SELECT * FROM " + statement_text_.target_table);
    Require(SQL_HANDLE_STMT, second.handle(), api::SQLExecDirect(second.handle(), Text(text), SQL_NTS), "SQLExecDirect");
    Require(SQL_HANDLE_STMT, second.handle(), api::SQLNumResultCols(second.handle(), &count), "SQLNumResultCols");
    describer = second.handle();
  }

  AskTypeInfo();

  const DriverInfo& props = database_->Driver();
  const bool v3 = props.version3;
  const SQLLEN driver_character_bytes = platform::MaxCharacterBytes(platform::DriverCodePage());
  columns_.assign(static_cast<size_t>(std::max<SQLSMALLINT>(count, 0)), ResultColumn{});
  size_t offset = 0;
  long_columns_ = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    ResultColumn& column = columns_[i];
    column.number = static_cast<SQLUSMALLINT>(i + 1);
    // The descriptions are read unchecked: an unanswered request leaves a
    // zero or an empty name.
    char name[kNameBuffer] = {};
    SQLSMALLINT length = 0;
    SQLLEN number = 0;
    api::SQLColAttribute(describer, column.number, v3 ? SQL_DESC_NAME : SQL_COLUMN_NAME, name,
                         kNameBuffer, &length, &number);
    name[kNameBuffer - 1] = '\0';
    column.name = database_->FromDriver(name, kMaxNameBytes);
    number = 0;
    api::SQLColAttribute(describer, column.number, v3 ? SQL_DESC_TYPE : SQL_COLUMN_TYPE, name,
                         kNameBuffer, &length, &number);
    column.sql_type = number;
    SQLLEN s = 0;
    if (!HasFixedSize(column.sql_type)) {
      number = 0;
      api::SQLColAttribute(describer, column.number, v3 ? SQL_DESC_DISPLAY_SIZE : SQL_COLUMN_LENGTH,
                           name, kNameBuffer, &length, &number);
      s = std::clamp<SQLLEN>(number, 0, kMaxColumnSize);
    }
    column.size = s;

    const ColumnBinding binding = BindingFor(column.sql_type, s, props, driver_character_bytes);
    column.c_type = binding.c_type;
    column.data_type = binding.field_type;
    column.has_field = binding.has_field;
    column.field_size = binding.field_size;
    column.buffer_length = binding.buffer_length;
    column.long_data = binding.long_data;
    column.guid = binding.guid;

    if (column.long_data) {
      column.long_index = long_columns_++;
      continue;
    }
    column.area = static_cast<size_t>(std::max<SQLLEN>(column.buffer_length, 0));
    // A column the export never reads may still receive a fixed-size value of
    // the driver's choosing: give it room for any of them.
    if (column.c_type == SQL_C_DEFAULT) column.area = std::max(column.area, kDefaultTypeRoom);
    // A GUID arrives as 16 bytes and leaves as its 38-character text.
    if (column.c_type == SQL_C_GUID) column.area = std::max(column.area, kGuidTextRoom);
    column.offset = offset;
    offset += column.area + kIndicatorBytes;
  }
  row_size_ = offset;
}

void Query::AskTypeInfo() {
  // The answers shape nothing, and some drivers refuse these requests for
  // columns they serve well: no result of them may fail the open.
  SQLHANDLE connection = database_->ConnectionHandle();
  SQLHANDLE statement = SQL_NULL_HANDLE;
  if (!Succeeded(api::SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)) ||
      statement == SQL_NULL_HANDLE) {
    return;
  }
  // COLUMN_SIZE, the third column of the type table, of the date, time and
  // timestamp types, asked by their ODBC 2 codes.
  constexpr SQLUSMALLINT kColumnSizeColumn = 3;
  constexpr SQLSMALLINT kOdbc2DateTimeCodes[] = {9 /* date */, 10 /* time */, 11 /* timestamp */};
  SQLINTEGER column_size = 0;
  SQLLEN indicator = 0;
  api::SQLBindCol(statement, kColumnSizeColumn, SQL_C_LONG, &column_size, sizeof column_size, &indicator);
  bool first = true;
  for (SQLSMALLINT code : kOdbc2DateTimeCodes) {
    if (!first) api::SQLCloseCursor(statement);
    first = false;
    api::SQLGetTypeInfo(statement, code);
    api::SQLFetch(statement);
  }
  api::SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

// --- Query: fetching ------------------------------------------------------

void Query::BindColumns() {
  SQLHANDLE handle = statement_;
  for (ResultColumn& column : columns_) {
    if (column.long_data) continue;
    Require(SQL_HANDLE_STMT, handle,
                      api::SQLBindCol(statement_, column.number, column.c_type,
                                      rows_.Staging() + column.offset, column.buffer_length,
                                      &column.indicator), "SQLBindCol");
  }
  bound_ = true;
}

bool Query::FetchBlock() {
  size_t delivered = 0;
  const int64_t first_row = block_number_ * static_cast<int64_t>(kRowsPerBlock) + 1;
  for (size_t slot = 0; slot < kRowsPerBlock; ++slot) {
    if (!FetchRow(slot, first_row + static_cast<int64_t>(slot), slot == 0)) break;
    ++delivered;
  }
  if (delivered == 0) return false;  // the rows of the previous block stay
  block_rows_ = delivered;
  current_ = 0;
  ++block_number_;
  return true;
}

bool Query::FetchRow(size_t slot, int64_t row_number, bool first_of_block) {
  if (!bound_) BindColumns();
  // Rows are asked for by their absolute number, so that a scrollable cursor
  // delivers each row once whatever the driver does with its position; a
  // forward-only cursor can only go on. A driver that sees deletions keeps
  // its position meaningful, so within a block, and at the start of a later
  // block when no long data moved the cursor, it is asked for the next row.
  const bool deletions_seen = database_->Driver().deletions_seen;
  SQLSMALLINT orientation = SQL_FETCH_ABSOLUTE;
  SQLLEN offset = static_cast<SQLLEN>(row_number);
  if (opened_cursor_type_ == SQL_CURSOR_FORWARD_ONLY) {
    orientation = SQL_FETCH_NEXT;
  } else if (first_of_block) {
    if (block_number_ > 0 && deletions_seen && long_columns_ == 0 && !end_reported_) {
      orientation = SQL_FETCH_NEXT;
    }
  } else if (deletions_seen) {
    orientation = SQL_FETCH_NEXT;
  }
  if (orientation == SQL_FETCH_NEXT) offset = 0;

  SQLRETURN result = api::SQLFetchScroll(statement_, orientation, offset);
  if (result == SQL_NO_DATA) {
    end_reported_ = true;
    return false;
  }
  // A refused fetch must not pass for the end of the result: report the
  // driver's reasons, or say that it gave none.
  SQLHANDLE handle = statement_;
  if (!CheckResult(SQL_HANDLE_STMT, handle, result)) {
    throw OdbcError("Fetching row " + std::to_string(row_number) +
                     " failed without a diagnostic record (return code " + std::to_string(result) + ")");
  }

  unsigned char* image = rows_.Staging();
  for (ResultColumn& column : columns_) {
    if (column.long_data) continue;
    // The row image keeps the low 16 bits of the length/indicator.
    int16_t low = static_cast<int16_t>(column.indicator & 0xFFFF);
    std::memcpy(image + column.offset + column.area, &low, sizeof low);
    if (column.guid && low != SQL_NULL_DATA && low != 0) {
      SQLGUID guid;
      std::memcpy(&guid, image + column.offset, sizeof guid);
      std::string text = GuidText(guid);
      std::memset(image + column.offset, 0, column.area);
      std::memcpy(image + column.offset, text.data(), std::min(text.size(), column.area - 1));
    }
  }
  rows_.Keep(slot);
  ++fetched_;
  ReadLongData(slot);
  return true;
}

void Query::ReadLongData(size_t slot) {
  if (long_columns_ == 0) return;
  SQLHANDLE handle = statement_;
  char piece[kLongDataPiece];
  for (ResultColumn& column : columns_) {
    if (!column.long_data) continue;
    std::string& value = rows_.LongValue(slot, column.long_index);
    value.clear();  // the value of the row this slot held before is released here
    api::SQLFreeStmt(statement_, SQL_UNBIND);  // unchecked; the columns are bound again before the next fetch
    bound_ = false;
    if (opened_cursor_type_ != SQL_CURSOR_FORWARD_ONLY) {
      Require(SQL_HANDLE_STMT, handle, api::SQLSetPos(statement_, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), "SQLSetPos");
    }
    const SQLLEN piece_size = column.c_type == SQL_C_CHAR ? kLongDataPiece - 1 : kLongDataPiece;
    for (;;) {
      std::memset(piece, 0, sizeof piece);
      SQLLEN length = 0;
      SQLRETURN result = api::SQLGetData(statement_, column.number, column.c_type, piece, kLongDataPiece, &length);
      if (result == SQL_NO_DATA) break;  // nothing more to read
      // A refusal must not pass for the end of the value.
      Require(SQL_HANDLE_STMT, handle, result, "SQLGetData");
      if (length > piece_size || length == SQL_NO_TOTAL) {
        // More follows; a driver that cannot tell how much sends it all the same.
        value.append(piece, static_cast<size_t>(piece_size));
        continue;
      }
      if (length > 0) value.append(piece, static_cast<size_t>(length));
      break;
    }
  }
}

void Query::MakeFields() {
  fields_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ResultColumn& column = columns_[i];
    if (!column.has_field) continue;
    if (column.name.empty()) throw DatabaseError(name_ + ": Field name missing");
    if ((column.sql_type == SQL_BINARY || column.sql_type == SQL_VARBINARY) && column.size == 0) {
      throw DatabaseError("Invalid field size");
    }
    auto field = std::make_unique<Field>();
    field->type_ = column.data_type;
    field->size_ = column.field_size;
    field->number_ = column.number;
    field->query_ = this;
    field->column_ = i;
    switch (column.data_type) {
      case FieldType::kString: field->display_width_ = column.field_size; break;
      case FieldType::kDate: case FieldType::kTime: field->display_width_ = 10; break;
      case FieldType::kDateTime: field->display_width_ = 18; break;
      case FieldType::kBoolean: field->display_width_ = 5; break;
      default: field->display_width_ = 10; break;
    }
    std::string name = column.name;
    auto taken = [&](const std::string& candidate) {
      return std::any_of(fields_.begin(), fields_.end(),
                         [&](const auto& f) { return SameText(f->name(), candidate); });
    };
    for (int k = 1; taken(name); ++k) name = column.name + "_" + std::to_string(k);
    field->name_ = name;
    fields_.push_back(std::move(field));
  }
}

const unsigned char* Query::CurrentRow() const { return rows_.Row(current_); }

const std::string& Query::LongValue(size_t column) const {
  return rows_.LongValue(current_, columns_[column].long_index);
}

void Query::Next() {
  if (eof_) return;
  if (current_ + 1 < block_rows_) {
    ++current_;
    return;
  }
  if (end_reported_ || !FetchBlock()) eof_ = true;
}

void Query::Close() {
  if (!Active()) return;
  fields_.clear();
  columns_.clear();
  rows_.Release();
  block_rows_ = 0;
  eof_ = true;
  SQLHANDLE statement = statement_;
  statement_ = nullptr;
  database_->UnregisterQuery(this);
  api::SQLCloseCursor(statement);  // unchecked: a statement that never opened a cursor refuses it
  Require(SQL_HANDLE_STMT, statement, api::SQLFreeHandle(SQL_HANDLE_STMT, statement), "SQLFreeHandle");
}

}  // namespace odbc2vok::source
