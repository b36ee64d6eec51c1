// What a person who runs a job on a terminal reads at its end, on standard
// error: the text of its failure, or one line on what the file holds. Nothing
// at all without a terminal: a calling program reads the setup file and sees
// no byte of this.
#pragma once

#include <cstdint>
#include <string>

#include "export/export_pass.h"

namespace odbc2vok {

// "odbc2vok: " and |error|, the text [data] Error holds.
void TellFailure(const std::string& error);

// The bytes TellFailure writes for |error|, for a report prepared ahead.
std::string FailureLine(const std::string& error);

// The line of SuccessLine for the output file at |output_path|.
void TellSuccess(const std::string& output_path, const exporter::ExportResult& result);

// One line, without its end, on a completed export: the rows, the file with
// its size (left out when |bytes| is negative, unknown), the form, and cut,
// omitted and replaced where they say something:
// "odbc2vok: 1,000 rows to /tmp/out.vok (134,128 bytes), form C 10,N 11; cut note:3"
std::string SuccessLine(const std::string& full_path, int64_t bytes, const exporter::ExportResult& result);

}  // namespace odbc2vok
