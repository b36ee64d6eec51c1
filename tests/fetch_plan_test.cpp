// The fetch plan decided from columns, driver facts and the caller's use
// alone: no driver manager is involved.
#include "source/fetch_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/row_block.h"

namespace odbc2vok::source {
namespace {

using ::testing::ElementsAreArray;

// As a long column's limit this stands for no limit at all: the value is read to its end.
constexpr size_t kWhole = RowBlock::kUnbounded;

// Leaves read and long_data at their defaults, and the cases count on a column being read unless
// Unread says otherwise.
ResultColumn Bound(size_t area, bool block_fetchable = true) {
  ResultColumn column;
  column.field_type = FieldType::kString;
  column.area = area;
  column.block_fetchable = block_fetchable;
  return column;
}

// A long column gets no area, so it adds nothing to the expected areas and shows up only in
// long_limits.
ResultColumn Long(FieldType type) {
  ResultColumn column;
  column.field_type = type;
  column.long_data = true;
  return column;
}

// Takes the column by value, so it can wrap Bound or Long inside a case's list.
ResultColumn Unread(ResultColumn column) {
  column.read = false;
  return column;
}

// Numbers the columns from 1 and gives the long columns their indexes, as
// the description does.
std::vector<ResultColumn> Numbered(std::vector<ResultColumn> columns) {
  size_t long_index = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    // Unread columns are numbered too, since a column's number is its place in the result. Only
    // long columns that are read take a long_index: a read memo followed by an unread blob gives
    // the memo 0 and leaves the blob's alone.
    columns[i].number = static_cast<SQLUSMALLINT>(i + 1);
    if (columns[i].read && columns[i].long_data) columns[i].long_index = long_index++;
  }
  return columns;
}

struct Case {
  std::string name;
  std::vector<ResultColumn> columns;
  DriverFacts driver;
  LongDataUse use;
  bool blocks;
  size_t rows;
  // True only where a long column that is read stands before a bound one and the driver cannot
  // read columns in any order.
  bool unbind;
  // The sizes of the bound columns that are read, in column order; long_limits below holds one
  // entry for each long column that is read.
  std::vector<size_t> areas;
  std::vector<size_t> long_limits;
};

TEST(FetchPlanTest, BlocksRowsAndLongValuesFollowTheColumnsTheDriverAndTheUse) {
  // Each of the other drivers differs from this one in a single fact, so a changed plan can be
  // traced to that fact.
  const DriverFacts forward3{true, true, false, 1};
  const DriverFacts scrollable3{true, false, false, 1};
  const DriverFacts forward2{false, true, false, 1};
  const DriverFacts any_column{true, true, true, 1};
  const DriverFacts wide_characters{true, true, false, 2};
  // Left at its defaults, the use sets no character limit, which is why the memos read under it
  // expect kWhole.
  const LongDataUse whole;
  const LongDataUse ten_characters{10};
  const Case cases[] = {
      {"narrow rows on a forward-only ODBC 3 cursor", {Bound(11), Bound(4)}, forward3, whole,
       true, 500, false, {11, 4}, {}},
      {"a scrollable cursor fetches row by row", {Bound(11)}, scrollable3, whole,
       false, 500, false, {11}, {}},
      {"an ODBC 2 driver fetches row by row", {Bound(11)}, forward2, whole, false, 500, false, {11}, {}},
      {"a value the driver lays out itself", {Bound(11), Bound(32, false)}, forward3, whole,
       false, 500, false, {11, 32}, {}},
      {"a column not read is neither bound nor counted", {Bound(11), Unread(Bound(32, false))}, forward3, whole,
       true, 500, false, {11}, {}},
      // 262,144 bytes a block: rows of 20,008 bytes give 13 rows, fewer than
      // the minimum; rows wider than the budget, one.
      {"wide rows keep to the budget", {Bound(20000)}, forward3, whole, true, 13, false, {20000}, {}},
      {"a row wider than the budget", {Bound(300000)}, forward3, whole, true, 1, false, {300000}, {}},
      {"a whole memo: row by row, twenty rows, unbound before it is read", {Long(FieldType::kMemo), Bound(4)},
       forward3, whole, false, 20, true, {4}, {kWhole}},
      {"a memo after the last bound column needs no unbinding", {Bound(4), Long(FieldType::kMemo)},
       forward3, whole, false, 20, false, {4}, {kWhole}},
      {"a driver that reads any column needs no unbinding", {Long(FieldType::kMemo), Bound(4)},
       any_column, whole, false, 20, false, {4}, {kWhole}},
      // (10 + 1) characters, 4 of the driver's for each, of 2 bytes: 88.
      {"a memo read as far as its first characters", {Bound(4), Long(FieldType::kMemo), Unread(Long(FieldType::kBlob))},
       wide_characters, ten_characters, false, 500, false, {4}, {88}},
      {"a blob that is not read leaves blocks possible", {Bound(4), Unread(Long(FieldType::kBlob))},
       forward3, ten_characters, true, 500, false, {4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbered works on its own copy, so the table stays as written.
    const FetchPlan plan = PlanFetch(Numbered(c.columns), c.driver, c.use);
    EXPECT_EQ(plan.blocks, c.blocks);
    EXPECT_EQ(plan.rows_per_block, c.rows);
    EXPECT_EQ(plan.unbind_for_long_data, c.unbind);
    // Order and length both count, so an empty list in the table demands an empty one in the plan.
    EXPECT_THAT(plan.areas, ElementsAreArray(c.areas));
    EXPECT_THAT(plan.long_limits, ElementsAreArray(c.long_limits));
  }
}

}  // namespace
}  // namespace odbc2vok::source
