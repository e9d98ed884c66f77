#pragma once
// Commands waiting for their delayed destruction.
#include "VOKFrameworkExport.h"

class VOKCommand;

// Process-wide and thread-safe. A command enters the queue through
// VOKCommand::RequestDelayedDestruction(), at most once until drained; the
// queue owns the reference the requester handed over.
class ExportedByVOKInteractiveFramework VOKCommandManager {
 public:
  // Releases every queued command, including commands queued while draining
  // (e.g. by a destructor), and answers how many were released. Also drops
  // the framework's references on the editors replaced as current editor
  // since the last drain (not counted). A command
  // someone else still references survives and may be queued again.
  static int Drain();
  // Number of commands queued.
  static int Pending();
  // Whether `command` is queued.
  static bool IsPending(const VOKCommand* command);

  VOKCommandManager() = delete;

 private:
  friend class VOKCommand;
  // Marks `command` as requested; false when it already is.
  static bool Claim(VOKCommand* command);
  static void Enqueue(VOKCommand* command);
  // Drops `command` from the queue without releasing it.
  static void Forget(VOKCommand* command);
  // The destructor's Forget: `command` still queued means a reference was
  // released twice, which stops a debug build with a message naming the
  // class the command was queued as.
  static void ForgetDestroyed(VOKCommand* command);
};
