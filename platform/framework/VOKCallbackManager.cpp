/*
 * Keeps callbacks and subscriptions in one list under one mutex and delivers events to the records
 * that match. The adding methods build a record and let Add number it, while removal and dispatch
 * each pass a test to a shared helper. Delivery collects identifiers under the lock, then calls
 * each callback unlocked. Interface names are looked up in the dictionary when subscribing or
 * unsubscribing, not when dispatching.
 */
#include "VOKCallbackManager.h"

#include <algorithm>
#include <cstring>

#include "VOKDictionary.h"

namespace {

// A null event asked for matches only the records made for any event.
bool SameEvent(bool anyEvent, const std::string& recorded, const char* asked) {
  return anyEvent || (asked && recorded == asked);
}

// The identifier a name stands for in the dictionary, or null.
const GUID* ResolveName(const char* interfaceName) {
  const info_dic* entry = interfaceName ? VOKFindDictionaryEntry(interfaceName) : nullptr;
  return entry ? entry->classId : nullptr;
}

}  // namespace

VOKCallbackId VOKCallbackManager::Add(Record record) {
  std::lock_guard lock(mutex_);
  // Identifiers grow and records are appended, so list order, and with it delivery order, is the
  // order of creation. Removed identifiers are not handed out again, short of wrap-around.
  record.id = nextId_++;
  records_.push_back(std::move(record));
  return records_.back().id;
}

VOKCallbackId VOKCallbackManager::AddCallback(VOKEventSubscriber* subscriber, VOKBaseUnknown* publisher,
                                              const char* event, VOKEventCallback callback,
                                              void* clientData) {
  if (!subscriber || !publisher || !callback) return 0;
  // The leading 0 is a placeholder that Add overwrites; the values follow the field order of
  // Record.
  return Add(Record{0, false, false, subscriber, publisher, GUID{}, {}, event == nullptr,
                    event ? event : "", callback, clientData});
}

VOKCallbackId VOKCallbackManager::AddSubscription(VOKEventSubscriber* subscriber, const GUID& interfaceId,
                                                  const char* event, VOKEventCallback callback,
                                                  void* clientData) {
  if (!subscriber || !event || !callback) return 0;
  return Add(Record{0, true, true, subscriber, nullptr, interfaceId, {}, false, event, callback, clientData});
}

VOKCallbackId VOKCallbackManager::AddSubscription(VOKEventSubscriber* subscriber, const char* interfaceName,
                                                  const char* event, VOKEventCallback callback,
                                                  void* clientData) {
  if (!subscriber || !interfaceName || !event || !callback) return 0;
  const GUID* resolved = ResolveName(interfaceName);
  // The name is resolved once, here. Without a dictionary entry hasIid stays false, and
  // DispatchInterface, which matches by identifier, passes the record over; it can still be
  // removed by name.
  return Add(Record{0, true, resolved != nullptr, subscriber, nullptr, resolved ? *resolved : GUID{},
                    interfaceName, false, event, callback, clientData});
}

// The test runs with the mutex held, so it must not call back into the manager.
template <class Pred>
int VOKCallbackManager::RemoveIf(Pred pred) {
  std::lock_guard lock(mutex_);
  auto end = std::remove_if(records_.begin(), records_.end(), pred);
  // Counted before the erase moves the end: five records with two matches leave the new end at 3,
  // so 2 are removed.
  int removed = static_cast<int>(records_.end() - end);
  records_.erase(end, records_.end());
  return removed;
}

int VOKCallbackManager::Remove(VOKEventSubscriber* subscriber, VOKCallbackId id) {
  // Both must match, so a subscriber cannot remove another's record by its identifier.
  return RemoveIf([&](const Record& r) { return r.subscriber == subscriber && r.id == id; });
}

int VOKCallbackManager::RemoveCallbacksOn(VOKEventSubscriber* subscriber, VOKBaseUnknown* publisher,
                                          const char* event) {
  return RemoveIf([&](const Record& r) {
    // A record made for any event goes only when the event given here is null.
    return !r.subscription && r.subscriber == subscriber && r.publisher == publisher &&
           (!event || (!r.anyEvent && r.event == event));
  });
}

int VOKCallbackManager::RemoveSubscriptionsOn(VOKEventSubscriber* subscriber, const GUID& interfaceId,
                                              const char* event) {
  return RemoveIf([&](const Record& r) {
    return r.subscription && r.subscriber == subscriber && r.hasIid && r.iid == interfaceId &&
           (!event || r.event == event);
  });
}

int VOKCallbackManager::RemoveSubscriptionsOn(VOKEventSubscriber* subscriber, const char* interfaceName,
                                              const char* event) {
  if (!interfaceName) return 0;
  // Looked up before RemoveIf takes the mutex, so the dictionary is not entered with it held.
  const GUID* resolved = ResolveName(interfaceName);
  return RemoveIf([&](const Record& r) {
    // The text comparison catches records whose name had no dictionary entry when they were made.
    bool sameInterface = r.interfaceName == interfaceName || (resolved && r.hasIid && r.iid == *resolved);
    return r.subscription && r.subscriber == subscriber && sameInterface && (!event || r.event == event);
  });
}

int VOKCallbackManager::RemoveAll(VOKEventSubscriber* subscriber) {
  return RemoveIf([&](const Record& r) { return r.subscriber == subscriber; });
}

int VOKCallbackManager::GetCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(records_.size());
}

// If 4, 7 and 9 match and the callback of 4 removes 7, then 9 is still called and the result is 2.
// Records added meanwhile are not called. An exception from a callback ends the delivery.
template <class Pred>
int VOKCallbackManager::DeliverIf(Pred pred, VOKBaseUnknown* publisher, const char* event, void* eventData) {
  // Identifiers rather than pointers, because callbacks can change the vector and move its
  // records.
  std::vector<VOKCallbackId> ids;
  {
    std::lock_guard lock(mutex_);
    for (const Record& r : records_)
      if (pred(r)) ids.push_back(r.id);
  }
  int called = 0;
  for (VOKCallbackId id : ids) {
    VOKEventCallback callback = nullptr;
    VOKEventSubscriber* subscriber = nullptr;
    void* clientData = nullptr;
    {
      // Looked up again: an earlier callback may have removed this record.
      std::lock_guard lock(mutex_);
      auto it = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.id == id; });
      if (it == records_.end()) continue;
      // Copied out under the lock, since the record may be gone once it is released.
      callback = it->callback;
      subscriber = it->subscriber;
      clientData = it->clientData;
    }
    callback(subscriber, publisher, event, eventData, clientData);
    ++called;
  }
  return called;
}

int VOKCallbackManager::Dispatch(VOKBaseUnknown* publisher, const char* event, void* eventData) {
  if (!publisher) return 0;
  return DeliverIf(
      [&](const Record& r) {
        return !r.subscription && r.publisher == publisher && SameEvent(r.anyEvent, r.event, event);
      },
      publisher, event, eventData);
}

int VOKCallbackManager::DispatchInterface(const GUID& interfaceId, VOKBaseUnknown* publisher,
                                          const char* event, void* eventData) {
  if (!event) return 0;
  // The publisher takes no part in the match and is passed on as given, null included.
  return DeliverIf(
      [&](const Record& r) { return r.subscription && r.hasIid && r.iid == interfaceId && r.event == event; },
      publisher, event, eventData);
}
