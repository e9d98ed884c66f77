#pragma once
// The records of what a subscriber wants to hear about, and their delivery.
#include <mutex>
#include <string>
#include <vector>

#include "VOKFrameworkExport.h"
#include "VOKTypes.h"

class VOKBaseUnknown;
class VOKEventSubscriber;

// Identifies one record; 0 is never a valid identifier.
using VOKCallbackId = unsigned long;

// Called for a delivered event. `eventData` is what the publisher passed,
// `clientData` what was given when the record was made.
using VOKEventCallback = void (*)(VOKEventSubscriber* subscriber, VOKBaseUnknown* publisher,
                                  const char* event, void* eventData, void* clientData);

// Two kinds of record:
//  - a callback: an event of one publisher (a null event name: any event);
//  - a subscription: an event of an interface, whoever publishes it, keyed by
//    the interface identifier and/or its name.
// Publishers and subscribers are not referenced: whoever makes a record
// removes it before either goes away. Thread-safe; callbacks run unlocked, so
// they may add or remove records (a record removed during a delivery is not
// called afterwards in that delivery).
class ExportedByVOKInteractiveFramework VOKCallbackManager {
 public:
  VOKCallbackManager() = default;
  ~VOKCallbackManager() = default;
  VOKCallbackManager(const VOKCallbackManager&) = delete;
  VOKCallbackManager& operator=(const VOKCallbackManager&) = delete;

  // 0 when subscriber, publisher or callback is null.
  VOKCallbackId AddCallback(VOKEventSubscriber* subscriber, VOKBaseUnknown* publisher,
                            const char* event, VOKEventCallback callback, void* clientData);
  // By identifier; 0 when subscriber, event or callback is null.
  VOKCallbackId AddSubscription(VOKEventSubscriber* subscriber, const GUID& interfaceId,
                                const char* event, VOKEventCallback callback, void* clientData);
  // By name; the name is also resolved to its identifier through the
  // dictionary when it has an entry. 0 when any argument but clientData is null.
  VOKCallbackId AddSubscription(VOKEventSubscriber* subscriber, const char* interfaceName,
                                const char* event, VOKEventCallback callback, void* clientData);

  // Each returns the number of records removed.
  int Remove(VOKEventSubscriber* subscriber, VOKCallbackId id);
  // Callbacks of `subscriber` on `publisher`; a null event: all of them, else
  // those made for exactly that event name.
  int RemoveCallbacksOn(VOKEventSubscriber* subscriber, VOKBaseUnknown* publisher,
                        const char* event);
  // Subscriptions of `subscriber` to the interface (by identifier, or by
  // name, which also matches subscriptions made by the identifier the name
  // resolves to); a null event: all of them.
  int RemoveSubscriptionsOn(VOKEventSubscriber* subscriber, const GUID& interfaceId, const char* event);
  // The same by the interface's name, which also matches subscriptions made by the identifier it resolves to; 0 for a null name.
  int RemoveSubscriptionsOn(VOKEventSubscriber* subscriber, const char* interfaceName, const char* event);
  // Every record of `subscriber`.
  int RemoveAll(VOKEventSubscriber* subscriber);

  // The number of records (callbacks and subscriptions).
  int GetCount() const;

  // Delivers an event of `publisher` to the matching callbacks; the number called.
  int Dispatch(VOKBaseUnknown* publisher, const char* event, void* eventData);
  // Delivers an interface event to the matching subscriptions; the number called.
  int DispatchInterface(const GUID& interfaceId, VOKBaseUnknown* publisher, const char* event,
                        void* eventData);

 private:
  struct Record {
    VOKCallbackId id;
    bool subscription;
    bool hasIid;
    VOKEventSubscriber* subscriber;
    VOKBaseUnknown* publisher;  // callbacks only
    GUID iid;                   // subscriptions with hasIid
    std::string interfaceName;  // subscriptions made by name
    bool anyEvent;
    std::string event;
    VOKEventCallback callback;
    void* clientData;
  };
  template <class Pred>
  int RemoveIf(Pred pred);
  template <class Pred>
  int DeliverIf(Pred pred, VOKBaseUnknown* publisher, const char* event, void* eventData);
  VOKCallbackId Add(Record record);

  mutable std::mutex mutex_;
  std::vector<Record> records_;
  VOKCallbackId nextId_ = 1;
};
