#pragma once
// The services implementers' access to a feature agent: the members an agent
// keeps for its services, which the services report, read and set (the
// behaviour values and flags, and the decoding state that DecodeNotification
// and the path hooks leave for AgentError, ElementInContext and
// FeaturizedElement). Header-only: it compiles into the services component,
// and the module exports nothing for it.
#include "VOKFeatureAgent.h"

// Static members only, each on the agent it is given; none takes or drops a
// counted reference, and none calls the agent's services. An agent's members
// are its own thread's: call these where the agent calls the services (inside
// an operation of VOKIMmiUseFeatureAgentServices), not from another thread.
class VOKFeatureAgentAccess {
 public:
  // The six members of an agent's decoding state, cleared together by
  // VOKFeatureAgent::AgentDecodeInitialization.
  struct DecodingState {
    // The agent error code (VOKFeatureAgent::AgentError answers it while the
    // mask is 0).
    int agentError = 0;
    // While not 0, VOKFeatureAgent::AgentError answers 0.
    int errorMask = 0;
    // The context word VOKFeatureAgent::ElementInContext starts from; bit
    // 0x400 is the publication bit.
    int contextWord = 0;
    // The featurized flag VOKFeatureAgent::FeaturizedElement starts from.
    unsigned char featurized = 0;
    // The auxiliary decoding value, kept for the services.
    int auxValue = 0;
    // The auxiliary decoding flag, kept for the services.
    unsigned char auxFlag = 0;
    // Member-wise equality.
    friend bool operator==(const DecodingState&, const DecodingState&) = default;
  };

  // The behaviour bits word as last stored (constructor or SetAgentBehavior).
  static unsigned long BehaviorBits(const VOKFeatureAgent& a) { return a.behaviorBits_; }
  // The object handle as last stored; no reference for the caller.
  static const VOKBaseUnknown_var& Object(const VOKFeatureAgent& a) { return a.object_; }
  // The agent flags word (VOKFeatureAgent::ListValuationBit,
  // VOKFeatureAgent::ImportModeBit, and the caller's other bits).
  static unsigned long AgentFlags(const VOKFeatureAgent& a) { return a.agentFlags_; }
  // Replaces the agent flags word. During SetListOfValuesToSelect the word is
  // put back as it was when the valuation ends.
  static void SetAgentFlags(VOKFeatureAgent& a, unsigned long flags) { a.agentFlags_ = flags; }
  // The agent's context as the services made it (null when they made none).
  static ServicesContext Context(const VOKFeatureAgent& a) { return a.context_; }
  // The agent's services handle; no reference for the caller.
  static const VOKBaseUnknown_var& Services(const VOKFeatureAgent& a) { return a.services_; }
  // The active object path taken from the current editor (empty when none).
  static const VOKPathElement& ActiveObjectPath(const VOKFeatureAgent& a) { return a.activeObjectPath_; }
  // The import manager found on the active object path, or null; no
  // reference for the caller.
  static VOKISpecImportManager* ImportManager(const VOKFeatureAgent& a) { return a.importManager_; }
  // The agent's transformation.
  static const VOKMathTransformation& Transformation(const VOKFeatureAgent& a) { return a.transformation_; }
  // Replaces the agent's transformation (an import moves its copy by it).
  static void SetTransformation(VOKFeatureAgent& a, const VOKMathTransformation& t) { a.transformation_ = t; }

  // The same six values from any structure whose members are named as in
  // DecodingState (a services implementation's own record, say).
  template <class Other>
  static DecodingState DecodingFrom(const Other& o) {
    return {o.agentError, o.errorMask, o.contextWord, o.featurized, o.auxValue, o.auxFlag};
  }

  // The agent's decoding state now.
  static DecodingState Decoding(const VOKFeatureAgent& a) {
    return {a.agentError_, a.errorMask_, a.contextWord_, a.featurized_, a.auxDecodingValue_,
            a.auxDecodingFlag_};
  }
  // Sets the agent's decoding state, the six members together: what the
  // services do in DecodeNotification (the agent clears the state just
  // before that call) and in the path hooks.
  static void SetDecoding(VOKFeatureAgent& a, const DecodingState& s) {
    a.agentError_ = s.agentError;
    a.errorMask_ = s.errorMask;
    a.contextWord_ = s.contextWord;
    a.featurized_ = s.featurized;
    a.auxDecodingValue_ = s.auxValue;
    a.auxDecodingFlag_ = s.auxFlag;
  }
};
