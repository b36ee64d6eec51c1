#include "export/write_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace odbc2vok {
namespace {

// An underlying stream that records each write and can accept only part of one.
class RecordingStream : public TStream {
 public:
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    calls.push_back(count);
    size_t accepted = count < accept_limit ? count : accept_limit;
    bytes.append(static_cast<const char*>(buffer), accepted);
    position += static_cast<int64_t>(accepted);
    return accepted;
  }
  int64_t Seek(int64_t offset, int origin) override {
    if (origin == soBeginning) position = offset;
    return position;
  }
  std::vector<size_t> calls;
  std::string bytes;
  int64_t position = 0;
  size_t accept_limit = static_cast<size_t>(-1);
};

std::string Pattern(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 7 % 251);
  return text;
}

TEST(WriteFilterTest, AFullBufferMakesNoCallUntilMoreBytesArrive) {
  RecordingStream stream;
  TaaWriteBufferFilter filter(&stream);
  std::string data = Pattern(16384);
  EXPECT_EQ(filter.Write(data.data(), data.size()), 16384u);
  EXPECT_TRUE(stream.calls.empty());
  EXPECT_EQ(filter.Write("x", 1), 1u);
  EXPECT_EQ(stream.calls, std::vector<size_t>{16384});
  EXPECT_EQ(filter.Pending(), 1u);
}

TEST(WriteFilterTest, ALargeWriteIsSplitAtTheBufferBoundary) {
  RecordingStream stream;
  std::string data = Pattern(40000);
  {
    TaaWriteBufferFilter filter(&stream);
    EXPECT_EQ(filter.Write(data.data(), data.size()), 40000u);
    EXPECT_EQ(stream.calls, (std::vector<size_t>{16384, 16384}));
    EXPECT_EQ(filter.Pending(), 7232u);
  }
  EXPECT_EQ(stream.calls.back(), 7232u);
  EXPECT_TRUE(stream.bytes == data);
}

TEST(WriteFilterTest, DestructionWritesWhatIsPendingAndNothingElse) {
  RecordingStream stream;
  { TaaWriteBufferFilter filter(&stream); }
  EXPECT_TRUE(stream.calls.empty());
  {
    TaaWriteBufferFilter filter(&stream);
    filter.WriteBuffer("z", 1);
  }
  EXPECT_EQ(stream.calls, std::vector<size_t>{1});
  EXPECT_EQ(stream.bytes, "z");
}

TEST(WriteFilterTest, PositionCountsPendingBytes) {
  RecordingStream stream;
  stream.position = 1000;
  TaaWriteBufferFilter filter(&stream);
  filter.WriteBuffer(Pattern(24).data(), 24);
  EXPECT_EQ(filter.Position(), 1024);
}

TEST(WriteFilterTest, PartialAcceptanceKeepsTheRestPendingInOrder) {
  RecordingStream stream;
  TaaWriteBufferFilter filter(&stream);
  std::string data = Pattern(16384);
  filter.WriteBuffer(data.data(), data.size());
  stream.accept_limit = 100;
  EXPECT_EQ(filter.Write("abc", 3), 0u);
  EXPECT_EQ(filter.Pending(), 16284u);
  stream.accept_limit = static_cast<size_t>(-1);
  EXPECT_TRUE(filter.Flush());
  EXPECT_TRUE(stream.bytes == data) << "the refused bytes must follow the accepted ones in order";

  // A write that had copied some bytes before the refusal reports them.
  RecordingStream second;
  TaaWriteBufferFilter partial(&second);
  partial.WriteBuffer(data.data(), 16000);
  second.accept_limit = 0;
  EXPECT_EQ(partial.Write(data.data(), 1000), 384u);
  EXPECT_FALSE(partial.Flush());
  EXPECT_EQ(partial.Pending(), 16384u);
}

TEST(WriteFilterTest, WriteBufferRaisesStreamWriteErrorOnAShortWrite) {
  RecordingStream stream;
  stream.accept_limit = 10;
  TaaWriteFilter filter(&stream);
  try {
    filter.WriteBuffer(Pattern(20).data(), 20);
    FAIL();
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST(WriteFilterTest, RefusedOperations) {
  RecordingStream stream;
  TaaWriteBufferFilter filter(&stream);
  char byte;
  auto message = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const EAssertionFailed& e) {
      return e.what();
    }
    return "(accepted)";
  };
  EXPECT_EQ(message([&] { filter.Read(&byte, 1); }).rfind("TaaWriteFilter.Read: a write-only filter cannot read (aaStrms, line ", 0), 0u);
  EXPECT_NE(message([&] { filter.Seek(10, soBeginning); }), "(accepted)");
  EXPECT_EQ(message([&] { filter.Seek(0, 3); }).rfind("TaaWriteFilter.Seek: invalid origin (3) (aaStrms, line ", 0), 0u);
  EXPECT_EQ(message([] { TaaWriteFilter nothing(nullptr); }).rfind("TaaWriteFilter.Create: the stream cannot be nil", 0), 0u);

  // A size query: writes are refused while it runs, and answering it ends it.
  TaaWriteFilter plain(&stream);
  plain.WriteBuffer("abc", 3);
  EXPECT_EQ(plain.Seek(0, soEnd), 3);
  EXPECT_EQ(message([&] { plain.Write("x", 1); }).rfind("TaaWriteFilter.Write: cannot write whilst getting size", 0), 0u);
  EXPECT_EQ(plain.Seek(3, soBeginning), 3);
  EXPECT_EQ(plain.Size(), 3);
  EXPECT_EQ(plain.Write("d", 1), 1u);
}

}  // namespace
}  // namespace odbc2vok
