#pragma once
// Making and changing the geometric features of the document: their kinds,
// their parameters and the elements they name. In-tree only; every function
// keeps Open CASCADE's exceptions inside and throws std::bad_alloc only.
//
// Naming: see README ("Names that survive a recompute").
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VOKPartModelerExport.h"

class VOKPrtBody;
class VOKPrtFeature;

namespace vok::modeler {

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

// Whether an import of the geometric feature `source` has a solid to copy:
// its body has one after it (some feature up to it computed). Internal.
bool HasShapeToCopy(const VOKPrtFeature& source);

}  // namespace vok::modeler
