#pragma once
// Narrow character string of the runtime.
#include <string>
#include <string_view>

#include "VOKRuntimeExport.h"

class ExportedByVOKObjectRuntime VOKString {
 public:
  VOKString() = default;
  VOKString(const char* text) : text_(text ? text : "") {}
  VOKString(std::string_view text) : text_(text) {}

  const char* CastToCharPtr() const noexcept { return text_.c_str(); }
  std::size_t GetLengthInChar() const noexcept { return text_.size(); }
  bool IsNull() const noexcept { return text_.empty(); }
  const std::string& str() const noexcept { return text_; }

  VOKString& Append(std::string_view more) {
    text_.append(more);
    return *this;
  }
  friend bool operator==(const VOKString& a, const VOKString& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const VOKString& a, const char* b) noexcept { return a.text_ == (b ? b : ""); }

 private:
  std::string text_;
};
