#include "source/query.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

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

// Rows in one row block, fetched in one call where the driver fetches blocks
// and one call a row where it does not. Blocks hold as many rows as fit in
// about kBlockBytes, at most kMaxBlockRows and at least kMinBlockRows where
// that many fit, so that wide rows keep memory small and narrow ones take
// few calls. Whole long values, which may be of any size, keep blocks at
// kMinBlockRows.
constexpr size_t kMinBlockRows = 20;
constexpr size_t kMaxBlockRows = 500;
constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kNameBuffer = 129;
// Field names hold at most 63 bytes; a longer one is cut before a character
// that does not fit whole.
constexpr size_t kMaxNameBytes = 63;
constexpr SQLLEN kLongDataPiece = 8192;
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

// Turns a GUID column's structure, as fetched into |value|, into its text.
void WriteGuidText(const ResultColumn& column, unsigned char* value, SQLLEN indicator) {
  const int16_t low = LowIndicator(indicator);
  if (low == SQL_NULL_DATA || low == 0) return;
  SQLGUID guid;
  std::memcpy(&guid, value, sizeof guid);
  const std::string text = GuidText(guid);
  std::memset(value, 0, column.area);
  std::memcpy(value, text.data(), std::min(text.size(), column.area - 1));
}

// The display width of a field: its size for text, its class's default for
// every other field type.
int DisplayWidth(FieldType type, int field_size) {
  switch (type) {
    case FieldType::kString: return field_size;
    case FieldType::kDate: case FieldType::kTime: return 10;
    case FieldType::kDateTime: return 18;
    case FieldType::kBoolean: return 5;
    case FieldType::kMemo: return kMemoDisplayWidth;
    default: return 10;
  }
}

// A fetch that failed, and whose driver did not say why, must not pass for
// the end of the result.
[[noreturn]] void FailFetchWithoutRecord(int64_t row, SQLRETURN result) {
  throw OdbcError("Fetching row " + std::to_string(row) + " failed without a diagnostic record (return code " +
                  std::to_string(result) + ")");
}

}  // namespace


// --- Query: settings and statement text ---------------------------------

Query::Query(Database* database, std::string name) : database_(database), name_(std::move(name)) {}

Query::~Query() { CloseQuietly(*this, &Query::Close); }

void Query::SetCursorType(CursorType type) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  cursor_type_ = type;
}

void Query::SetColumnUse(const ColumnUse& use) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  column_use_ = use;
}

void Query::SetLongNumbers(bool long_numbers) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  long_numbers_ = long_numbers;
}

int Query::ColumnCount() const { return static_cast<int>(columns_.size()); }

const std::string& Query::ColumnName(int index) const { return columns_[static_cast<size_t>(index)].name; }

