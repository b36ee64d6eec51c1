#include "setup/setup_file.h"

#include "common/convert.h"
#include "common/exceptions.h"
#include "platform/profile.h"

namespace odbc2vok::setup {

bool KeyPresent(const std::string& file, const std::string& section, const std::string& key) {
  return platform::ProfileKeyPresent(file, section, key);
}

std::vector<std::string> KeyNames(const std::string& file, const std::string& section) {
  return platform::ProfileKeyNames(file, section);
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

void WriteTexts(const std::string& file, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& values) {
  if (!platform::ProfileWrite(file, section, values)) {
    throw ProfileWriteError("Unable to write to " + file);
  }
}

void WriteText(const std::string& file, const std::string& section, const std::string& key,
               const std::string& text) {
  WriteTexts(file, section, {{key, text}});
}

}  // namespace odbc2vok::setup
