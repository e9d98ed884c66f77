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

  static unsigned long BehaviourBits(const VOKFeatureAgent& a) { return a._BehaviorBits; }
  static const VOKBaseUnknown_var& Object(const VOKFeatureAgent& a) { return a._Object; }
  static unsigned long AgentFlags(const VOKFeatureAgent& a) { return a._AgentFlags; }
  static void SetAgentFlags(VOKFeatureAgent& a, unsigned long flags) { a._AgentFlags = flags; }
  static ServicesContext Context(const VOKFeatureAgent& a) { return a._Context; }
  static const VOKBaseUnknown_var& Services(const VOKFeatureAgent& a) { return a._Services; }
  static const VOKPathElement& ActiveObjectPath(const VOKFeatureAgent& a) { return a._ActiveObjectPath; }
  static VOKISpecImportManager* ImportManager(const VOKFeatureAgent& a) { return a._ImportManager; }
  static const VOKMathTransformation& Transformation(const VOKFeatureAgent& a) { return a._Transformation; }

  static DecodingState Decoding(const VOKFeatureAgent& a) {
    return {a._AgentError, a._ErrorMask, a._ContextWord, a._Featurized, a._AuxDecodingValue,
            a._AuxDecodingFlag};
  }
  static void SetDecoding(VOKFeatureAgent& a, const DecodingState& s) {
    a._AgentError = s.agentError;
    a._ErrorMask = s.errorMask;
    a._ContextWord = s.contextWord;
    a._Featurized = s.featurized;
    a._AuxDecodingValue = s.auxValue;
    a._AuxDecodingFlag = s.auxFlag;
  }
};
