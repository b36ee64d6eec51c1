// What the job says on standard error at its end. A failure is one line,
// "odbc2vok: " and the reason, wherever standard error goes (a terminal, a
// log a script appends to): loud on failure. A success is one line on what
// the file holds, only before the eyes of a person at a terminal: a calling
// program reads the setup file and sees no byte of it.
#pragma once

#include <cstdint>
#include <string>

#include "export/export_pass.h"

namespace odbc2vok {

// The exact bytes TellFailure writes for |error|, the text [data] Error
// holds: "odbc2vok: |error|" and a line end, after the bytes that clear a
// progress line where standard error is a terminal. Made ahead, they can be
// written where nothing may be built any more (a signal handler).
std::string FailureOutput(const std::string& error);

// Writes FailureOutput(|error|) on standard error.
void TellFailure(const std::string& error);

// The failure of a job whose first argument names no setup file: |argument|
// (empty when none was given), the fallback error file that holds the report,
// and where help is.
void TellNoSetupFile(const std::string& argument, const std::string& fallback_file);

// The line of SuccessLine for the output file at |output_path|, on a terminal.
void TellSuccess(const std::string& output_path, const exporter::ExportResult& result);

// One line, without its end, on a completed export: the rows, the file with
// its size (left out when |bytes| is negative, unknown), the form, and cut,
// omitted and replaced where they say something:
// "odbc2vok: 1,000 rows to /tmp/out.vok (41,128 bytes), form C 10,2*N 11,PD 8.5; cut note:3"
std::string SuccessLine(const std::string& full_path, int64_t bytes, const exporter::ExportResult& result);

}  // namespace odbc2vok
