// The platform's integer conversion: optional sign, then decimal digits, or
// hexadecimal digits after "$" or "0x"; the value must fit 32 bits signed.
#pragma once

#include <cstdint>
#include <string_view>

namespace odbc2vok {

bool TryStrToInt(std::string_view text, int32_t& number);

}  // namespace odbc2vok