void Query::SetLongDataUse(const LongDataUse& use) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  long_data_use_ = use;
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
  executed_ = false;
  fetch_without_scroll_ = false;
  database_->RegisterQuery(this);
  try {
    Require(SQL_HANDLE_DBC, connection, result, "SQLAllocHandle");
    Prepare();
    DescribeColumns();
    if (!statement_text_.parameters.empty()) {
      throw DatabaseError("No value for parameter '" + statement_text_.parameters.front() + "'");
    }
    if (statement_ == nullptr) throw DatabaseError("Error creating cursor handle");
    if (!executed_) {
      SQLHANDLE handle = statement_;
      Require(SQL_HANDLE_STMT, handle, api::SQLExecute(statement_), "SQLExecute");
    }
    // Rows are fetched through their columns: a statement without any has
    // run, but has no result to export.
    if (columns_.empty()) throw DatabaseError("The statement returned no result columns");

    block_rows_ = BlockRows();
    ChooseFetchPath();
    std::vector<size_t> areas;
    std::vector<size_t> long_limits;
    for (const ResultColumn& column : columns_) {
      if (!column.read) continue;
      if (column.long_data) {
        long_limits.push_back(LongDataLimit(column));
      } else {
        areas.push_back(column.area);
      }
    }
    for (RowBlock& block : blocks_) block.Reset(areas, block_rows_, long_limits);
    bound_ = false;
    blocks_filled_ = 0;
    fetched_ = 0;
    end_reported_ = false;
    reading_ = 0;
    current_ = 0;
    // The first block is fetched here, so that a statement whose first row
    // fails, fails to open.
    FillBlock(blocks_[0]);
    if (blocks_[0].rows == 0 && blocks_[0].failure) std::rethrow_exception(blocks_[0].failure);
    MakeFields();
    eof_ = blocks_[0].rows == 0;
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
  if (count == 0 && statement_text_.parameters.empty()) {
    // Some drivers describe a statement only once it has run: it is run
    // now, and not again. (A statement with parameters fails before it runs.)
    Require(SQL_HANDLE_STMT, handle, api::SQLExecute(statement_), "SQLExecute");
    executed_ = true;
    Require(SQL_HANDLE_STMT, handle, api::SQLNumResultCols(statement_, &count), "SQLNumResultCols");
  }

  // A statement still without result columns is described by its target
  // table.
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
  size_t bound = 0;
  size_t read_room = 0;  // the caller's room taken by the columns before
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
    if (v3 && column.sql_type == SQL_DATETIME) {
      // The verbose code is the same for dates, times and timestamps; a time
      // of day read as a timestamp would carry the day the job ran, so a
      // column whose concise code says time stays a time.
      number = 0;
      api::SQLColAttribute(describer, column.number, SQL_DESC_CONCISE_TYPE, name, kNameBuffer, &length, &number);
      if (number == SQL_TYPE_TIME || number == SQL_TIME) column.sql_type = number;
      // A date is still read as a timestamp, but told as the date it is.
      column.date_only = number == SQL_TYPE_DATE;
    }
    SQLLEN s = 0;
    if (!HasFixedSize(column.sql_type)) {
      number = 0;
      api::SQLColAttribute(describer, column.number, v3 ? SQL_DESC_DISPLAY_SIZE : SQL_COLUMN_LENGTH,
                           name, kNameBuffer, &length, &number);
      if (number <= 0 && HasCharacterSize(column.sql_type)) number = CharacterSize(describer, column.number, v3);
      s = std::clamp<SQLLEN>(number, 0, kMaxColumnSize);
    }
    column.size = s;

    const ColumnBinding binding = BindingFor(column.sql_type, s, props, driver_character_bytes, long_numbers_);
    column.c_type = binding.c_type;
    column.data_type = binding.field_type;
    column.has_field = binding.has_field;
    column.field_size = binding.field_size;
    column.buffer_length = binding.buffer_length;
    column.long_data = binding.long_data;
    column.guid = binding.guid;
    column.number_text = binding.number_text;

    column.read = ReadsColumn(column, read_room);
    if (!column.read) continue;
    if (column.long_data) {
      column.long_index = long_columns_++;
      continue;
    }
    column.area = binding.area;
    column.block_fetchable = binding.block_fetchable;
    column.offset = offset;
    column.bound_index = bound++;
    offset += column.area;
  }
  staging_.assign(offset, 0);
  staging_indicators_.assign(bound, 0);
  // A memo value is read as far as its first characters can reach, in the
  // driver's widest characters, with room to spare: a character of the job's
  // code page may be composed of several of the driver's (1258 composes a
  // letter and its marks), and a value cut inside a character must not show
  // the cut where the field still has room.
  long_text_bytes_ = LongDataUse::kWhole;
  if (long_data_use_.memo_characters != LongDataUse::kWhole) {
    long_text_bytes_ = (long_data_use_.memo_characters + 1) * 4 * static_cast<size_t>(driver_character_bytes);
  }
}

bool Query::ReadsColumn(const ResultColumn& column, size_t& room) const {
  if (!column_use_.reads) return true;
  if (!column.has_field || room >= column_use_.cut_off) return false;
  const int display_width = DisplayWidth(column.data_type, column.field_size);
  if (column_use_.width) room += column_use_.width(column.data_type, display_width);
  return column_use_.reads(column.data_type);
}

