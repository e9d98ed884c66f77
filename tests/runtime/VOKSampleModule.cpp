// A tiny module for the loader tests: its module object walks a registration
// table when the library is loaded.
#include "VOKSampleModule.h"

#include "VOKDictionary.h"
#include "VOKOMGuard.h"
#include "VOKOMModule.h"
#include "VOKObject.h"

namespace vok::test {
namespace {

using namespace vok::test::sample;

// The extension: the owner itself answers (enough for a registry entry).
IUnknown* MakeExtension(VOKBaseUnknown* owner, const GUID&, void*) {
  // The pointer returned by a maker carries a reference that the querying caller will release.
  // Without this AddRef that Release would take away the owner's own reference.
  owner->AddRef();
  return owner;
}

// Converted to the base class before becoming void*, so that the receiver can turn it back through
// that same type and get a valid address.
void* MakeWidget(void*) { return static_cast<VOKBaseUnknown*>(new VOKObject(kLateType, nullptr)); }

// Null until RegisterMetaClasses has run.
VOKMetaClass* g_heapMeta = nullptr;

class Gadget : public VOKBaseUnknown {
 public:
  VOKMetaClass* GetMetaObject() const override {
    // Retrieved on the first call and kept. g_heapMeta is read at that moment only, so the
    // registration walk must come first or the class would be set up with a null base.
    static VOKMetaClass* const meta = qel::internal::fct_RetrieveMetaObject(
        kGadgetClassName, VOKClassKindImplementation, g_heapMeta, "VOKNull", "VOKSampleModule",
        sizeof(Gadget));
    return meta;
  }
  const char* IsA() const override { return kGadgetClassName; }
  int IsAKindOf(const char* className) const override { return GetMetaObject()->IsAKindOf(className); }
};

void* MakeGadget(void*) { return static_cast<VOKBaseUnknown*>(new Gadget); }

class SlowGadget : public Gadget {
 public:
  explicit SlowGadget(const DestructionHook* hook) : hook_(*hook) {}
  ~SlowGadget() override { hook_.call(hook_.data); }

 private:
  DestructionHook hook_;
};

void* MakeSlowGadget(void* hook) {
  if (!hook) return nullptr;
  return static_cast<VOKBaseUnknown*>(new SlowGadget(static_cast<const DestructionHook*>(hook)));
}

constexpr GUID kLocalTypeId = {0x7A41C2DF, 0x5E19, 0x4C6B, {1, 2, 3, 4, 5, 6, 7, 8}};

// Defined before the module object: constructed before the walk uses it.
VOKMetaClass g_staticMeta(&kStaticMetaIid, "VOKSampleModule.StaticMeta", nullptr, nullptr,
                          VOKClassKindInterface);

VOKOMModule* RegisterFactory();
VOKOMModule* RegisterMetaClasses();
VOKOMModule* RegisterExtension();

// The null in the middle is deliberate: the walk has to step over it, or the meta-classes and the
// extension would never be registered.
const VOKOMRegistrationFunction kTable[] = {RegisterFactory, nullptr, RegisterMetaClasses,
                                            RegisterExtension, nullptr};
// Three functions plus the inner and the closing null make five entries.
static_assert(sizeof kTable / sizeof kTable[0] == kRegistrationFunctions + 2);

// kTable + 4 points at the closing null, so the same functions run whether the end is taken as
// inclusive or exclusive.
VOKOMModule g_module(VOKOMModuleInfo{kTable, kTable + 4});

VOKOMModule* RegisterFactory() {
  VOKFillDictionary::Register(kFactoryName, MakeWidget);
  VOKFillDictionary::Register(kGadgetFactoryName, MakeGadget);
  VOKFillDictionary::Register(kSlowGadgetFactoryName, MakeSlowGadget);
  return &g_module;
}

VOKOMModule* RegisterMetaClasses() {
  auto* heap = new VOKMetaClass(&kHeapMetaIid, kHeapMetaName, nullptr, nullptr, VOKClassKindInterface);
  // Saved for Gadget, which names this object as its base when its own meta-class is retrieved.
  g_heapMeta = heap;
  AddDictionary(&kHeapMetaIid, &CLSID_VOKMetaClass, kHeapMetaName, "MetaObject", nullptr, heap,
                nullptr, nullptr, 1, 0, 2, nullptr);
  VOKFillDictionary::Register(kHeapMetaIid, heap);
  VOKFillDictionary::Register(kStaticMetaIid, &g_staticMeta);
  AddDictionary(&kLocalTypeId, &kLocalTypeId, kLocalEntryName, nullptr, nullptr, nullptr, nullptr,
                nullptr, 0, 0, 0, nullptr);
  return &g_module;
}

VOKOMModule* RegisterExtension() {
  // No cookie is passed because MakeExtension uses nothing but the owner.
  VOKExtensions::Register(kLateType, kExtensionIid, MakeExtension);
  return &g_module;
}

}  // namespace
}  // namespace vok::test
