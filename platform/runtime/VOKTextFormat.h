#pragma once
// Text forms used in logs, traces and messages: an identifier in registry
// form and a word in hexadecimal. Header-only; nothing here is exported.
#include <cstdio>
#include <string>

#include "VOKTypes.h"

// `{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}`, upper-case digits.
inline std::string VOKGuidText(const GUID& g) {
  char b[40];
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return b;
}

// `0x` followed by the lower-case hexadecimal digits of `value`, no padding.
inline std::string VOKHexText(unsigned long value) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%lx", value);
  return b;
}
