// How the module's references bind when a program links it directly. Built
// twice, as a position-independent program and as a fixed-address one: each
// holds its own copies of the identifiers it names (copy relocations), and
// the fixed-address one also gives the factory its own address (a PLT entry).
// The module must use what the program sees: its identifiers and its factory
// stay interposable, whatever else it binds to itself.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include "VOKDictionary.h"
#include "VOKIMmiTemporaryVisProperties.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKIPrtWksAddin.h"
#include "VOKIPrtWksConfiguration.h"
#include "VOKIVOKMmrLgcl3DShpWksAddin.h"
#include "VOKIVOKMmrLgcl3DShpWksConfiguration.h"
#include "VOKPrtUpdateCom.h"

namespace vok::test {
namespace {

void InTheProgram() {}

// The base address of the object (program or library) that holds `address`.
const void* ObjectOf(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

bool HeldByTheProgram(const void* address) {
  return ObjectOf(address) == ObjectOf(reinterpret_cast<const void*>(&InTheProgram));
}

// The program's address of an identifier is taken in code (a function body,
// not a table entry), as a program naming IID_<Itf> does; that is what makes
// the linker give the program its own copy.
struct Identifier {
  const char* name;
  const GUID* (*programsAddress)();
  const GUID& (*classId)();
  VOKMetaClass* (*metaObject)();
};
#define VOK_IDENTIFIER(Itf) \
  Identifier { #Itf, []() -> const GUID* { return &IID_##Itf; }, &Itf::ClassId, &Itf::MetaObject }
const Identifier kIdentifiers[] = {
    VOK_IDENTIFIER(VOKIVOKMmrLgcl3DShpWksAddin),   VOK_IDENTIFIER(VOKIVOKMmrLgcl3DShpWksConfiguration),
    VOK_IDENTIFIER(VOKIMmiTemporaryVisProperties), VOK_IDENTIFIER(VOKIMmiUseFeatureAgentServices),
    VOK_IDENTIFIER(VOKIMmiUseUpdateComServices),   VOK_IDENTIFIER(VOKIPrtWksAddin),
    VOK_IDENTIFIER(VOKIPrtWksConfiguration),
};

TEST(SymbolBinding, TheModuleAnswersWithTheProgramsIdentifiers) {
  for (const Identifier& id : kIdentifiers) {
    SCOPED_TRACE(id.name);
    const GUID* seen = id.programsAddress();
    // What makes the check meaningful: the program's identifier is its own
    // copy, not the module's.
    ASSERT_TRUE(HeldByTheProgram(seen)) << "no copy relocation in this program";
    EXPECT_EQ(&id.classId(), seen);
    EXPECT_EQ(id.metaObject()->GetClassIdAddress(), seen);
    EXPECT_EQ(VOKFillDictionary::Find(*seen), id.metaObject());
  }
}

TEST(SymbolBinding, TheRegisteredFactoryIsTheOneTheProgramSees) {
  VOKFactory seen = &fctCreateVOKPrtUpdateCom;
#if VOK_FIXED_ADDRESS_PROGRAM
  ASSERT_TRUE(HeldByTheProgram(reinterpret_cast<const void*>(seen)))
      << "the program's address of the factory is not its own PLT entry";
#endif
  EXPECT_EQ(VOKFillDictionary::FindFactory("VOKPrtUpdateCom"), seen);
}

}  // namespace
}  // namespace vok::test
