#include "VOKCommandManager.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "VOKCommand.h"

namespace {

struct Queue {
  std::mutex mutex;
  std::vector<VOKCommand*> commands;
};

// Never destroyed: commands may be released by static destructors of other
// modules after this one's would have run.
Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

}  // namespace

bool VOKCommandManager::Claim(VOKCommand* command) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  if (command->_queued) return false;
  command->_queued = true;
  return true;
}

void VOKCommandManager::Enqueue(VOKCommand* command) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.commands.push_back(command);
}

void VOKCommandManager::Forget(VOKCommand* command) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  if (!command->_queued) return;
  command->_queued = false;
  std::erase(q.commands, command);
}

int VOKCommandManager::Drain() {
  Queue& q = TheQueue();
  int released = 0;
  for (;;) {
    std::vector<VOKCommand*> batch;
    {
      std::lock_guard lock(q.mutex);
      batch.swap(q.commands);
      for (VOKCommand* c : batch) c->_queued = false;
    }
    if (batch.empty()) return released;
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
