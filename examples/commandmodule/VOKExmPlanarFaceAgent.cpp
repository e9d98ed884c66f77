/*
 * Both overrides put the path's leaf to one static predicate, which keeps no state, before they
 * hand over to VOKFeatureAgent. A path that fails it never reaches the base class: the caller gets
 * null and the prompt carries the reason.
 */
#include "VOKExmPlanarFaceAgent.h"

#include "VOKIPrtElementFacts.h"
#include "VOKPathElement.h"

VOKExmPlanarFaceAgent::VOKExmPlanarFaceAgent(const VOKString& name)
    : VOKFeatureAgent(name, nullptr, 0, 0, VOKBaseUnknown_var(), 0) {}

// snippet-begin: planar-rule includes: VOKExmPlanarFaceAgent.h VOKIPrtElementFacts.h VOKPathElement.h
bool VOKExmPlanarFaceAgent::IsPlanarFace(VOKPathElement* path) {
  VOKBaseUnknown* leaf = path ? path->GetLeaf() : nullptr;
  VOKIPrtElementFacts* facts = nullptr;
  if (!leaf || FAILED(leaf->QueryInterface(IID_VOKIPrtElementFacts, reinterpret_cast<void**>(&facts))) || !facts)
    return false;
  VOKPrtFaceFacts face;
  // The type is read only once GetFaceFacts has returned true. The answer goes into a local so
  // that the interface can be released before the return.
  const bool planar = facts->GetFaceFacts(face) && face.type == VOKPrtFaceFacts::Type::Plane;
  facts->Release();  // QueryInterface gave one reference
  return planar;
}

VOKPathElement* VOKExmPlanarFaceAgent::CheckPath(VOKPathElement* path, int modifier) {
  if (IsPlanarFace(path)) return VOKFeatureAgent::CheckPath(path, modifier);
  SetPrompt(kRefusal);  // the reason the user reads (the host prints it under "refused")
  return nullptr;
}
// snippet-end: planar-rule

VOKPathElement* VOKExmPlanarFaceAgent::ProcessPath(VOKPathElement* path, int modifier) {
  if (IsPlanarFace(path)) return VOKFeatureAgent::ProcessPath(path, modifier);
  SetPrompt(kRefusal);
  return nullptr;
}
