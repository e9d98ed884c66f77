#pragma once
// Making and changing the geometric part of the document: parts loaded from
// files, geometric features, their parameters, and STEP export. In-tree only
// (the host's scenario commands and the tests use it); every function keeps
// Open CASCADE's exceptions inside and throws std::bad_alloc only.
//
// Files: STEP (.step, .stp), IGES (.iges, .igs) and BREP (.brep), told by the
// extension without regard to case. A loaded part has the body PartBody with
// one feature Solid.1, computed, whose faces and edges are numbered from 1 in
// the order TopExp::MapShapes gives over the whole shape.
//
// Naming: see README ("Names that survive a recompute").
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VOKPartModelerExport.h"

class VOKPrtBody;
class VOKPrtFeature;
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

using Parameters = std::vector<std::pair<std::string, std::string>>;

// A new geometric feature at the end of `body`, of `kind` ("pad", "pocket",
// "hole", "fillet", "chamfer") with its parameters (see VOKShapeParams.h),
// stale until the next update. Null, with the reason, when the name is taken,
// a parameter is unknown, missing or malformed, or a named feature is not in
// the part.
ExportedByVOKPartModeler VOKPrtFeature* AddShapeFeature(VOKPrtBody& body, const std::string& name,
                                                        std::string_view kind, const Parameters& parameters,
                                                        std::string& error);

// Changes one parameter of a geometric feature, which becomes stale. False,
// with the reason, for a feature without geometry, an unknown key, a
// malformed value or a named feature that is not in the part.
ExportedByVOKPartModeler bool SetParameter(VOKPrtFeature& feature, const std::string& key, const std::string& value,
                                           std::string& error);

// "pad", ..., "solid", "import"; empty for a feature without geometry.
ExportedByVOKPartModeler std::string KindOf(const VOKPrtFeature& feature);
// A geometric feature's parameters as they were last given (keys in their
// order), for a viewer's feature tree; empty for a feature without them.
ExportedByVOKPartModeler Parameters ParametersOf(const VOKPrtFeature& feature);

// Whether the element named `leaf` ("Face.3", "Edge.2") of a geometric
// feature designates anything in its body's current shape; when not,
// `why` reads "Pad.1 has Face.1 to Face.6" (or "Face.2 is gone").
ExportedByVOKPartModeler bool ElementExists(const VOKPrtFeature& feature, std::string_view leaf, std::string& why);

// A rigid transformation (3x4 row-major, as VOKMathTransformation): the
// rotation orthonormal within 1e-9 and of determinant +1.
ExportedByVOKPartModeler bool IsRigid(const double coefficients[12]) noexcept;

}  // namespace vok::modeler