SQLLEN Query::CharacterSize(SQLHANDLE describer, SQLUSMALLINT column, bool display_size_asked) {
  // A driver that gives no size where it was asked may give it elsewhere:
  // its display size, then its column size. Unchecked as the first request.
  char buffer[kNameBuffer] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  if (!display_size_asked) {
    api::SQLColAttribute(describer, column, SQL_DESC_DISPLAY_SIZE, buffer, kNameBuffer, &length, &number);
    if (number > 0) return number;
  }
  SQLSMALLINT type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  api::SQLDescribeCol(describer, column, reinterpret_cast<SQLCHAR*>(buffer), kNameBuffer, &length, &type, &size,
                      &digits, &nullable);
  return static_cast<SQLLEN>(std::min<SQLULEN>(size, kMaxColumnSize));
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

size_t Query::BlockRows() const {
  size_t row_bytes = staging_.size() + staging_indicators_.size() * sizeof(SQLLEN);
  for (const ResultColumn& column : columns_) {
    if (!column.read || !column.long_data) continue;
    const size_t limit = LongDataLimit(column);
    if (limit == RowBlock::kUnbounded) return kMinBlockRows;
    row_bytes += limit;
  }
  // The budget holds for wide rows too: at least one row, and the minimum
  // only where it fits.
  const size_t fitting = kBlockBytes / std::max<size_t>(row_bytes, 1);
  return std::clamp(fitting, std::min(kMinBlockRows, std::max<size_t>(fitting, 1)), kMaxBlockRows);
}

bool Query::ReadsLongData(const ResultColumn& column) const {
  return column.read && column.long_data && (column.data_type != FieldType::kBlob || long_data_use_.blobs);
}

size_t Query::LongDataLimit(const ResultColumn& column) const {
  if (!ReadsLongData(column)) return 0;
  if (column.data_type == FieldType::kMemo && long_text_bytes_ != LongDataUse::kWhole) return long_text_bytes_;
  return RowBlock::kUnbounded;
}

void Query::ChooseFetchPath() {
  block_fetch_ = false;
  const bool reads_long_data = std::any_of(columns_.begin(), columns_.end(),
                                           [this](const ResultColumn& c) { return ReadsLongData(c); });
  const unsigned extensions = reads_long_data ? GetDataExtensions(database_->ConnectionHandle()) : 0;
  // A driver may read unbound columns only after the last bound one: then
  // the columns are unbound before long data is read, and bound again before
  // the next fetch.
  unbind_for_long_data_ = false;
  if ((extensions & SQL_GD_ANY_COLUMN) == 0) {
    SQLUSMALLINT last_bound = 0;
    for (const ResultColumn& column : columns_) {
      if (column.Bound()) last_bound = column.number;
    }
    for (const ResultColumn& column : columns_) {
      if (ReadsLongData(column) && column.number < last_bound) unbind_for_long_data_ = true;
    }
  }

  // Blocks are fetched on a forward-only cursor of an ODBC 3 driver, when no
  // long data is read after each fetch: positioning on a row of a block to
  // read its long data costs some drivers a walk through the whole result
  // (MariaDB's seeks its rows from the first), whether or not they offer it.
  if (opened_cursor_type_ != SQL_CURSOR_FORWARD_ONLY || !database_->Driver().version3 || reads_long_data) return;
  // The driver lays a block's values out by its own element sizes.
  for (const ResultColumn& column : columns_) {
    if (column.Bound() && !column.block_fetchable) return;
  }

  SQLHANDLE handle = statement_;
  auto attribute = [&](SQLINTEGER name, SQLPOINTER value) {
    return api::SQLSetStmtAttr(statement_, name, value, SQL_IS_POINTER);
  };
  // A driver that takes another block size than the one asked (01S02) has
  // set it all the same: one row a call is asked for again, and must be
  // granted, since the rows would overrun the staging row otherwise.
  const SQLRETURN size = attribute(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block_rows_));
  if (size == SQL_SUCCESS) {
    row_status_.assign(block_rows_, SQL_ROW_NOROW);
    if (Succeeded(attribute(SQL_ATTR_ROWS_FETCHED_PTR, &rows_fetched_)) &&
        Succeeded(attribute(SQL_ATTR_ROW_STATUS_PTR, row_status_.data()))) {
      block_fetch_ = true;
      return;
    }
    attribute(SQL_ATTR_ROWS_FETCHED_PTR, nullptr);  // unchecked: the block size decides
    attribute(SQL_ATTR_ROW_STATUS_PTR, nullptr);
  }
  if (size != SQL_ERROR) {
    Require(SQL_HANDLE_STMT, handle, attribute(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1)),
            "SQLSetStmtAttr");
  }
}

void Query::FillBlock(RowBlock& block) {
  block.Clear();
  try {
    if (block_fetch_) {
      FetchRowset(block);
    } else {
      for (size_t row = 0; row < block.Capacity() && !block.end; ++row) {
        if (!FetchRow(block, row == 0)) block.end = true;
      }
    }
  } catch (...) {
    block.failure = std::current_exception();
  }
  ++blocks_filled_;
}

