#include "setup/setup_file.h"

#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/profile.h"

namespace odbc2vok::setup {

bool KeyPresent(const std::string& file, const std::string& section, const std::string& key) {
  return platform::ProfileKeyPresent(file, section, key);
}

std::string ReadText(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& default_text) {
  if (!KeyPresent(file, section, key)) return default_text;
  return platform::ProfileRead(file, section, key).value_or(default_text);
}

bool ReadFlag(const std::string& file, const std::string& section, const std::string& key,
              bool default_flag) {
  if (!KeyPresent(file, section, key)) return default_flag;
  int32_t number;
  auto text = platform::ProfileRead(file, section, key);
  if (!text || !TryStrToInt(*text, number)) return default_flag;
  return number != 0;
}

void WriteText(const std::string& file, const std::string& section, const std::string& key,
               const std::string& text) {
  if (!platform::ProfileWrite(file, section, key, text)) {
    throw EIniFileException("Unable to write to " + file);
  }
}

void WriteNumber(const std::string& file, const std::string& section, const std::string& key,
                 int32_t number) {
  WriteText(file, section, key, std::to_string(number));
}

}  // namespace odbc2vok::setup
