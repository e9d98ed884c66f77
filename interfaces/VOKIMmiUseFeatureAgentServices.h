#pragma once
// What a feature agent delegates to: every decision of feature selection.
// Implemented by the component of late type "VOKMmrUIUseServices". Out
// parameters are references to the agent's own variables, which the agent
// sets beforehand, so an operation that writes nothing leaves that value.
#include "VOKInterfaceDecl.h"
#include "VOKServicesContext.h"

class VOKFeatureAgent;
class VOKCommand;
class VOKNotification;
class VOKPathElement;
class VOKString;

// The identifier of VOKIMmiUseFeatureAgentServices.
extern ExportedByVOKMecModUIUseItf IID IID_VOKIMmiUseFeatureAgentServices;

class ExportedByVOKMecModUIUseItf VOKIMmiUseFeatureAgentServices : public VOKBaseUnknown {
  VOK_DECLARE_INTERFACE(VOKIMmiUseFeatureAgentServices)

 public:
  // Writes a new context for `agent` into `context` (null before), or leaves null.
  virtual long CreateAgentContext(VOKFeatureAgent* agent, ServicesContext& context) = 0;
  // Releases a context, possibly made by another instance; null accepted.
  virtual long ReleaseAgentContext(ServicesContext& context) = 0;
  // Decodes a notification for the context and sets the agent's decoding state.
  virtual long DecodeNotification(ServicesContext context, VOKCommand* command,
                                  VOKNotification* notification) = 0;
  // Stores the agent's value (the agent's base does not).
  virtual long StoreValue(ServicesContext context) = 0;
  // May write a path carrying one reference for the caller into `result`.
  virtual long PrecheckFunctionalPath(VOKPathElement* path, VOKPathElement*& result) = 0;
  // `result`: null refuses; the given path itself carries no reference of its
  // own; another path carries one for the caller (CheckPath and ProcessPath).
  virtual long CheckPath(ServicesContext context, VOKPathElement* path, int modifier,
                         VOKPathElement*& result) = 0;
  // What `path` becomes, written into `result` under the rules of CheckPath.
  virtual long ProcessPath(ServicesContext context, VOKPathElement* path, int modifier,
                           VOKPathElement*& result) = 0;
  // Opens a programmatic valuation.
  virtual long InitValueToSelect(ServicesContext context) = 0;
  // `result` carries one reference; `text` and `*modifier` may be rewritten.
  virtual long DecodePath(ServicesContext context, VOKPathElement* path, VOKString& text,
                          int* modifier, VOKPathElement*& result) = 0;
  // Sets `element` (null before) to the selected element; its reference passes to the agent's caller.
  virtual long GiveSelectedElement(ServicesContext context, VOKPathElement* path, int which,
                                   VOKBaseUnknown_var& element) = 0;
  // Switches tree selection off for the context.
  virtual long DisableTreeSelection(ServicesContext context) = 0;
  // Switches tree selection on for the context.
  virtual long EnableTreeSelection(ServicesContext context) = 0;
  // Reports the agent's behaviour bits, object handle and agent flags.
  virtual long GetAgentBehavior(ServicesContext context, unsigned long& behaviorBits,
                                VOKBaseUnknown_var& object, unsigned long& agentFlags) = 0;
  // Switches the context's import mode: false from the public constructor, true from SetAgentBehavior.
  virtual long SetImportMode(ServicesContext context, const bool& importMode) = 0;
  // Start from the agent's context word / featurized flag; may change them.
  virtual long ElementInContext(VOKPathElement* path, int& value) = 0;
  // The same for the agent's featurized flag (one byte).
  virtual long FeaturizedElement(VOKPathElement* path, unsigned char& value) = 0;
  // Records the import's identifier (the caller's own object); the status is the import agent's result.
  virtual long SetImportApplicativeId(ServicesContext context, const GUID& applicativeId) = 0;
  // The number of elements the import created for `path`, or a negative status.
  virtual int HowManyElementsCreated(ServicesContext context, VOKPathElement* path, int& count) = 0;
};

VOK_DECLARE_HANDLE(VOKIMmiUseFeatureAgentServices, ExportedByVOKMecModUIUseItf);