// One fetch call delivers the block. A row whose status is an error fails
// where it stands: the rows before it are delivered, the failure after them.
void Query::FetchRowset(RowBlock& block) {
  SQLHANDLE handle = statement_;
  // The row-by-row path needs no zeroing: it copies each value area whole
  // from the staging row, which starts every fetch cleared.
  block.ZeroValues();
  for (ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    Require(SQL_HANDLE_STMT, handle,
            api::SQLBindCol(statement_, column.number, column.c_type, block.Value(column.bound_index, 0),
                            column.buffer_length, block.Indicator(column.bound_index, 0)),
            "SQLBindCol");
  }
  const int64_t first_row = fetched_ + 1;
  rows_fetched_ = 0;
  std::fill(row_status_.begin(), row_status_.end(), static_cast<SQLUSMALLINT>(SQL_ROW_NOROW));
  const SQLRETURN result = Fetch(SQL_FETCH_NEXT, 0);
  if (result == SQL_NO_DATA) {
    end_reported_ = true;
    block.end = true;
    return;
  }
  if (!CheckResult(SQL_HANDLE_STMT, handle, result)) FailFetchWithoutRecord(first_row, result);
  const size_t delivered = std::min<size_t>(rows_fetched_, block.Capacity());
  size_t rows = 0;
  std::exception_ptr row_failure;
  for (; rows < delivered; ++rows) {
    const SQLUSMALLINT status = row_status_[rows];
    if (status == SQL_ROW_NOROW) break;
    if (status == SQL_ROW_ERROR) {
      // The reasons stand on the statement until its next call.
      try {
        RaiseDiagnostics(SQL_HANDLE_STMT, handle, false);
        FailFetchWithoutRecord(first_row + static_cast<int64_t>(rows), result);
      } catch (...) {
        row_failure = std::current_exception();
      }
      break;
    }
  }
  // A success without a row must not pass for the end of the result.
  if (rows == 0 && !row_failure) {
    throw OdbcError("Fetching row " + std::to_string(first_row) +
                    " failed: the driver reported success but delivered no row");
  }
  // Long-data columns, if any, are ones the caller does not read; GUID
  // columns are never fetched in blocks.
  block.rows = rows;
  fetched_ += static_cast<int64_t>(rows);
  if (row_failure) std::rethrow_exception(row_failure);
}

SQLRETURN Query::Fetch(SQLSMALLINT orientation, SQLLEN offset) {
  if (!fetch_without_scroll_) {
    const SQLRETURN result = api::SQLFetchScroll(statement_, orientation, offset);
    if (result != SQL_ERROR || fetched_ > 0) return result;
    // A driver without SQLFetchScroll says so (IM001) on the first call; it
    // can still go forward, with SQLFetch. Any other refusal is raised from
    // the records read here, as the caller's check would raise it.
    const std::vector<DiagnosticRecord> records = ReadDiagnostics(SQL_HANDLE_STMT, statement_);
    const bool missing = std::any_of(records.begin(), records.end(),
                                     [](const DiagnosticRecord& record) { return record.state == "IM001"; });
    if (!missing) {
      RaiseRecords(records);
      FailFetchWithoutRecord(1, result);
    }
    if (orientation != SQL_FETCH_NEXT) {
      throw DatabaseError("The driver cannot fetch from a scrollable cursor: it does not offer SQLFetchScroll");
    }
    fetch_without_scroll_ = true;
  }
  return api::SQLFetch(statement_);
}

void Query::BindStaging() {
  SQLHANDLE handle = statement_;
  for (ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    Require(SQL_HANDLE_STMT, handle,
                      api::SQLBindCol(statement_, column.number, column.c_type,
                                      staging_.data() + column.offset, column.buffer_length,
                                      &staging_indicators_[column.bound_index]), "SQLBindCol");
  }
  bound_ = true;
}

bool Query::FetchRow(RowBlock& block, bool first_of_block) {
  if (!bound_) BindStaging();
  const int64_t row_number = fetched_ + 1;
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
    if (blocks_filled_ > 0 && deletions_seen && long_columns_ == 0 && !end_reported_) {
      orientation = SQL_FETCH_NEXT;
    }
  } else if (deletions_seen) {
    orientation = SQL_FETCH_NEXT;
  }
  if (orientation == SQL_FETCH_NEXT) offset = 0;

  SQLRETURN result = Fetch(orientation, offset);
  if (result == SQL_NO_DATA) {
    end_reported_ = true;
    return false;
  }
  // A refused fetch must not pass for the end of the result: report the
  // driver's reasons, or say that it gave none.
  SQLHANDLE handle = statement_;
  if (!CheckResult(SQL_HANDLE_STMT, handle, result)) FailFetchWithoutRecord(row_number, result);

  const size_t row = block.rows;
  for (const ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    unsigned char* value = block.Value(column.bound_index, row);
    const SQLLEN indicator = staging_indicators_[column.bound_index];
    std::memcpy(value, staging_.data() + column.offset, column.area);
    *block.Indicator(column.bound_index, row) = indicator;
    if (column.guid) WriteGuidText(column, value, indicator);
  }
  // The staging row starts each fetch cleared, as a block does. (A result
  // of long-data columns alone has none.)
  if (!staging_.empty()) std::memset(staging_.data(), 0, staging_.size());
  ++fetched_;
  ReadLongData(block, row);
  ++block.rows;
  return true;
}

