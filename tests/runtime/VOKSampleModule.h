#pragma once
// What the sample test module registers when it is loaded; the loader test
// looks for exactly these.
#include "VOKTypes.h"

namespace vok::test::sample {

// A factory that makes a VOKObject of late type kLateType.
inline constexpr const char* kFactoryName = "VOKSampleModule.Widget";
inline constexpr const char* kLateType = "VOKSampleModule.WidgetType";
// An extension for kLateType answering kExtensionIid.
inline constexpr IID kExtensionIid = {
    0x7A41C2D0, 0x5E19, 0x4C6B, {0x8E, 0x03, 0x6F, 0x21, 0xD9, 0x4A, 0xB7, 0x52}};
// A dictionary entry for a meta-class made on the heap, registered under kHeapMetaIid.
inline constexpr const char* kHeapMetaName = "VOKSampleModule.HeapMeta";
inline constexpr IID kHeapMetaIid = {
    0x7A41C2D1, 0x5E19, 0x4C6B, {0x8E, 0x03, 0x6F, 0x21, 0xD9, 0x4A, 0xB7, 0x53}};
// A meta-class in the module's own static storage, registered under kStaticMetaIid.
inline constexpr IID kStaticMetaIid = {
    0x7A41C2D2, 0x5E19, 0x4C6B, {0x8E, 0x03, 0x6F, 0x21, 0xD9, 0x4A, 0xB7, 0x54}};
// A dictionary entry whose type identifier lives in the module.
inline constexpr const char* kLocalEntryName = "VOKSampleModule.LocalEntry";
// A factory that makes a Gadget: an object whose class (and so its virtual
// table) lives in the module. Its meta-class is retrieved from the runtime
// with the heap meta-class above as its base.
inline constexpr const char* kGadgetFactoryName = "VOKSampleModule.Gadget";
inline constexpr const char* kGadgetClassName = "VOKSampleModule.GadgetClass";
// A factory that makes a gadget whose destructor, code of the module, calls
// the DestructionHook given as the factory's argument before it returns.
inline constexpr const char* kSlowGadgetFactoryName = "VOKSampleModule.SlowGadget";
struct DestructionHook {
  void (*call)(void* data);
  void* data;
};
// Non-null entries of the module's registration table.
inline constexpr int kRegistrationFunctions = 3;

}  // namespace vok::test::sample
