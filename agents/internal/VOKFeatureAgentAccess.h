#pragma once
// How a services implementation reaches the members a feature agent keeps for
// it: the behaviour values and flags it reports and reads, and the decoding
// state it sets. Header-only; nothing here is part of the module's exports.
#include "VOKFeatureAgent.h"

class VOKFeatureAgentAccess {
 public:
  struct DecodingState {
    int agentError = 0;
    int errorMask = 0;
    int contextWord = 0;
    unsigned char featurized = 0;
    int auxValue = 0;
    unsigned char auxFlag = 0;
    friend bool operator==(const DecodingState&, const DecodingState&) = default;
  };

  static unsigned long BehaviorBits(const VOKFeatureAgent& a) { return a.behaviorBits_; }
  static const VOKBaseUnknown_var& Object(const VOKFeatureAgent& a) { return a.object_; }
  static unsigned long AgentFlags(const VOKFeatureAgent& a) { return a.agentFlags_; }
  static void SetAgentFlags(VOKFeatureAgent& a, unsigned long flags) { a.agentFlags_ = flags; }
  static ServicesContext Context(const VOKFeatureAgent& a) { return a.context_; }
  static const VOKBaseUnknown_var& Services(const VOKFeatureAgent& a) { return a.services_; }
  static const VOKPathElement& ActiveObjectPath(const VOKFeatureAgent& a) { return a.activeObjectPath_; }
  static VOKISpecImportManager* ImportManager(const VOKFeatureAgent& a) { return a.importManager_; }
  static const VOKMathTransformation& Transformation(const VOKFeatureAgent& a) { return a.transformation_; }

  // The same six values from any structure that names them alike (a test
  // kit's script, say).
  template <class Other>
  static DecodingState DecodingFrom(const Other& o) {
    return {o.agentError, o.errorMask, o.contextWord, o.featurized, o.auxValue, o.auxFlag};
  }

  static DecodingState Decoding(const VOKFeatureAgent& a) {
    return {a.agentError_, a.errorMask_, a.contextWord_, a.featurized_, a.auxDecodingValue_,
            a.auxDecodingFlag_};
  }
  static void SetDecoding(VOKFeatureAgent& a, const DecodingState& s) {
    a.agentError_ = s.agentError;
    a.errorMask_ = s.errorMask;
    a.contextWord_ = s.contextWord;
    a.featurized_ = s.featurized;
    a.auxDecodingValue_ = s.auxValue;
    a.auxDecodingFlag_ = s.auxFlag;
  }
};
