#pragma once
// An object that can be told about events of other objects.
#include "VOKBaseUnknown.h"
#include "VOKCallbackManager.h"
#include "VOKClassDescription.h"
#include "VOKFrameworkExport.h"

// Its records live in the callback manager GetCallbackManager() answers
// (by default one the subscriber owns, gone with it). Every operation below
// goes through that manager and does nothing (answers 0) when there is none.
// Records are not copied with the object: they were made for the original.
class ExportedByVOKInteractiveFramework VOKEventSubscriber : public VOKBaseUnknown {
 public:
  VOKEventSubscriber();
  // A new subscriber with no records.
  VOKEventSubscriber(const VOKEventSubscriber& other);
  // Keeps the target's own records.
  VOKEventSubscriber& operator=(const VOKEventSubscriber& other);
  ~VOKEventSubscriber() override;

  VOK_DECLARE_CLASS_DESCRIPTION(VOKEventSubscriber)

  // `callback` for `event` of `publisher` (a null event: any event). The
  // record's identifier, 0 when refused. The publisher is not referenced.
  virtual VOKCallbackId AddCallback(VOKBaseUnknown* publisher, const char* event,
                                    VOKEventCallback callback, void* clientData = nullptr);
  // The removals answer how many records went.
  virtual int RemoveCallback(VOKCallbackId id);
  // Callbacks on `publisher`: all (null event) or those made for `event`.
  virtual int RemoveCallbacksOn(VOKBaseUnknown* publisher, const char* event = nullptr);
  // Everything this subscriber registered: callbacks and subscriptions.
  virtual int RemoveSubscriberCallbacks();
  // Where the records live; null when the subscriber takes no more records.
  virtual VOKCallbackManager* GetCallbackManager();
  // `callback` for `event` of an interface, whoever publishes it.
  virtual VOKCallbackId AddSubscription(const GUID& interfaceId, const char* event,
                                        VOKEventCallback callback, void* clientData = nullptr);
  // The same by the interface's name (also resolved to its identifier when the dictionary has it).
  virtual VOKCallbackId AddSubscription(const char* interfaceName, const char* event,
                                        VOKEventCallback callback, void* clientData = nullptr);
  // Subscriptions to `event` of the interface (a null event removes nothing).
  virtual int RemoveSubscriptionsOn(const GUID& interfaceId, const char* event);
  // The same by the interface's name.
  virtual int RemoveSubscriptionsOn(const char* interfaceName, const char* event);
  // Every subscription to the interface, whatever the event.
  virtual int RemoveInterfaceSubscriptions(const GUID& interfaceId);
  // The same by the interface's name.
  virtual int RemoveInterfaceSubscriptions(const char* interfaceName);

 protected:
  // The manager the subscriber owns, whatever GetCallbackManager answers.
  VOKCallbackManager& OwnCallbackManager() noexcept { return callbacks_; }

 private:
  VOKCallbackManager callbacks_;
};
