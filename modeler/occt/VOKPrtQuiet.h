#pragma once
// Keeping what Open CASCADE prints out of the host's output, which is
// compared whole (internal).
#include <iosfwd>
#include <sstream>

namespace vok::modeler {

// Removes the default messenger's printers once: OCCT's readers and
// algorithms report through it.
void Quiet();

// Captures what OCCT writes to std::cout straight while alive.
class CoutCapture {
 public:
  CoutCapture();
  ~CoutCapture();
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;

 private:
  std::ostringstream sink_;
  std::streambuf* old_;
};

}  // namespace vok::modeler
