#pragma once
// The fence between Open CASCADE and the modeler's callers (internal; only
// the geometry source and its tests include it, as it includes OCCT).
#include <exception>
#include <new>
#include <string>

#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <Standard_Type.hxx>

namespace vok::modeler {

// Runs `body`, turning OCCT's exceptions into a failure (false, with the
// message in `why`) or std::bad_alloc: OCCT's out-of-memory leaves `why` as
// it was, so that a caller that throws on leaves nothing half-made.
template <class F>
bool Guarded(std::string& why, F&& body) {
  try {
    return body();
  } catch (const Standard_OutOfMemory&) {
    throw std::bad_alloc();
  } catch (const Standard_Failure& e) {
    const char* text = e.GetMessageString();
    why = text && *text ? text : e.DynamicType()->Name();
    return false;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

}  // namespace vok::modeler
