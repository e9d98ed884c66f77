// One scenario step run so that an exception it lets out becomes its error
// message, as a failed step's: the run (or the page's action) goes on and
// reports it at the step's line. Out of memory is not a step's failure and
// passes through, to end the run with its own status.
#pragma once

#include <exception>
#include <new>
#include <string>

namespace vok::host {

template <class StepFn>
bool RunStepGuarded(StepFn&& step, std::string& error) {
  try {
    return step(error);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    error = std::string("an exception escaped: ") + e.what();
  } catch (...) {
    error = "an exception escaped";
  }
  return false;
}

}  // namespace vok::host
