#pragma once
// The query of an extension: an object that implements one interface for an
// owner component (see VOKExtensions::Register in VOKObject.h).
#include "VOKBaseUnknown.h"
#include "VOKTypes.h"

// Answers `iid` for the extension `self`, which implements `Interface` for
// `owner`:
// - a null `ppv` is E_POINTER, and nothing else happens;
// - `Interface::ClassId()` is answered by `self`, with one reference for the
//   caller, and S_OK;
// - any other identifier is the owner's query (its status, its result); without
//   an owner it is E_NOINTERFACE with *ppv null.
template <class Interface>
long VOKQueryExtension(Interface* self, VOKBaseUnknown* owner, const GUID& iid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (iid == Interface::ClassId()) {
    self->AddRef();
    *ppv = self;
    return S_OK;
  }
  if (!owner) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return owner->QueryInterface(iid, ppv);
}
