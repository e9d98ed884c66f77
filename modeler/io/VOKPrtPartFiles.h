#pragma once
// Parts from files and to files: STEP (.step, .stp), IGES (.iges, .igs) and
// BREP (.brep), told by the extension without regard to case. In-tree only;
// every function keeps Open CASCADE's exceptions inside and throws
// std::bad_alloc only.
//
// A loaded part has the body PartBody with one feature Solid.1, computed,
// whose faces and edges are numbered from 1 in the order TopExp::MapShapes
// gives over the whole shape.
#include <cstdint>
#include <string>

#include "VOKPartModelerExport.h"

class VOKPrtPart;

namespace vok {
struct FileIdentity;
}

namespace vok::modeler {

inline constexpr std::uint64_t kDefaultMaxLoadBytes = std::uint64_t{256} << 20;

// A new part (one reference for the caller) made from `file`; null, with the
// reason in a few words in `reason` ("no such file", "not a STEP file: ..."),
// when the file cannot give a shape with a face. Nothing is left behind then.
ExportedByVOKPartModeler VOKPrtPart* LoadPart(const std::string& name, const std::string& file,
                                              std::uint64_t maxBytes, std::string& reason);

// The reader program's limits: a file is read in a process of its own
// (vokpartreader), which gets this much address space and CPU time, and is
// killed past the wall-clock time; each limit reached is a reason to fail
// the load ("the reader ran past its CPU-time limit of 300 s").
struct ReaderLimits {
  std::uint64_t memoryBytes = std::uint64_t{4} << 30;
  unsigned cpuSeconds = 300;
  unsigned wallSeconds = 600;
};

// LoadPart with other limits for the reader.
ExportedByVOKPartModeler VOKPrtPart* LoadPart(const std::string& name, const std::string& file,
                                              std::uint64_t maxBytes, const ReaderLimits& limits,
                                              std::string& reason);

// Writes the part's current shape (its bodies' last results) as STEP with a
// fixed header timestamp. The file keeps what it held (bytes and mode) until
// the whole text is written, and then takes it at once; a folder and the
// `scenario` file (null: none) are refused. False, with the reason (the
// system's, for a file that cannot be written), when it cannot.
ExportedByVOKPartModeler bool ExportPart(VOKPrtPart& part, const std::string& file, std::string& reason,
                                         const vok::FileIdentity* scenario = nullptr);

}  // namespace vok::modeler
