/*
 * Checks how WriteFilter gathers bytes into blocks of 16384 before passing them to an underlying
 * stream. RecordingStream plays that stream and logs call sizes and accepted bytes, so the tests
 * can check block boundaries and byte order separately. Changing its limit midway makes it refuse
 * bytes and later take them again. Each stream is declared before its filter, because the filter's
 * destructor may still write to it.
 */
#include "export/write_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exceptions.h"

namespace odbc2vok::exporter {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// An underlying stream that records each write and can accept only part of one.
class RecordingStream : public Stream {
 public:
  size_t Write(const void* buffer, size_t count) override {
    // Logs the size asked for, not the size accepted: with a limit of 100, a call for 16384 is
    // logged as 16384 and returns 100.
    calls.push_back(count);
    size_t accepted = count < accept_limit ? count : accept_limit;
    bytes.append(static_cast<const char*>(buffer), accepted);
    return accepted;
  }
  std::vector<size_t> calls;
  std::string bytes;
  size_t accept_limit = static_cast<size_t>(-1);
};

// The bytes repeat every 251 positions, which doesn't divide 16384, so a lost or swapped block
// changes the text.
std::string Pattern(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 7 % 251);
  return text;
}

TEST(WriteFilterTest, AFullBufferMakesNoCallUntilMoreBytesArrive) {
  RecordingStream stream;
  WriteFilter filter(&stream);
  std::string data = Pattern(16384);
  EXPECT_EQ(filter.Write(data.data(), data.size()), 16384u);
  EXPECT_TRUE(stream.calls.empty());
  EXPECT_EQ(filter.Write("x", 1), 1u);
  EXPECT_EQ(stream.calls, std::vector<size_t>{16384});
  EXPECT_TRUE(filter.Flush());
  EXPECT_EQ(stream.calls, (std::vector<size_t>{16384, 1})) << "the byte after the block was kept for it";
}

TEST(WriteFilterTest, ALargeWriteIsSplitAtTheBufferBoundary) {
  RecordingStream stream;
  std::string data = Pattern(40000);
  {
    WriteFilter filter(&stream);
    EXPECT_EQ(filter.Write(data.data(), data.size()), 40000u);
    EXPECT_EQ(stream.calls, (std::vector<size_t>{16384, 16384}));
  }
  // The destructor wrote the rest: 40000 - 2 * 16384 = 7232.
  EXPECT_EQ(stream.calls.back(), 7232u);
  EXPECT_TRUE(stream.bytes == data);
}

TEST(WriteFilterTest, DestructionWritesWhatIsPendingAndNothingElse) {
  RecordingStream stream;
  { WriteFilter filter(&stream); }
  EXPECT_TRUE(stream.calls.empty());
  {
    WriteFilter filter(&stream);
    filter.WriteBuffer("z", 1);
  }
  EXPECT_EQ(stream.calls, std::vector<size_t>{1});
  EXPECT_EQ(stream.bytes, "z");
}

TEST(WriteFilterTest, PartialAcceptanceKeepsTheRestPendingInOrder) {
  RecordingStream stream;
  WriteFilter filter(&stream);
  std::string data = Pattern(16384);
  filter.WriteBuffer(data.data(), data.size());
  // The buffer is exactly full and nothing has been sent yet, so this limit already applies to the
  // first call.
  stream.accept_limit = 100;
  EXPECT_EQ(filter.Write("abc", 3), 0u);
  stream.accept_limit = static_cast<size_t>(-1);
  EXPECT_TRUE(filter.Flush());
  EXPECT_EQ(stream.calls.back(), 16284u) << "the refused bytes, and not the unaccepted write";
  EXPECT_TRUE(stream.bytes == data) << "the refused bytes must follow the accepted ones in order";

  // A write that had copied some bytes before the refusal reports them.
  RecordingStream second;
  WriteFilter partial(&second);
  partial.WriteBuffer(data.data(), 16000);
  second.accept_limit = 0;
  // Only 16384 - 16000 = 384 bytes fit before the full buffer must be written, and the stream then
  // takes none.
  EXPECT_EQ(partial.Write(data.data(), 1000), 384u);
  EXPECT_FALSE(partial.Flush());
  second.accept_limit = static_cast<size_t>(-1);
  EXPECT_TRUE(partial.Flush());
  EXPECT_EQ(second.bytes, data.substr(0, 16000) + data.substr(0, 384)) << "the copied bytes, kept through the refusal";
}

TEST(WriteFilterTest, WriteBufferRaisesStreamWriteErrorOnAShortWrite) {
  RecordingStream stream;
  stream.accept_limit = 10;
  // Write reports a short count through its return value, while WriteBuffer throws when only 10 of
  // the 20 bytes are taken.
  EXPECT_THAT([&] { stream.WriteBuffer(Pattern(20).data(), 20); },
              ThrowsMessage<WriteError>(StrEq("Stream write error")));
}

}  // namespace
}  // namespace odbc2vok::exporter
