#include "source/query.h"

#include <algorithm>
#include <utility>

#include "platform/code_page.h"
#include "source/column_description.h"
#include "source/database.h"
#include "source/errors.h"
#include "source/fetch_plan.h"
#include "source/fetcher.h"
#include "source/parameters.h"
#include "source/result_column.h"
#include "source/statement.h"
#include "source/running_call.h"

namespace odbc2vok::source {

struct Query::OpenStatement {
  explicit OpenStatement(Statement opened) : statement(std::move(opened)) {}
  BoundParameters parameters;  // read by the driver until the statement is freed
  Statement statement;
  std::vector<ResultColumn> columns;
  bool forward_only = false;  // prepared with a forward-only cursor
  FetchPlan plan;
  std::unique_ptr<Fetcher> fetcher;
};

// --- settings and statement text -------------------------------------------

Query::Query(Database* database, std::string name) : database_(database), name_(std::move(name)) {}

Query::~Query() { CloseQuietly(*this, &Query::Close); }

void Query::SetCursorType(CursorType type) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  cursor_type_ = type;
}

void Query::SetLongNumbers(bool long_numbers) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  long_numbers_ = long_numbers;
}

void Query::SetBlockStorage(const BlockStorage& storage) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  storage_ = storage;
}

void Query::SetParameterValues(ParameterValues values) {
  if (Active()) throw DatabaseError("Cannot perform this operation on an open dataset");
  parameter_values_ = std::move(values);
}

void Query::SetSQLText(const std::string& text) {
  Close();
  statement_text_ = ScanStatement(text);
}

int64_t Query::RecordCount() const { return open_ && open_->fetcher ? open_->fetcher->Fetched() : fetched_; }

// --- open and close ------------------------------------------------------------

void Query::Describe() {
  if (Active()) return;
  database_->Open();
  if (statement_text_.lines == 0 || statement_text_.text.size() < 2) {
    throw DatabaseError("No SQL statement available");
  }
  open_ = std::make_unique<OpenStatement>(Statement::AllocateOn(database_->ConnectionHandle()));
  database_->RegisterQuery(this);
  try {
    RunningCall::Scope call(database_->Calls(), open_->statement.handle());
    Prepare();
    Statement& statement = open_->statement;
    // Without values the statement is only described: a parameter fails it below.
    const bool bound = !parameter_values_.empty();
    if (bound) {
      open_->parameters = BoundParameters(statement_text_.parameters, parameter_values_, *database_);
      open_->parameters.BindTo(statement);
    }
    ResultDescription description = DescribeResult(statement, *database_, statement_text_.parameters.empty() || bound,
                                                   BindingChoices{long_numbers_});
    open_->columns = std::move(description.columns);
    if (!statement_text_.parameters.empty() && !bound) {
      throw DatabaseError("No value for parameter '" + statement_text_.parameters.front() + "'");
    }
    if (!description.executed) statement.Execute();
    // Rows are fetched through their columns: a statement without any has
    // run, but has no result to export.
    if (open_->columns.empty()) throw DatabaseError("The statement returned no result columns");
    columns_ = DescribeForCaller(open_->columns);
  } catch (...) {
    FailOpen();
  }
}

void Query::FailOpen() {
  // The failure, once the statement is closed.
  std::exception_ptr failure = std::current_exception();
  CloseQuietly(*this, &Query::Close);
  std::rethrow_exception(failure);
}

void Query::Read(const ColumnReads& reads) {
  if (!Active() || open_->fetcher) throw DatabaseError("Cannot perform this operation on a closed dataset");
  if (reads.columns.size() != open_->columns.size()) {
    throw DatabaseError("The columns to read do not match the result's");
  }
  try {
    RunningCall::Scope call(database_->Calls(), open_->statement.handle());
    Bind(reads);
    reading_ = 0;
    // The first block is fetched here, so that a statement whose first row
    // fails, fails to open.
    open_->fetcher->Fill(blocks_[0]);
    if (blocks_[0].rows == 0 && blocks_[0].failure) std::rethrow_exception(blocks_[0].failure);
    CheckFields(open_->columns, name_);
    eof_ = blocks_[0].rows == 0;
  } catch (...) {
    FailOpen();
  }
}

