// Fuzzes the reading of part files: the modeler's own checks of a STEP,
// IGES or BREP file's bytes (truncation), the hand-over to the reader
// program and the reading back of its answer. Open CASCADE's readers run in
// the reader program's workers, so that whatever they do with an input
// (crash, loop, exhaust memory) must come back here as a reason, never as a
// crash, a hang or a leak of this process. The first byte picks the kind
// (its value modulo 3: STEP, IGES, BREP); the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "VOKPrtFileReader.h"
#include "VOKFuzzCheck.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("vok-part-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".step", ".iges", ".brep"};
  const std::string file = Folder() + "/input" + kExtensions[data[0] % 3];
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  // Small limits, so that an input that loops costs a second, not minutes.
  vok::modeler::ReaderLimits limits;
  limits.memoryBytes = std::uint64_t{1} << 30;
  limits.cpuSeconds = 1;
  limits.wallSeconds = 5;
  TopoDS_Shape shape;
  std::string reason;
  const bool ok = vok::modeler::ReadShapeFile(file, std::uint64_t{4} << 20, limits, shape, reason);
  // Either a shape with a face, or a reason in words.
  VOK_FUZZ_CHECK(ok ? !shape.IsNull() : !reason.empty());
  VOK_FUZZ_CHECK(reason.find('\n') == std::string::npos);
  return 0;
}
