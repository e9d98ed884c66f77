#pragma once
// The plain component object and the registry of late-type extensions.
#include "VOKBaseUnknown.h"

// A component known only by its late type; every interface it offers comes
// from an extension registered for that type.
class ExportedByVOKObjectRuntime VOKObject : public VOKBaseUnknown {
 public:
  // `lateType` must outlive the object; `second` is reserved and may be null.
  VOKObject(const char* lateType, const char* second);
  ~VOKObject() override;
  // "VOKObject", whatever the late type: like every object's IsA(), the name
  // of its class. The late type given at construction is not reported here;
  // it is what QueryInterface looks the object's extensions up under.
  const char* IsA() const override;
};

// Makes the extension that answers `iid` for `owner`. It returns the interface
// pointer carrying one reference for the caller, or null when it cannot. The
// extension keeps `owner` alive for as long as it lives (it takes its own
// reference on it). `cookie` is what was given at registration.
using VOKExtensionMaker = IUnknown* (*)(VOKBaseUnknown* owner, const GUID& iid, void* cookie);

namespace VOKExtensions {
// Registers what answers `iid` for objects of late type `lateType`; the text
// is copied. False when an argument is null, or when a maker of another file
// (program or library) holds that late type and identifier: no takeover, the
// refusal is recorded as VOKFillDictionary's are (VOKFillDictionary::
// TakeRefused). The same maker again, or a maker of the holder's own file,
// replaces the entry (its cookie too).
ExportedByVOKObjectRuntime bool Register(const char* lateType, const GUID& iid,
                                         VOKExtensionMaker maker, void* cookie = nullptr);
// Removes it again; true when something was removed.
ExportedByVOKObjectRuntime bool Remove(const char* lateType, const GUID& iid);
// Removes every extension of a late type; the number removed.
ExportedByVOKObjectRuntime int RemoveAll(const char* lateType);
// Whether anything answers for the late type at all.
ExportedByVOKObjectRuntime bool IsKnown(const char* lateType);
}  // namespace VOKExtensions
