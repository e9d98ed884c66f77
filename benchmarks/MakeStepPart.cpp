// Writes a large STEP part for benchmarks and manual tries: a plate with a
// grid of through holes (benchmarks/BenchShapes.h), by default about 5 MB.
//
//   vok_make_step_part [--grid N] FILE
//     --grid N  N x N holes (1..400, default 36: 1 302 faces, about 5 MB)
//
// Prints "FILE: <faces> faces, <bytes> bytes". Exit status 0 when written,
// 2 on a bad command line, 1 when OCCT cannot make or write the part.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <Standard_Failure.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "BenchShapes.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr, "vok_make_step_part: %s\nusage: vok_make_step_part [--grid N] FILE (N from 1 to 400)\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int grid = 36;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--grid") == 0) {
      if (i + 1 >= argc) return Usage("--grid needs a number");
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (!*argv[i] || *end || n < 1 || n > 400) return Usage("--grid takes a whole number from 1 to 400");
      grid = static_cast<int>(n);
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return Usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (file) {
      return Usage("one FILE only");
    } else {
      file = argv[i];
    }
  }
  if (!file) return Usage("no FILE given");
  try {
    vok::bench::QuietOcct();
    const TopoDS_Shape plate = vok::bench::MakeHolePlate(grid);
    if (plate.IsNull()) {
      std::fprintf(stderr, "vok_make_step_part: the plate's boolean operation failed\n");
      return 1;
    }
    if (!vok::bench::WriteStep(plate, file)) {
      std::fprintf(stderr, "vok_make_step_part: cannot write %s\n", file);
      return 1;
    }
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(plate, TopAbs_FACE, faces);
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    std::printf("%s: %d faces, %llu bytes\n", file, faces.Extent(), ec ? 0ull : static_cast<unsigned long long>(bytes));
  } catch (const Standard_Failure& e) {
    std::fprintf(stderr, "vok_make_step_part: Open CASCADE failed: %s\n", e.GetMessageString());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vok_make_step_part: %s\n", e.what());
    return 1;
  }
  return 0;
}
