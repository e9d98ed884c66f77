#pragma once
// A path-element dialog agent that lets a command acquire features. It
// forwards every acquisition step to the feature agent services, with the
// context they made for it, and decides almost nothing itself.
#include "VOKBaseUnknown_var.h"
#include "VOKClassDescription.h"
#include "VOKMathTransformation.h"
#include "VOKMecModUIUseItfExport.h"
#include "VOKPathElement.h"
#include "VOKPathElementAgent.h"
#include "VOKServicesContext.h"
#include "VOKString.h"
#include "VOKInt64Begin.h"  // "unsigned __int64" below; VOKInt64End.h at the end

class VOKISpecImportManager;
class VOKSO;
class VOKFeatureAgentAccess;

class ExportedByVOKMecModUIUseItf VOKFeatureAgent : public VOKPathElementAgent {
 public:
  // Bits of the agent flags word.
  static constexpr unsigned long ListValuationBit = 1;  // set while a list is being valued
  static constexpr unsigned long ImportModeBit = 4;     // the agent is an import agent

  // Completes `dialogBehavior` for the base, stores the behaviour values,
  // obtains the services, has them create the agent's context (and, unless
  // `agentFlags` has the import-mode bit, tells them the agent is not in
  // import mode), takes the active object path from the current editor and
  // clears the decoding state.
  VOKFeatureAgent(const VOKString& name, const char* second, unsigned __int64 dialogBehavior,
                  unsigned long behaviorBits, const VOKBaseUnknown_var& object,
                  unsigned long agentFlags);
  // Has the services release the context, then drops the agent's references.
  ~VOKFeatureAgent() override;

  // The class's own meta-class and the operations that answer from it.
  VOK_DECLARE_CLASS_DESCRIPTION(VOKFeatureAgent)

  // Clears the decoding state and the message shown (DisplayMessage with a
  // null path: the prompt alone, empty without one), has the services decode
  // the notification, then the base; null (and nothing done) without a
  // command, a notification, a context or services.
  void* DecodeNotification(VOKCommand* command, VOKNotification* notification) override;
  // The services store the value; the base's storing is not run.
  void StoreValue() override;
  // The leaf element of the agent's value, kept in the element cache; the
  // caller gets no reference of its own.
  VOKBaseUnknown* GetElementValue() override;
  // The services' precheck; the result carries one reference for the caller.
  VOKPathElement* PrecheckPath(VOKPathElement* path) override;
  // The services' path as they gave it: null refuses, the given path carries
  // no reference of its own, another path one for the caller.
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override;
  // The services' processing of the path, under the same reference rules as CheckPath.
  VOKPathElement* ProcessPath(VOKPathElement* path, int modifier) override;

  // The leaf element of `path` (no reference), or null.
  virtual VOKBaseUnknown* GetElementValue(VOKPathElement* path);
  // The context word (publication bit 0x400 included), as the services leave it.
  virtual int ElementInContext(VOKPathElement* path);
  // The featurized flag, as the services leave it.
  virtual unsigned char FeaturizedElement(VOKPathElement* path);
  // 0 while the error mask is set, otherwise the agent error code.
  virtual int AgentError();

  // Stores the three behaviour values; with the import-mode bit in
  // `agentFlags`, tells the services the agent is in import mode.
  void SetAgentBehavior(unsigned long behaviorBits, const VOKBaseUnknown_var& object,
                        unsigned long agentFlags);
  // The behaviour values as the services report them; the variables are left
  // untouched without services.
  void GetAgentBehavior(unsigned long& behaviorBits, VOKBaseUnknown_var& object,
                        unsigned long& agentFlags);
  // Keeps the part of `path` that leads down to the element offering
  // VOKISpecImportManager, and that element's import manager.
  void SetActiveObjectPath(VOKPathElement& path);
  // Clears the decoding state.
  void AgentDecodeInitialization();
  // Has the services switch tree selection off (nothing without services).
  void DisableTreeSelection();
  // Has the services switch tree selection on (nothing without services).
  void EnableTreeSelection();

  // Values the agent from one path through DecodePath and ProcessPath: 1 when
  // the agent got a value, else 0. A non-empty message DecodePath hands back
  // becomes the prompt, as on a pick (the services word a refusal so).
  int SetValueToSelect(VOKPathElement* path);
  // Values it from a set of paths (the list valuation bit is set meanwhile):
  // the number of processed paths handed to the agent. The message is kept
  // from path to path; each non-empty one becomes the prompt.
  int SetListOfValuesToSelect(VOKSO* paths);

 protected:
  // For derived classes that create the context themselves: makes no context
  // and stores `context` as given.
  VOKFeatureAgent(const VOKString& name, const char* second, unsigned __int64 dialogBehavior,
                  unsigned long behaviorBits, const VOKBaseUnknown_var& object,
                  unsigned long agentFlags, void* context);

  // The services' decoding; the result carries one reference for the caller.
  VOKPathElement* DecodePath(VOKPathElement* path, VOKString& text, int* modifier) override;
  // The services' selected element; the handle holds the reference they gave.
  VOKBaseUnknown_var GiveSelectedElement(VOKPathElement* path, int which);

 private:
  VOKFeatureAgent(const VOKFeatureAgent&) = delete;
  VOKFeatureAgent& operator=(const VOKFeatureAgent&) = delete;

  // The services reach the members they report, read and set through this.
  friend class VOKFeatureAgentAccess;
  // The import agent has its context written straight into context_.
  friend class VOKFeatureImportAgent;

  unsigned long behaviorBits_;
  // Decoding state: agentError_, errorMask_, contextWord_, featurized_,
  // auxDecodingValue_ and auxDecodingFlag_, cleared together.
  int agentError_ = 0;
  int errorMask_ = 0;
  int contextWord_ = 0;  // 0x400: the publication bit
  unsigned char featurized_ = 0;
  int auxDecodingValue_ = 0;
  VOKMathTransformation transformation_;
  VOKBaseUnknown_var object_;
  VOKBaseUnknown_var services_;
  VOKPathElement activeObjectPath_{nullptr};
  unsigned long agentFlags_;
  VOKISpecImportManager* importManager_ = nullptr;  // one counted reference, or null
  unsigned char auxDecodingFlag_ = 0;
  ServicesContext context_;
};

#include "VOKInt64End.h"
