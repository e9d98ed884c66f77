// The view command of the scenario commands module: what a viewer asks of
// the session's document (every part's mesh, a ray pick, `describe`'s facts,
// the feature tree, the document's revision), answered when activated by the session.
#include <string>
#include <vector>

#include "VOKDictionary.h"
#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"
#include "VOKScenario.h"
#include "VOKScnSession.h"

namespace {

using vok::scenario::ViewCall;

class VOKScnViewCom final : public VOKCommand {
 public:
  explicit VOKScnViewCom(ViewCall* call) : VOKCommand(VOKString("VOKScnViewCom"), VOKCommandModeOneShot), call_(call) {}

  VOKStatusChangeRC Activate(VOKCommand* from, VOKNotification*) override {
    auto* session = dynamic_cast<VOKScnSessionCom*>(from);
    bool ok = session && Answer(*session, *call_);
    if (!session) call_->error = "not activated by a scenario session";
    RequestDelayedDestruction();
    return ok ? VOKStatusChangeRCCompleted : VOKStatusChangeRCAborted;
  }

 private:
  static bool Answer(VOKScnSessionCom& session, ViewCall& call) {
    switch (call.ask) {
      case ViewCall::Ask::Meshes:
        // A part that cannot be meshed is answered empty, the others as
        // they are; `error` says which and why, for the host to print.
        for (VOKPrtPart* part : session.Parts()) {
          call.meshes.push_back(vok::modeler::MeshOf(*part));
          if (const std::string& why = call.meshes.back().failure; !why.empty())
            call.error += (call.error.empty() ? "" : "; ") + part->Name() + " cannot be meshed: " + why;
        }
        return true;
      case ViewCall::Ask::Pick: {
        std::optional<vok::modeler::RayPick> hit = vok::modeler::PickRay(session.Parts(), call.origin, call.direction);
        if (!hit) {
          call.error = "the ray picks nothing";
          return false;
        }
        call.picked = hit->path;
        return true;
      }
      case ViewCall::Ask::Describe: {
        std::vector<std::string> names = vok::scenario::SplitPath(call.path);
        VOKPrtPart* part = session.Part(names[0]);
        if (!part) {
          call.error = "no part " + names[0];
          return false;
        }
        return vok::modeler::Describe(*part, call.path, call.facts, call.error);
      }
      case ViewCall::Ask::Tree:
        for (VOKPrtPart* part : session.Parts())
          for (VOKPrtBody* body : part->Bodies())
            for (VOKPrtFeature* f : body->Features()) {
              ViewCall::Feature entry;
              entry.part = part->Name();
              entry.body = body->Name();
              entry.name = f->Name();
              entry.kind = vok::modeler::KindOf(*f);
              entry.state = f->IsFailed() ? "failed" : f->IsStale() ? "stale" : "computed";
              entry.parameters = vok::modeler::ParametersOf(*f);
              call.tree.push_back(std::move(entry));
            }
        return true;
      case ViewCall::Ask::Revision:
        // The modeler's, which moves with a change of any part: the
        // session's parts are the only ones.
        call.revision = VOKPrtPart::Revision();
        return true;
    }
    return false;
  }

  ViewCall* call_;
};

}  // namespace

void* VOKScnMakeView(void* argument) {
  auto* call = vok::scenario::ArgumentAs<ViewCall>(argument);
  if (!call) return nullptr;
  return static_cast<VOKBaseUnknown*>(new VOKScnViewCom(call));
}
