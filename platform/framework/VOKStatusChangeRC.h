#pragma once
// What a command answers when asked to change state (activate, desactivate, cancel).

enum VOKStatusChangeRC {
  VOKStatusChangeRCCompleted = 0,  // the change is done
  VOKStatusChangeRCAborted = 1,    // the command refused or could not do it
};