void Query::ReadLongData(RowBlock& block, size_t row) {
  SQLHANDLE handle = statement_;
  for (ResultColumn& column : columns_) {
    if (!ReadsLongData(column)) continue;
    // Unchecked: the columns are bound again before the next fetch.
    if (unbind_for_long_data_) {
      api::SQLFreeStmt(statement_, SQL_UNBIND);
      bound_ = false;
    }
    if (opened_cursor_type_ != SQL_CURSOR_FORWARD_ONLY) {
      Require(SQL_HANDLE_STMT, handle, api::SQLSetPos(statement_, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), "SQLSetPos");
    }
    ReadLongValue(column, block, row);
  }
}

// Reads |column|'s value in the current row into the block's |row|, in
// pieces, as far as the caller uses it.
void Query::ReadLongValue(const ResultColumn& column, RowBlock& block, size_t row) {
  SQLHANDLE handle = statement_;
  const size_t limit = LongDataLimit(column);
  const bool text = column.c_type == SQL_C_CHAR;
  char piece[kLongDataPiece];
  size_t read = 0;
  while (read < limit) {
    // What a piece can hold: the buffer, less the terminating zero of text.
    const size_t want = std::min(limit - read, static_cast<size_t>(text ? kLongDataPiece - 1 : kLongDataPiece));
    const SQLLEN buffer = static_cast<SQLLEN>(want + (text ? 1 : 0));
    std::memset(piece, 0, static_cast<size_t>(buffer));
    SQLLEN length = 0;
    SQLRETURN result = api::SQLGetData(statement_, column.number, column.c_type, piece, buffer, &length);
    if (result == SQL_NO_DATA) break;  // nothing more to read
    // A refusal must not pass for the end of the value.
    Require(SQL_HANDLE_STMT, handle, result, "SQLGetData");
    if (length == SQL_NO_TOTAL || (length > 0 && static_cast<size_t>(length) > want)) {
      // More follows; a driver that cannot tell how much sends it all the same.
      block.AppendLongValue(row, column.long_index, piece, want);
      read += want;
      continue;
    }
    if (length > 0) block.AppendLongValue(row, column.long_index, piece, static_cast<size_t>(length));
    break;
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
    field->display_width_ = DisplayWidth(column.data_type, column.field_size);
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

void Query::Next() {
  if (eof_) return;
  RowBlock& read = blocks_[reading_];
  if (current_ + 1 < read.rows) {
    ++current_;
    return;
  }
  // Past the block's last row, which stays current at the end: the block's
  // failure, its end, or the next block.
  if (read.failure) {
    eof_ = true;
    std::rethrow_exception(std::exchange(read.failure, nullptr));
  }
  if (read.end) {
    eof_ = true;
    return;
  }
  RowBlock& next = blocks_[1 - reading_];
  FillBlock(next);
  if (next.rows == 0) {
    eof_ = true;
    if (next.failure) std::rethrow_exception(std::exchange(next.failure, nullptr));
    return;
  }
  reading_ = 1 - reading_;
  current_ = 0;
}

void Query::NextBlock() {
  if (eof_) return;
  current_ = std::max<size_t>(blocks_[reading_].rows, 1) - 1;
  Next();
}

void Query::Close() {
  if (!Active()) return;
  fields_.clear();
  columns_.clear();
  for (RowBlock& block : blocks_) block.Release();
  eof_ = true;
  SQLHANDLE statement = statement_;
  statement_ = nullptr;
  database_->UnregisterQuery(this);
  api::SQLCloseCursor(statement);  // unchecked: a statement that never opened a cursor refuses it
  Require(SQL_HANDLE_STMT, statement, api::SQLFreeHandle(SQL_HANDLE_STMT, statement), "SQLFreeHandle");
}

}  // namespace odbc2vok::source
