# Sourced by the test and benchmark scripts: starts PostgreSQL and MariaDB on
# 127.0.0.1 and free ports, with their data under a temporary directory, and
# stops them again when the calling script exits. Each server that cannot be
# started is reported and left out; its tests then skip.

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

as_user() {  # as_user USER COMMAND...: drops root rights where we have them
  local user=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$user" -- "$@"; else "$@"; fi
}

SERVER_DIR=""
PG_PORT=""
MARIA_PORT=""

stop_servers() {
  if [ -n "$PG_PORT" ] && [ -d "$SERVER_DIR/pg" ]; then
    as_user postgres "$PG_BIN/pg_ctl" -D "$SERVER_DIR/pg" -m immediate stop >/dev/null 2>&1 || true
  fi
  if [ -n "$SERVER_DIR" ] && [ -f "$SERVER_DIR/maria/server.pid" ]; then
    kill "$(cat "$SERVER_DIR/maria/server.pid")" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$(cat "$SERVER_DIR/maria/server.pid" 2>/dev/null)" 2>/dev/null || break; sleep 0.1; done
  fi
  [ -n "$SERVER_DIR" ] && rm -rf "$SERVER_DIR"
}

start_postgres() {
  PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  [ -x "$PG_BIN/initdb" ] || { echo "PostgreSQL not installed: its tests skip" >&2; return 1; }
  local port
  port=$(free_port)
  mkdir -p "$SERVER_DIR/pg"
  [ "$(id -u)" -eq 0 ] && chown postgres "$SERVER_DIR/pg"
  echo vokpass > "$SERVER_DIR/pgpass"
  chmod 644 "$SERVER_DIR/pgpass"
  as_user postgres "$PG_BIN/initdb" -D "$SERVER_DIR/pg" -U vok --pwfile="$SERVER_DIR/pgpass" \
    --auth-host=scram-sha-256 --auth-local=trust -E UTF8 >/dev/null || return 1
  as_user postgres "$PG_BIN/pg_ctl" -D "$SERVER_DIR/pg" -w -l "$SERVER_DIR/pg/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $SERVER_DIR/pg" start >/dev/null || {
      cat "$SERVER_DIR/pg/server.log" >&2; return 1; }
  PG_PORT=$port
  odbc_dsn vok_pg "PostgreSQL ANSI" Servername=127.0.0.1 Port="$port" Database=postgres \
    UseDeclareFetch=1 Fetch=100
  # As most users have it: psqlodbc's defaults, which read a whole result at
  # the execute unless the job says otherwise.
  odbc_dsn vok_pg_plain "PostgreSQL ANSI" Servername=127.0.0.1 Port="$port" Database=postgres
  # A data source that holds its own login, as isql uses it without one.
  odbc_dsn vok_pg_login "PostgreSQL ANSI" Servername=127.0.0.1 Port="$port" Database=postgres \
    Username=vok Password=vokpass
  export ODBC2VOK_TEST_PG_DSN=vok_pg ODBC2VOK_TEST_PG_USER=vok ODBC2VOK_TEST_PG_PASS=vokpass
  export ODBC2VOK_TEST_PG_LOGIN_DSN=vok_pg_login
}

start_mariadb() {
  command -v mariadbd >/dev/null || command -v mariadb-install-db >/dev/null || {
    echo "MariaDB not installed: its tests skip" >&2; return 1; }
  local port user=mysql
  [ "$(id -u)" -eq 0 ] || user=$(id -un)
  port=$(free_port)
  mkdir -p "$SERVER_DIR/maria/data"
  [ "$(id -u)" -eq 0 ] && chown -R mysql "$SERVER_DIR/maria"
  mariadb-install-db --no-defaults --user="$user" --datadir="$SERVER_DIR/maria/data" \
    --auth-root-authentication-method=normal >"$SERVER_DIR/maria-install.log" 2>&1 || {
      cat "$SERVER_DIR/maria-install.log" >&2; return 1; }
  "$(command -v mariadbd || command -v mysqld)" --no-defaults --user="$user" --datadir="$SERVER_DIR/maria/data" \
    --bind-address=127.0.0.1 --port="$port" --socket="$SERVER_DIR/maria/server.sock" \
    --pid-file="$SERVER_DIR/maria/server.pid" --skip-log-bin >"$SERVER_DIR/maria/server.log" 2>&1 &
  for _ in $(seq 150); do
    [ -f "$SERVER_DIR/maria/server.pid" ] || kill -0 $! 2>/dev/null || break
    mariadb --no-defaults -uroot --socket="$SERVER_DIR/maria/server.sock" -e 'select 1' >/dev/null 2>&1 && break
    sleep 0.2
  done
  mariadb --no-defaults -uroot --socket="$SERVER_DIR/maria/server.sock" -e "
    CREATE DATABASE vok; CREATE USER 'vok'@'127.0.0.1' IDENTIFIED BY 'vokpass';
    GRANT ALL ON vok.* TO 'vok'@'127.0.0.1';" || { cat "$SERVER_DIR/maria/server.log" >&2; return 1; }
  MARIA_PORT=$port
  odbc_dsn vok_maria "MariaDB Unicode" Server=127.0.0.1 Port="$port" Database=vok
  export ODBC2VOK_TEST_MARIA_DSN=vok_maria ODBC2VOK_TEST_MARIA_USER=vok ODBC2VOK_TEST_MARIA_PASS=vokpass
}

start_servers() {
  SERVER_DIR=$(mktemp -d /tmp/odbc2vok-servers.XXXXXX)
  chmod 755 "$SERVER_DIR"
  trap stop_servers EXIT
  start_postgres || echo "PostgreSQL could not be started: its tests skip" >&2
  start_mariadb || echo "MariaDB could not be started: its tests skip" >&2
}
