/*
 * Puts a header in front of the first batch, marks and buffers the records, and at the end
 * overwrites the header's zero count in place, so the calls run Append, Flush, Finish.
 */
#include "export/vok_file_writer.h"

#include "common/exceptions.h"
#include "common/vok_format.h"
#include "platform/files.h"

namespace odbc2vok::exporter {

// The filter points at file_, declared before it and so destroyed after it: its destructor can
// still pass on pending bytes.
VokFileWriter::VokFileWriter(const std::string& path) : path_(path), file_(path), filter_(&file_) {}

void VokFileWriter::Append(char* records, size_t count, size_t length) {
  if (count == 0) return;
  if (!header_written_) {
    if (length > vok::kMaxRecordLength) {
      throw Exception("Record length " + std::to_string(length) +
                      " exceeds the 65535 bytes a Vok ISAM record can hold");
    }
    // The count stays 0 until Finish writes it.
    unsigned char header[vok::kHeaderSize];
    vok::PrepareHeader(header);
    vok::PutInt32(header + vok::kCountOffset, 0);
    vok::PutUInt16(header + vok::kLengthOffset, static_cast<uint16_t>(length));
    filter_.WriteBuffer(header, vok::kHeaderSize);
    header_written_ = true;
  }
  // Markers go into the caller's own buffer: with a length of 20, at bytes 0, 21 and 42.
  for (size_t i = 0; i < count; ++i) records[i * (1 + length)] = static_cast<char>(vok::kRecordMarker);
  filter_.WriteBuffer(records, count * (1 + length));
}

void VokFileWriter::Finish(int64_t count) {
  unsigned char bytes[vok::kCountSize];
  vok::PutInt32(bytes, static_cast<int32_t>(count));
  // Bypasses the filter, so bytes still pending there would miss their place behind the earlier
  // records.
  if (file_.Seek(vok::kCountOffset) != static_cast<int64_t>(vok::kCountOffset) ||
      file_.Write(bytes, vok::kCountSize) != vok::kCountSize) {
    FailCompletion(file_.LastErrorText());
  }
  std::string error;
  if (!file_.Close(error)) FailCompletion(error);
}

void VokFileWriter::FailCompletion(const std::string& reason) const {
  throw WriteError("Cannot complete file \"" + platform::FullPath(path_) + "\". " + reason);
}

}  // namespace odbc2vok::exporter
