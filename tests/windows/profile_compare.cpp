// profile_compare: runs one table of INI files and operations through our
// INI module and through the platform's profile functions, and prints every
// case where they differ. Built for Windows; run under Wine or on Windows.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ini_text.h"

namespace {

using odbc2vok::ini::KeyNames;
using odbc2vok::ini::KeyPresent;
using odbc2vok::ini::ReadValue;
using odbc2vok::ini::WriteValue;

// Binary mode brings CR and LF bytes back unchanged, which matters because the write cases compare
// line ends too. A file that can't be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Replaces the whole file, without translating line ends, so the LF and CR cases reach the disk as
// written. The stream closes on return, so the platform call that follows finds the complete text.
void Put(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Shortens text for printing only; the comparison has already been made on the full strings. The
// limit counts escaped characters and is tested before each one, so an escape added at 119 makes
// 121 before the dots.
std::string Show(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (shown.size() >= 120) {
      shown.append("...");
      break;
    }
    if (c == '\r') shown.append("\\r");
    else if (c == '\n') shown.append("\\n");
    else shown.push_back(c);
  }
  return shown;
}

struct ReadCase {
  const char* name;
  std::string file, section, key;
};

struct WriteCase {
  const char* name;
  std::string file, section, key, value;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Give a full path. The profile functions look for a bare file name in the Windows directory,
  // while Put and Slurp would use the current one.
  const std::string path = argc > 1 ? argv[1] : "C:\\profile_compare.ini";
  std::string many_keys = "[s]\r\n";
  // Counting from 10000 to 11099 keeps every name at eight characters, so each takes nine bytes in
  // a key list with its zero byte.
  for (int i = 0; i < 1100; ++i) many_keys += "key" + std::to_string(10000 + i) + "=1\r\n";
  // No expected results are listed, since the platform's answer is the reference. Each row is used
  // twice: for the value of its key, and for all key names of its section.
  const std::vector<ReadCase> reads = {
      {"case of names", "[SETUP]\r\nDsn=demo\r\n", "setup", "dsn"},
      {"blanks around", "  [ setup ]  \r\n  dsn  =  demo  \r\n", "setup", "dsn"},
      {"double quotes", "[setup]\r\ndsn=\"a b \"\r\n", "setup", "dsn"},
      {"single quotes", "[setup]\r\ndsn='x'\r\n", "setup", "dsn"},
      {"unmatched quotes", "[setup]\r\ndsn='x\"\r\n", "setup", "dsn"},
      {"two pairs of quotes", "[setup]\r\ndsn=\"\"x\"\"\r\n", "setup", "dsn"},
      {"empty value", "[setup]\r\ndsn=\r\n", "setup", "dsn"},
      {"equals in value", "[setup]\r\ndsn=a=b\r\n", "setup", "dsn"},
      {"comment", "[setup]\r\n;dsn=hidden\r\n", "setup", "dsn"},
      {"no equals sign", "[setup]\r\ndsn\r\n", "setup", "dsn"},
      {"key outside a section", "dsn=outside\r\n[setup]\r\n", "setup", "dsn"},
      {"duplicate key", "[setup]\r\ndsn=first\r\ndsn=second\r\n", "setup", "dsn"},
      {"duplicate section", "[setup]\r\ndsn=one\r\n[setup]\r\ndsn=two\r\n", "setup", "dsn"},
      {"LF line ends", "[setup]\ndsn=lf\n", "setup", "dsn"},
      {"CR line ends", "[setup]\rdsn=cr\rSQL=x\r", "setup", "SQL"},
      {"missing section", "[other]\r\ndsn=x\r\n", "setup", "dsn"},
      {"no final line end", "[setup]\r\ndsn=x", "setup", "dsn"},
      {"key list past 16384 bytes", many_keys + "last=1\r\n", "s", "last"},
      {"key list within 16384 bytes", many_keys, "s", "key10005"},
      {"value of 70000 characters", "[setup]\r\nSQL=" + std::string(70000, 'x') + "\r\n", "setup", "SQL"},
  };
  // An empty file text means that no file exists before the write, not that an empty one does.
  const std::vector<WriteCase> writes = {
      {"new file", "", "data", "Error", "x"},
      {"replace", "[data]\r\nError=old\r\n", "data", "Error", "new"},
      {"replace keeps the name's spelling", "[DATA]\r\n  error = old\r\n", "data", "Error", "new"},
      {"insert after the last key", "[data]\r\nA=1\r\n\r\n; note\r\n[next]\r\n", "data", "B", "2"},
      {"insert into an empty section", "[data]\r\n[next]\r\nx=1\r\n", "data", "B", "2"},
      {"new section at the end", "[setup]\r\nSQL=x\r\n", "data", "Error", "e"},
      {"no final line end", "[setup]\r\nSQL=x", "data", "Error", "e"},
      {"LF file", "[setup]\nSQL=x\n", "data", "Error", "e"},
      {"value with a trailing blank", "[data]\r\n", "data", "form", "form "},
      {"duplicate key", "[data]\r\nA=1\r\nA=2\r\n", "data", "a", "3"},
  };

