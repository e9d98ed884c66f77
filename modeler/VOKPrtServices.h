#pragma once
// The modeler's services component: what answers for the late type
// "VOKMmrUIUseServices" with the feature agent services and the update command
// services, over the part document of VOKPrtModel.h. The module registers it
// when it is loaded; this header gives what its users observe of it.
//
// Decisions, per operation:
//  - a path is accepted when its leaf is a feature or a face or an edge of one;
//    processing turns a face or an edge into the path of its feature;
//  - with functional featurization in the agent's behaviour bits, a pick on a
//    body stands for the body's last feature;
//  - in import mode (a context made for an agent whose flags carry the
//    import-mode bit starts in it) a feature of the agent's own part (its
//    import manager) is refused, and processing a feature of another part
//    imports it into the agent's part once per context; the processed path is
//    the copy's;
//  - in import mode a geometric feature is refused (ErrNotRigid) while the
//    agent's transformation is not rigid, and (ErrNothingToCopy) while its
//    body has no solid after it to copy; its copy is moved by it; a copy OCCT
//    cannot make refuses the processing and adds nothing;
//  - the update recomputes the stale features of its part in dependency order.
#include <string>

#include "VOKMmiUIUseServicesAccess.h"
#include "VOKPartModelerExport.h"
#include "VOKPrtModel.h"

class VOKFeatureAgent;

namespace VOKPrtServices {

inline constexpr const char* kLateType = VOKMmrUIUseServicesLateType;

// Agent error codes the services leave in a feature agent's decoding state
// when they decode a pick (VOKFeatureAgent::AgentError).
enum Error : int {
  ErrNone = 0,
  ErrNotAFeature = 1,   // the pick is neither a feature nor a face or an edge of one
  ErrInOwnPart = 2,     // import mode: the feature is already in the agent's part
  ErrNoDestination = 3, // import mode: the agent has no part to import into
  ErrNoPath = 4,        // a pick notification without a path
  ErrNotRigid = 5,      // import mode: the agent's transformation is not rigid, a geometric copy cannot move by it
  ErrNothingToCopy = 6, // import mode: a geometric feature with no solid after it in its body (none computed yet)
};

// Sets the transformation an import agent moves its geometric copies by
// (3x4 row-major, as VOKMathTransformation). Returns whether it is rigid
// (orthonormal within 1e-9, determinant +1); a pick to import through an
// agent whose transformation is not rigid is refused with ErrNotRigid.
ExportedByVOKPartModeler bool SetAgentTransformation(VOKFeatureAgent& agent, const double coefficients[12]);

// Bits of the context word the services set (the agent adds 0x400 itself for
// a published element).
inline constexpr int InEditedPart = 0x1;  // the element lies in the current editor's part
inline constexpr int OnSubElement = 0x2;  // the element is a face or an edge

// One line per services call: "svc3: CheckPath(ctx2, Bracket/PartBody/Pad.1, 0) -> accepted".
// Called on the calling thread; null uninstalls.
using TraceSink = void (*)(void* cookie, const std::string& line);
ExportedByVOKPartModeler void SetTrace(TraceSink sink, void* cookie);
// Restarts the numbering of services instances ("svcN") and contexts ("ctxN")
// in the trace; live contexts keep their numbers.
ExportedByVOKPartModeler void ResetNames();

// Contexts made and released since the module was loaded.
struct Stats {
  int made = 0;
  int released = 0;
  int refused = 0;  // releases of a context that is not (or no longer) live
  int live = 0;
};
ExportedByVOKPartModeler Stats GetStats();

// What the last RunUpdate did; false when none ran since the last clear.
ExportedByVOKPartModeler bool LastUpdate(VOKPrtUpdateReport* report);
ExportedByVOKPartModeler void ClearLastUpdate();

// The part the current editor works on (the deepest part in its active path),
// no reference; null when none. Thread-safe against a change of the current
// editor; like VOKFrmEditor::GetCurrentEditor's, the result stays valid until
// the next VOKCommandManager::Drain().
ExportedByVOKPartModeler VOKPrtPart* EditedPart();

// "{37B7E64F-F08D-42D8-89B7-84C7614D626F}"
ExportedByVOKPartModeler std::string GuidText(const GUID& id);

}  // namespace VOKPrtServices
