// A Vok ISAM file as the export writes it: created first, so that a job that
// cannot write its output fails before it asks anything of the database;
// then each record behind its marker, through a buffer, the header in front
// of the first; and once every record has reached the file, the record count
// in the header, and the close. A result without rows leaves a file of the
// count alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "export/write_filter.h"
#include "platform/file_stream.h"

namespace odbc2vok::exporter {

class VokFileWriter {
 public:
  // Creates (or empties) the file at |path| and holds it; raises
  // FileCreateError when it cannot.
  explicit VokFileWriter(const std::string& path);
  VokFileWriter(const VokFileWriter&) = delete;
  VokFileWriter& operator=(const VokFileWriter&) = delete;

  // Appends |count| records one behind the other, in one write: each holds
  // a byte of room for the record's marker, which goes there, and the
  // |length| bytes of the record behind it, the same length for every
  // record; a |count| of 0 writes nothing. The first records write the
  // header in front of them, and fail for a record longer than a header can
  // tell. A refused write raises "Stream write error" after the bytes before
  // it.
  void Append(char* records, size_t count, size_t length);

  // Passes every buffered record on to the file; false when the file refused
  // some, with the system's text in Refusal().
  bool Flush() { return filter_.Flush(); }
  const std::string& Refusal() const { return file_.LastErrorText(); }
  // The file's descriptor, which a helper process that writes it keeps.
  intptr_t Handle() const { return file_.Handle(); }

  // Writes |count| into the header and closes the file. REQUIRES: flushed.
  // Raises "Cannot complete file" with the system's text when the file
  // refuses either.
  void Finish(int64_t count);
  // "Cannot complete file "PATH". |reason|", for a file left incomplete.
  [[noreturn]] void FailCompletion(const std::string& reason) const;

 private:
  std::string path_;
  platform::FileStream file_;
  WriteFilter filter_;
  bool header_written_ = false;
};

}  // namespace odbc2vok::exporter
