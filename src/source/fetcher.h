// The rows of an executed statement, fetched into row blocks: a block a call
// where the plan and the driver allow it, else a row a call through one
// staging row, with each row's long values read after it. A fill ends with
// the driver's end of data (and of the statement's further results), with a
// failure after the rows before it, or with a full block. Internal to
// src/source.
#pragma once

#include <cstdint>
#include <vector>

#include "source/fetch_plan.h"
#include "source/odbc_headers.h"
#include "source/result_column.h"
#include "source/row_block.h"

namespace odbc2vok::source {

class Statement;

class Fetcher {
 public:
  // |statement|, |columns| and |plan| must outlive the fetcher.
  // |deletions_seen|: the driver's cursor sees rows deleted after it opened.
  Fetcher(Statement& statement, const std::vector<ResultColumn>& columns, const FetchPlan& plan,
          bool forward_only, bool deletions_seen);

  // Asks the driver for blocks of the plan's size, as far as the plan
  // allows them: where it grants them, every block arrives in one call.
  void StartBlocks();
  // The template of the blocks' layout that they lie behind, at their
  // distances from it (RowBlock::ResetAll). Where another process reads the
  // blocks (|copied|), the driver writes every block into the template, and
  // the rows are copied to their block: a driver writing straight into a
  // block that the other processor has read waits for that processor to
  // give up each cache line of it, and on a fast driver that is a third of
  // its fetching. Else, where the driver takes a bind offset, the columns
  // are bound to the template once, and each fill moves them onto its block
  // by the offset, without binding them again. Before StartBlocks.
  void UseTemplate(unsigned char* block_template, bool copied) {
    template_ = block_template;
    copied_ = copied && block_template != nullptr;
  }
  // Fills |block| from the start: its failure, if any, is kept in it.
  void Fill(RowBlock& block);
  // The rows delivered so far.
  int64_t Fetched() const { return fetched_; }
  // True when each block arrives in one fetch call; false where the rows
  // are fetched one a call. After StartBlocks.
  bool FetchesBlocks() const { return blocks_; }

 private:
  // A block a call.
  void FetchRowset(RowBlock& block);
  // Has the driver's next fetch write into |block|.
  void PlaceBinding(RowBlock& block);
  // Binds the columns to the block layout at |memory|, laid out as |block|.
  void BindBlockLayout(unsigned char* memory, RowBlock& block);
  // Copies the first |rows| rows from the template to |block|.
  void CopyFromTemplate(RowBlock& block, size_t rows);
  // After the first fill through an offset: keeps the offsets where the
  // driver left the template as it was, else moves what it wrote there over
  // to |block| and binds each block itself from then on.
  void CheckOffsetHonoured(RowBlock& block);
  // After a fill through an offset: false where the first row's indicator
  // in |block| is still the one set before the fetch, so the driver wrote
  // its rows elsewhere (an offset taken once and kept, say).
  bool RowsArrived(RowBlock& block) const;
  // After the last row: raises what the statement's further results hold.
  void AccountForFurtherResults();
  // The next rows as |orientation| and |offset| say, through SQLFetchScroll
  // where the driver has it and through SQLFetch where it does not.
  SQLRETURN Fetch(SQLSMALLINT orientation, SQLLEN offset);
  // A row a call, through the staging row.
  bool FetchRow(RowBlock& block, bool first_of_block);
  void BindStaging();
  // The long values of a row, after it.
  void ReadLongData(RowBlock& block, size_t row);
  void ReadLongValue(const ResultColumn& column, size_t limit, RowBlock& block, size_t row);

  Statement& statement_;
  const std::vector<ResultColumn>& columns_;
  const FetchPlan& plan_;
  const bool forward_only_;
  const bool deletions_seen_;

  bool blocks_ = false;
  bool fetch_without_scroll_ = false;  // the driver has no SQLFetchScroll
  // How the columns reach each block: by a bind offset from the template,
  // which the driver reads at each fetch, or by binding them to the block.
  enum class Offsets { kRefused, kUntried, kHonoured };
  Offsets offsets_ = Offsets::kRefused;
  SQLLEN bind_offset_ = 0;
  unsigned char* template_ = nullptr;
  bool copied_ = false;  // the driver fills the template, whose rows are copied
  unsigned char* bound_to_ = nullptr;  // the memory the columns are bound to
  const ResultColumn* first_bound_ = nullptr;
  SQLULEN rows_fetched_ = 0;
  std::vector<SQLUSMALLINT> row_status_;
  // The row-by-row path binds the columns to one staging row and copies each
  // fetched row into its block.
  std::vector<unsigned char> staging_;
  std::vector<SQLLEN> staging_indicators_;
  bool bound_ = false;

  int64_t blocks_filled_ = 0;
  int64_t fetched_ = 0;
  bool end_reported_ = false;
};

}  // namespace odbc2vok::source
