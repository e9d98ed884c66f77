#include "VOKCommandManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "VOKCommand.h"
#include "VOKProcessSingleton.h"
#include "internal/VOKFrameworkPrivate.h"

namespace {

struct Queue {
  std::mutex mutex;
  std::vector<VOKCommand*> commands;
  // The class each queued command had when it asked (IsA() of the whole
  // object, which its destructor no longer knows), in step with `commands`.
  std::vector<const char*> classNames;
};

// Never destroyed: commands may be released by static destructors of other
// modules after this one's would have run.
Queue& TheQueue() { return VOKProcessSingleton<Queue>(); }

}  // namespace

bool VOKCommandManager::Claim(VOKCommand* command) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  if (command->queued_) return false;
  command->queued_ = true;
  return true;
}

void VOKCommandManager::Enqueue(VOKCommand* command) {
  const char* className = command->IsA();
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.commands.push_back(command);
  q.classNames.push_back(className);
}

namespace {

// Removes `command` from the queue; the class it was queued as, or null when
// it was claimed but not queued yet. Called with the queue locked.
const char* Remove(Queue& q, VOKCommand* command) {
  auto it = std::find(q.commands.begin(), q.commands.end(), command);
  if (it == q.commands.end()) return nullptr;
  auto name = q.classNames.begin() + (it - q.commands.begin());
  const char* className = *name;
  q.commands.erase(it);
  q.classNames.erase(name);
  return className;
}

}  // namespace

void VOKCommandManager::Forget(VOKCommand* command) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  if (!command->queued_) return;
  command->queued_ = false;
  Remove(q, command);
}

void VOKCommandManager::ForgetDestroyed(VOKCommand* command) {
  Queue& q = TheQueue();
  std::unique_lock lock(q.mutex);
  if (!command->queued_) return;
  command->queued_ = false;
  [[maybe_unused]] const char* className = Remove(q, command);
#ifndef NDEBUG
  if (className) {
    lock.unlock();
    std::fprintf(stderr,
                 "VOKCommand: the reference count of a %s went below zero (destroyed while queued "
                 "for delayed destruction: the queue's reference was released by someone else)\n",
                 className);
    std::fflush(stderr);
    std::abort();
  }
#endif
}

int VOKCommandManager::Drain() {
  Queue& q = TheQueue();
  int released = 0;
  for (;;) {
    std::vector<VOKCommand*> batch;
    {
      std::lock_guard lock(q.mutex);
      batch.swap(q.commands);
      q.classNames.clear();
      for (VOKCommand* c : batch) c->queued_ = false;
    }
    // Editors replaced as current since the last drain go now: by this point
    // nobody may still use a pointer read from GetCurrentEditor before it.
    const int editors = vok::framework::ReleaseReplacedEditors();
    if (batch.empty() && editors == 0) return released;
    // Unlocked: destructors may queue or drain again.
    for (VOKCommand* c : batch) {
      c->Release();
      ++released;
    }
  }
}

int VOKCommandManager::Pending() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return static_cast<int>(q.commands.size());
}

bool VOKCommandManager::IsPending(const VOKCommand* command) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return std::find(q.commands.begin(), q.commands.end(), command) != q.commands.end();
}
