#pragma once
// Reading a part's file (internal to the modeler; includes OCCT). The file
// is opened once and read here, its bytes counted against the load limit; a
// truncated STEP, IGES or BREP file is refused before Open CASCADE sees it;
// the rest is read by the reader program (vokpartreader) in a process of its
// own under memory, CPU-time and wall-clock limits, and the shape comes back
// in OCCT's binary BREP form, checked before use.
#include <cstdint>
#include <string>

#include <TopoDS_Shape.hxx>

#include "VOKPrtPartFiles.h"

namespace vok::modeler {

// False, with the reason in a few words, when `file` gives no shape with a
// face; a crash, an endless loop or a limit of the reader is such a reason.
bool ReadShapeFile(const std::string& file, std::uint64_t maxBytes, const ReaderLimits& limits,
                   TopoDS_Shape& shape, std::string& reason);

}  // namespace vok::modeler
