// The module object and the registration table it hands to the runtime at
// load. Only the shared module carries this file.
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "VOKDictionary.h"
#include "VOKIMmiTemporaryVisProperties.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKIPrtWksAddin.h"
#include "VOKIPrtWksConfiguration.h"
#include "VOKIVOKMmrLgcl3DShpWksAddin.h"
#include "VOKIVOKMmrLgcl3DShpWksConfiguration.h"
#include "VOKMecModUIUseItfExport.h"
#include "VOKOMModule.h"
#include "VOKPrtUpdateCom.h"

namespace {

VOKOMModule* ModuleObject();

// Registers interface `Itf`'s meta-class under its identifier. The meta-class
// comes from Itf::MetaObject() itself, so one made before the walk is the one
// registered, and none is ever made twice.
template <class Itf>
VOKOMModule* RegisterInterface() {
  VOKFillDictionary::Register(Itf::ClassId(), Itf::MetaObject());
  return ModuleObject();
}

VOKOMModule* RegisterUpdateCommandFactory() {
  VOKFillDictionary::Register("VOKPrtUpdateCom", &fctCreateVOKPrtUpdateCom);
  return ModuleObject();
}

// The table: a leading null, the registration functions, a trailing null that
// bounds the range. Alone in section "qelom"; the module's link script keeps
// the section and places it in the segment made read-only after relocation.
// `retain` keeps it from section garbage collection, which `used` alone
// does not.
//
// Adding an interface to the module:
//  1. its header in interfaces/ (VOK_DECLARE_INTERFACE, VOK_DECLARE_HANDLE);
//  2. its identifier IID_<Itf> in interfaces/VOKInterfaceCatalogue.cpp;
//  3. VOK_IMPLEMENT_INTERFACE (and VOK_IMPLEMENT_HANDLE) there too;
//  4. a row &RegisterInterface<Itf> below, between the two nulls;
//  5. a row in the interface tests' case table (tests/interfaces/InterfaceCases.h)
//     and its exported symbols in tests/registration/exported-symbols.txt.
__attribute__((section("qelom"), used, retain))
constexpr VOKOMRegistrationFunction kRegistrationTable[] = {
    nullptr,
    &RegisterInterface<VOKIVOKMmrLgcl3DShpWksAddin>,
    &RegisterInterface<VOKIVOKMmrLgcl3DShpWksConfiguration>,
    &RegisterInterface<VOKIMmiTemporaryVisProperties>,
    &RegisterInterface<VOKIMmiUseFeatureAgentServices>,
    &RegisterInterface<VOKIMmiUseUpdateComServices>,
    &RegisterInterface<VOKIPrtWksAddin>,
    &RegisterInterface<VOKIPrtWksConfiguration>,
    &RegisterUpdateCommandFactory,
    nullptr,
};
constexpr std::size_t kRegistrationEnd = std::size(kRegistrationTable) - 1;
static_assert(kRegistrationTable[0] == nullptr,
              "the registration table starts with a null entry: keep nullptr as its first row");
static_assert(kRegistrationTable[kRegistrationEnd] == nullptr,
              "the registration table ends with a null entry that bounds the range: keep nullptr "
              "as its last row and add new rows before it");

// The library's only dynamic initialization. VOKOMModule is trivially
// destructible, so no destruction is registered for it.
static_assert(std::is_trivially_destructible_v<VOKOMModule>);
VOKOMModule g_module(
    VOKOMModuleInfo{&kRegistrationTable[0], &kRegistrationTable[kRegistrationEnd]});

VOKOMModule* ModuleObject() { return &g_module; }

}  // namespace

// The module's marker: present in every module of this family, called by nobody here.
extern "C" ExportedByVOKMecModUIUseItf int TARVENIC_PXD2_INTERNAL_VOKMecModUIUseItf() { return 1; }
