/*
 * Gives an object its event registrations by forwarding each request to a callback manager, with
 * the object itself as the subscriber. Each add or remove asks the virtual GetCallbackManager()
 * afresh, so an override decides, call by call, where records go or whether any are taken. The
 * manager's answer, an identifier or a count, is passed back unchanged.
 */
#include "VOKEventSubscriber.h"

#include "internal/VOKFrameworkPrivate.h"

VOK_FW_IMPLEMENT_CLASS(VOKEventSubscriber, VOKBaseUnknown)

VOKEventSubscriber::VOKEventSubscriber() = default;

// Leaving callbacks_ out of the initializer list default-constructs it instead of copying it.
VOKEventSubscriber::VOKEventSubscriber(const VOKEventSubscriber& other) : VOKBaseUnknown(other) {}

// Assigns the base part only; callbacks_ is deliberately left alone.
VOKEventSubscriber& VOKEventSubscriber::operator=(const VOKEventSubscriber& other) {
  VOKBaseUnknown::operator=(other);
  return *this;
}

VOKEventSubscriber::~VOKEventSubscriber() = default;

VOKCallbackId VOKEventSubscriber::AddCallback(VOKBaseUnknown* publisher, const char* event,
                                              VOKEventCallback callback, void* clientData) {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->AddCallback(this, publisher, event, callback, clientData) : 0;
}

int VOKEventSubscriber::RemoveCallback(VOKCallbackId id) {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->Remove(this, id) : 0;
}

int VOKEventSubscriber::RemoveCallbacksOn(VOKBaseUnknown* publisher, const char* event) {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->RemoveCallbacksOn(this, publisher, event) : 0;
}

int VOKEventSubscriber::RemoveSubscriberCallbacks() {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->RemoveAll(this) : 0;
}

// An override that answers null turns off the removals too, so a subclass must clear its records
// before it starts doing so, or reach them through OwnCallbackManager().
VOKCallbackManager* VOKEventSubscriber::GetCallbackManager() { return &callbacks_; }

VOKCallbackId VOKEventSubscriber::AddSubscription(const GUID& interfaceId, const char* event,
                                                  VOKEventCallback callback, void* clientData) {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->AddSubscription(this, interfaceId, event, callback, clientData) : 0;
}

VOKCallbackId VOKEventSubscriber::AddSubscription(const char* interfaceName, const char* event,
                                                  VOKEventCallback callback, void* clientData) {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->AddSubscription(this, interfaceName, event, callback, clientData) : 0;
}

// The test on `event` matters: the manager takes null as every event, which
// RemoveInterfaceSubscriptions relies on, so passing it on would drop all subscriptions to the
// interface.
int VOKEventSubscriber::RemoveSubscriptionsOn(const GUID& interfaceId, const char* event) {
  VOKCallbackManager* m = GetCallbackManager();
  return m && event ? m->RemoveSubscriptionsOn(this, interfaceId, event) : 0;
}

int VOKEventSubscriber::RemoveSubscriptionsOn(const char* interfaceName, const char* event) {
  VOKCallbackManager* m = GetCallbackManager();
  return m && event ? m->RemoveSubscriptionsOn(this, interfaceName, event) : 0;
}

int VOKEventSubscriber::RemoveInterfaceSubscriptions(const GUID& interfaceId) {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->RemoveSubscriptionsOn(this, interfaceId, nullptr) : 0;
}

int VOKEventSubscriber::RemoveInterfaceSubscriptions(const char* interfaceName) {
  VOKCallbackManager* m = GetCallbackManager();
  return m ? m->RemoveSubscriptionsOn(this, interfaceName, nullptr) : 0;
}
