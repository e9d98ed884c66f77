#pragma once
// How a command shares the interaction with the other commands.

enum VOKCommandMode {
  VOKCommandModeDefault = 0,    // the framework decides
  VOKCommandModeExclusive = 1,  // ends every other command when it starts
  VOKCommandModeShared = 2,     // runs alongside the current command
  VOKCommandModeOneShot = 3,    // runs once, then is done
};
