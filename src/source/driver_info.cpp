/*
 * Asks a connected driver what it supports through SQLGetInfo and SQLGetTypeInfo, and keeps the
 * answers for later lookups. Fill runs the requests in an order that matters: the ODBC version
 * must be known before the type table is read, since it decides whether column 16 is bound.
 * Refused SQLGetInfo requests are tolerated, while a type table error with a diagnostic is raised.
 * TypeLookup and HasType then search the stored table without calling the driver again.
 */
#include "source/driver_info.h"

#include <cstring>

#include "source/odbc_api.h"
#include "source/odbc_check.h"
#include "source/statement.h"

namespace odbc2vok::source {

namespace {

// Fill wants the whole set: a driver lacking even one of these bits falls through to the static
// test, and from there to forward-only.
constexpr SQLUINTEGER kKeysetBits = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE |
                                    SQL_CA1_LOCK_NO_CHANGE | SQL_CA1_POS_POSITION |
                                    SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_BULK_ADD;
constexpr SQLUINTEGER kStaticBits = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE |
                                    SQL_CA1_LOCK_NO_CHANGE | SQL_CA1_POS_POSITION |
                                    SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE |
                                    SQL_CA1_SELECT_FOR_UPDATE;
constexpr const char* kSqlServer = "Microsoft SQL Server";
constexpr size_t kInfoText = 512;

// None of the driver-description requests is checked: a refused request
// leaves its value as the description defines.
SQLUINTEGER InfoBits(SQLHDBC dbc, SQLUSMALLINT info, SQLRETURN* result = nullptr) {
  SQLUINTEGER answer = 0;
  SQLRETURN rc = api::SQLGetInfo(dbc, info, &answer, sizeof answer, nullptr);
  // A caller that must tell a refusal from an answer of 0 passes |result| and checks it itself.
  if (result != nullptr) *result = rc;
  return answer;
}

bool InfoText(SQLHDBC dbc, SQLUSMALLINT info, std::string& text) {
  char buffer[kInfoText] = {};
  SQLSMALLINT length = 0;
  // Only plain SQL_SUCCESS counts. A text too long for the buffer comes back as
  // SQL_SUCCESS_WITH_INFO and is treated as no answer, with |text| left as it was.
  if (api::SQLGetInfo(dbc, info, buffer, kInfoText, &length) != SQL_SUCCESS) return false;
  buffer[kInfoText - 1] = '\0';
  text = buffer;
  return true;
}

// The columns of the SQLGetTypeInfo result the type table binds.
struct TypeInfoRow {
  char type_name[64], literal_prefix[5], literal_suffix[5], create_params[128], local_name[64];
  SQLINTEGER column_size;
  SQLSMALLINT shorts[17];  // by column number; 1, 3, 4, 5, 6 and 13 unused
  SQLLEN indicators[17];
};

// The driver keeps the addresses bound here, so |row| must stay in place until the last fetch.
void BindTypeInfo(Statement& stmt, TypeInfoRow& row, bool with_sql_data_type) {
  // Drops the earlier bindings first; otherwise column 16 would still be bound on the second
  // attempt.
  stmt.Require(stmt.TryUnbind(), "SQLFreeStmt");
  const SQLUSMALLINT last = with_sql_data_type ? 16 : 15;
  for (SQLUSMALLINT column = 1; column <= last; ++column) {
    SQLSMALLINT c_type = SQL_C_SHORT;
    SQLPOINTER value = &row.shorts[column];
    SQLLEN length = sizeof(SQLSMALLINT);
    switch (column) {
      case 1: c_type = SQL_C_CHAR, value = row.type_name, length = sizeof row.type_name; break;
      case 3: c_type = SQL_C_LONG, value = &row.column_size, length = sizeof row.column_size; break;
      case 4: c_type = SQL_C_CHAR, value = row.literal_prefix, length = sizeof row.literal_prefix; break;
      case 5: c_type = SQL_C_CHAR, value = row.literal_suffix, length = sizeof row.literal_suffix; break;
      case 6: c_type = SQL_C_CHAR, value = row.create_params, length = sizeof row.create_params; break;
      case 13: c_type = SQL_C_CHAR, value = row.local_name, length = sizeof row.local_name; break;
      default: break;
    }
    stmt.BindCol(column, c_type, value, length, &row.indicators[column]);
  }
}

std::vector<DriverInfo::TypePair> ReadTypeTable(SQLHDBC dbc, bool version3) {
  Statement stmt = Statement::Allocate(dbc);

  TypeInfoRow row;
  std::memset(&row, 0, sizeof row);
  bool with_sql_data_type = version3;
  BindTypeInfo(stmt, row, with_sql_data_type);
  stmt.GetTypeInfo(SQL_ALL_TYPES);

  std::vector<DriverInfo::TypePair> table;
  SQLRETURN result = stmt.Fetch();
  if (result == SQL_ERROR) {
    // Some drivers refuse column 16; read the table once more without it.
    with_sql_data_type = false;
    std::memset(&row, 0, sizeof row);
    BindTypeInfo(stmt, row, with_sql_data_type);
    result = stmt.Fetch();
  }
  for (;;) {
    // A refusal without a diagnostic record ends the table as well as the end of data does.
    if (!stmt.Check(result)) break;
    int data_type = row.shorts[2];
    // A row with DATA_TYPE 91 and 9 in column 16 is stored as {9, 91}, so TypeLookup(9) gives 91.
    // Without column 16 it is {91, 91}, and the lookup changes nothing.
    table.push_back({with_sql_data_type ? row.shorts[16] : data_type, data_type});
    // A NULL column leaves its buffer unwritten and the indicators are not read, so without
    // clearing, the previous row's value would be taken for this one's.
    std::memset(&row, 0, sizeof row);
    result = stmt.Fetch();
  }
  return table;
}

}  // namespace

bool IsVersion3(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  size_t end = text.size();
  while (end > pos && text[end - 1] == ' ') --end;
  double whole = 0, scale = 1, fraction = 0;
  bool digits = false, point = false;
  for (size_t i = pos; i < end; ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        scale /= 10;
        fraction += (c - '0') * scale;
      } else {
        whole = whole * 10 + (c - '0');
      }
    } else {
      return false;
    }
  }
  // "03.51" adds up to 3 + 0.5 + 0.01 and passes; "02.50" gives 2.5 and does not. Text without a
  // digit, such as an empty one or ".", fails here, and a second point has already failed above.
  return digits && whole + fraction >= 3;
}