void Query::Bind(const ColumnReads& reads) {
  std::vector<ResultColumn>& columns = open_->columns;
  ChooseReads(columns, reads.columns);
  values_.clear();
  for (const ResultColumn& column : columns) {
    values_.push_back(column.read ? std::make_unique<ColumnValues>(column) : nullptr);
  }

  Statement& statement = open_->statement;
  const DriverInfo& driver = database_->Driver();
  DriverFacts facts;
  facts.version3 = driver.version3;
  facts.forward_only = open_->forward_only;
  facts.character_bytes = platform::MaxCharacterBytes(platform::DriverCodePage());
  if (ReadsLongData(columns)) {
    facts.reads_any_column = (GetDataExtensions(database_->ConnectionHandle()) & SQL_GD_ANY_COLUMN) != 0;
  }
  open_->plan = PlanFetch(columns, facts, reads.long_data);
  const FetchPlan& plan = open_->plan;
  open_->fetcher = std::make_unique<Fetcher>(statement, columns, plan, facts.forward_only, driver.deletions_seen);

  // A block's size decides how many there are.
  size_t count = 2;
  if (storage_.ring_bytes > 0) {
    const size_t block_bytes = RowBlock::SizeOf(plan.areas, plan.rows_per_block, plan.long_limits);
    count = std::clamp<size_t>(storage_.ring_bytes / std::max<size_t>(block_bytes, 1), 2,
                               std::max<size_t>(storage_.most_blocks, 2));
  }
  // Shared blocks are there for a process that reads them on another processor.
  open_->fetcher->UseTemplate(
      RowBlock::ResetAll(blocks_, count, plan.areas, plan.rows_per_block, plan.long_limits, storage_.shared),
      storage_.shared);
  open_->fetcher->StartBlocks();
}

const ColumnValues& Query::Values(size_t index) const {
  if (index >= values_.size() || !values_[index]) throw DatabaseError("Column " + std::to_string(index + 1) + " is not read");
  return *values_[index];
}

bool Query::FetchesBlocks() const { return open_ != nullptr && open_->fetcher && open_->fetcher->FetchesBlocks(); }

void Query::Prepare() {
  Statement& statement = open_->statement;
  const DriverInfo& driver = database_->Driver();
  const int cursor =
      cursor_type_ == CursorType::kForwardOnly ? SQL_CURSOR_FORWARD_ONLY : driver.preferred_cursor_type;
  statement.SetAttribute(SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, SQL_IS_INTEGER);
  statement.SetAttribute(SQL_ATTR_CURSOR_TYPE, static_cast<SQLULEN>(cursor), SQL_IS_UINTEGER);
  // The export only reads.
  statement.SetAttribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_IS_INTEGER);
  open_->forward_only = cursor == SQL_CURSOR_FORWARD_ONLY;
  // A driver that keeps the time limit itself ends the statement with its
  // own words; one that refuses the attribute is cancelled from outside.
  if (time_limit_seconds_ > 0) {
    statement.TrySetAttribute(SQL_ATTR_QUERY_TIMEOUT, static_cast<SQLULEN>(time_limit_seconds_), SQL_IS_UINTEGER);
  }

  // The caller wrote the statement in the job's code page.
  std::string text = database_->ToDriver(statement_text_.text);
  // The first two prepares are tries whose results are not checked: on a
  // refusal the driver's preferred cursor, then read-only access once more,
  // are asked for (unchecked too), and only the third prepare's refusal fails.
  if (Succeeded(statement.TryPrepare(text))) return;
  statement.TrySetAttribute(SQL_ATTR_CURSOR_TYPE, static_cast<SQLULEN>(driver.preferred_cursor_type),
                            SQL_IS_UINTEGER);
  open_->forward_only = driver.preferred_cursor_type == SQL_CURSOR_FORWARD_ONLY;
  if (Succeeded(statement.TryPrepare(text))) return;
  statement.TrySetAttribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_IS_INTEGER);
  statement.Prepare(text);
}

void Query::Close() {
  if (!Active()) return;
  values_.clear();
  columns_.clear();
  for (RowBlock& block : blocks_) block.Release();
  eof_ = true;
  std::unique_ptr<OpenStatement> open = std::move(open_);
  if (open->fetcher) fetched_ = open->fetcher->Fetched();
  database_->UnregisterQuery(this);
  open->statement.TryCloseCursor();  // unchecked: a statement that never opened a cursor refuses it
  database_->Calls().Release(open->statement.handle());
  open->statement.Free();
}

// --- the blocks in turn --------------------------------------------------------------

void Query::FillBlock(RowBlock& block) {
  RunningCall::Scope call(database_->Calls(), open_->statement.handle());
  open_->fetcher->Fill(block);
}

void Query::NextBlock() {
  if (eof_) return;
  // The current block's failure or its end, or else the next block: one
  // without rows ends the walk, with its failure if it has one, and the
  // current block stays.
  RowBlock& read = blocks_[reading_];
  if (read.failure) {
    eof_ = true;
    std::rethrow_exception(std::exchange(read.failure, nullptr));
  }
  if (read.end) {
    eof_ = true;
    return;
  }
  const size_t following = (reading_ + 1) % blocks_.size();
  RowBlock& next = blocks_[following];
  FillBlock(next);
  if (next.rows == 0) {
    eof_ = true;
    if (next.failure) std::rethrow_exception(std::exchange(next.failure, nullptr));
    return;
  }
  reading_ = following;
}

}  // namespace odbc2vok::source
