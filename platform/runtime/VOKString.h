#pragma once
// Narrow character string of the runtime.
#include <string>
#include <string_view>

#include "VOKRuntimeExport.h"

class ExportedByVOKObjectRuntime VOKString {
 public:
  VOKString() = default;
  // A copy of `text`; null is the empty text.
  VOKString(const char* text) : text_(text ? text : "") {}
  // A copy of `text`.
  VOKString(std::string_view text) : text_(text) {}

  // The text, valid while the string is unchanged.
  const char* CastToCharPtr() const noexcept { return text_.c_str(); }
  // The number of characters.
  std::size_t GetLengthInChar() const noexcept { return text_.size(); }
  // Whether the text is empty.
  bool IsNull() const noexcept { return text_.empty(); }
  // The text.
  const std::string& str() const noexcept { return text_; }

  // Appends `more`; the string itself.
  VOKString& Append(std::string_view more) {
    text_.append(more);
    return *this;
  }
  friend bool operator==(const VOKString& a, const VOKString& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const VOKString& a, const char* b) noexcept { return a.text_ == (b ? b : ""); }

 private:
  std::string text_;
};