  int same = 0, different = 0;
  auto report = [&](const std::string& name, const std::string& ours, const std::string& platform) {
    if (ours == platform) {
      ++same;
    } else {
      ++different;
      std::printf("DIFF %s\n  ours:     %s\n  platform: %s\n", name.c_str(), Show(ours).c_str(), Show(platform).c_str());
    }
  };
  for (const ReadCase& c : reads) {
    Put(path, c.file);
    std::optional<std::string> ours = KeyPresent(c.file, c.section, c.key) ? ReadValue(c.file, c.section, c.key)
                                                                            : std::nullopt;
    // Holds 65536 characters and the closing zero byte, so the value of 70000 characters can't
    // come back whole from the platform.
    std::vector<char> buffer(65537, '\0');
    // Stands for a missing key on both sides, so that a missing key and a key with an empty value
    // stay different results. No value in the table begins with this control character.
    const char* absent = "\x01(absent)";
    DWORD n = GetPrivateProfileStringA(c.section.c_str(), c.key.c_str(), absent, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), path.c_str());
    std::string platform(buffer.data(), n);
    report(std::string("read: ") + c.name, ours.value_or(absent), platform);

    // The section's key names, each followed by a zero byte, as the
    // platform lists them.
    std::string our_names;
    for (const std::string& name : KeyNames(c.file, c.section)) our_names += name + '\0';
    std::vector<char> names(16384, '\0');
    // A null key name asks for the names of all keys in the section instead of a value.
    n = GetPrivateProfileStringA(c.section.c_str(), nullptr, "", names.data(), static_cast<DWORD>(names.size()),
                                 path.c_str());
    std::string platform_names;
    for (DWORD at = 0; at < n && names[at] != '\0';) {
      std::string name(names.data() + at);
      // A complete name has its zero byte inside the first n bytes. With "a", zero, "b", zero and
      // n = 4, both names are kept; with n = 3, "b" ends at 3 and is dropped.
      if (at + name.size() >= n) break;  // cut by the end of the block
      platform_names += name + '\0';
      at += static_cast<DWORD>(name.size()) + 1;
    }
    report(std::string("key names: ") + c.name, our_names, platform_names);
  }
  for (const WriteCase& c : writes) {
    // Removes the previous row's result, which the platform would otherwise edit further.
    DeleteFileA(path.c_str());
    if (!c.file.empty()) Put(path, c.file);
    // Our side works on the text in memory, while the platform edits the file in place, so Slurp
    // must come after the platform's write.
    std::string ours = WriteValue(c.file, c.section, c.key, c.value);
    WritePrivateProfileStringA(c.section.c_str(), c.key.c_str(), c.value.c_str(), path.c_str());
    report(std::string("write: ") + c.name, ours, Slurp(path));
  }
  // Two writes: does the second keep the first value's trailing blank?
  DeleteFileA(path.c_str());
  WritePrivateProfileStringA("data", "form", "form ", path.c_str());
  // An empty string stores the key with an empty value; a null pointer would delete the key.
  WritePrivateProfileStringA("data", "types", "", path.c_str());
  report("write: a second key after a value with a trailing blank",
         WriteValue(WriteValue("", "data", "form", "form "), "data", "types", ""), Slurp(path));

  std::printf("%d same, %d different\n", same, different);
  // Differences don't change the exit status, so a caller has to read the printed counts.
  return 0;
}
