// The data sources the end-to-end tests run against: the embedded SQLite
// driver always, PostgreSQL and MariaDB when the test script started their
// servers (it names them in the environment). Each test process gets its own
// unixODBC configuration and its own SQLite database file.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct DataSource {
  std::string kind;  // "sqlite", "postgresql" or "mariadb"
  std::string dsn, user, password;
};

class DataSources {
 public:
  // Writes the configuration on first use; the directory lives as long as the process.
  static const DataSources& Get();

  const std::vector<DataSource>& All() const { return sources_; }
  const DataSource& SQLite() const { return sources_.front(); }
  // ODBCSYSINI and ODBCINI for a program that should see these sources.
  std::string odbcsysini, odbcini;

  // Runs statements, one per line, through unixODBC's isql; fails the test on an error.
  void Execute(const DataSource& source, const std::string& statements) const;

 private:
  std::vector<DataSource> sources_;
};

}  // namespace testing_support
