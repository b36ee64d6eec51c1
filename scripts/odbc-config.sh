# Sourced by the test and demo scripts: writes a private unixODBC
# configuration (drivers and data sources) into the directory $1 and points
# ODBCSYSINI and ODBCINI at it, so that nothing in /etc is read or changed.
odbc_config() {
  local dir=$1
  local lib=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/odbc
  mkdir -p "$dir"
  cat > "$dir/odbcinst.ini" <<INI
[SQLite3]
Driver=$lib/libsqlite3odbc.so

[PostgreSQL ANSI]
Driver=$lib/psqlodbca.so

[MariaDB Unicode]
Driver=$lib/libmaodbc.so

[MDBTools]
Driver=$lib/libmdbodbc.so
INI
  : > "$dir/odbc.ini"
  export ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini
}

# odbc_dsn NAME DRIVER KEY=VALUE... appends a data source.
odbc_dsn() {
  local name=$1 driver=$2
  shift 2
  { echo "[$name]"; echo "Driver=$driver"; printf '%s\n' "$@"; echo; } >> "$ODBCINI"
}
