// The failures that the platform itself raises, each carrying its final
// message text. A job catches them in one place and reports the text as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace odbc2vok {

// The encoding a failure's message is in: the job's code page (our own words
// and the caller's text), or the driver's (its diagnostic texts).
enum class TextEncoding { kJob, kDriver };

// Base of every failure a job reports; the message is what reaches [data] Error.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message, TextEncoding encoding = TextEncoding::kJob)
      : std::runtime_error(message), encoding_(encoding) {}
  TextEncoding encoding() const { return encoding_; }

 private:
  TextEncoding encoding_;
};

// The encoding of any failure's message: the job's unless it says otherwise.
inline TextEncoding EncodingOf(const std::exception& failure) {
  const auto* ours = dynamic_cast<const Exception*>(&failure);
  return ours != nullptr ? ours->encoding() : TextEncoding::kJob;
}

// "Stream write error": a stream accepted fewer bytes than it was given.
class WriteError : public Exception {
 public:
  // A caller that knows more than the stream does may say so instead.
  explicit WriteError(const std::string& message = "Stream write error") : Exception(message) {}
};

// "Invalid floating point operation": a value with no 64-bit integer part.
class InvalidOperation : public Exception {
 public:
  InvalidOperation() : Exception("Invalid floating point operation") {}
};

// "'%s' is not a valid integer value".
class ConversionError : public Exception {
 public:
  using Exception::Exception;
  static ConversionError NotAnInteger(const std::string& value) {
    return ConversionError("'" + value + "' is not a valid integer value");
  }
};

// A broken precondition, worded "%s (%s, line %d)".
class AssertionFailure : public Exception {
 public:
  AssertionFailure(const std::string& text, const std::string& unit, int line)
      : Exception(text + " (" + unit + ", line " + std::to_string(line) + ")") {}
};

// "Cannot create file "%s". %s".
class FileCreateError : public Exception {
 public:
  using Exception::Exception;
};

// "Unable to write to %s": a profile write that the file system refused.
class ProfileWriteError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace odbc2vok