void DriverInfo::Fill(void* handle) {
  SQLHDBC dbc = handle;

  preferred_cursor_type = kForwardOnly;
  if ((InfoBits(dbc, SQL_KEYSET_CURSOR_ATTRIBUTES1) & kKeysetBits) == kKeysetBits) {
    preferred_cursor_type = kKeysetDriven;
  } else if ((InfoBits(dbc, SQL_STATIC_CURSOR_ATTRIBUTES1) & kStaticBits) == kStaticBits) {
    preferred_cursor_type = kStatic;
  }

  std::string dbms_name;
  // This name overrides whatever the cursor bits chose; the comparison is exact, case included.
  if (InfoText(dbc, SQL_DBMS_NAME, dbms_name) && dbms_name == kSqlServer) {
    preferred_cursor_type = kDynamic;
  }
  std::string odbc_version;
  if (InfoText(dbc, SQL_DRIVER_ODBC_VER, odbc_version)) {
    version3 = IsVersion3(odbc_version);
  }
  SQLRETURN result;
  SQLUINTEGER attributes2 = InfoBits(dbc, SQL_STATIC_CURSOR_ATTRIBUTES2, &result);
  if (!Succeeded(result)) attributes2 = 0;
  deletions_seen = (attributes2 & SQL_CA2_SENSITIVITY_DELETIONS) != 0 ||
                  (dbms_name == kSqlServer && version3);

  type_table = ReadTypeTable(dbc, version3);
  // InfoText leaves its target alone on refusal, so the name from an earlier open would otherwise
  // remain.
  file_name.clear();
  InfoText(dbc, SQL_DRIVER_NAME, file_name);
}

unsigned GetDataExtensions(void* dbc) {
  SQLRETURN result;
  const SQLUINTEGER extensions = InfoBits(dbc, SQL_GETDATA_EXTENSIONS, &result);
  return Succeeded(result) ? extensions : 0;
}

bool DriverInfo::HasType(int data_type) const {
  for (const TypePair& pair : type_table) {
    if (pair.data_type == data_type) return true;
  }
  return false;
}

// The first match wins, so the order in which the driver listed its types decides between
// duplicates.
int DriverInfo::TypeLookup(int sql_type) const {
  for (const TypePair& pair : type_table) {
    if (pair.sql_data_type == sql_type) return pair.data_type;
  }
  return sql_type;
}

}  // namespace odbc2vok::source
