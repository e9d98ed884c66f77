// Loading the module into a process that does not link it: the load-time
// walk of its registration table, what it registers, the table itself, and
// the update command made by name. Each test runs in a process of its own,
// so that the load is the first thing the module does there.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ElfImage.h"
#include "FreshProcess.h"
#include "VOKCommandManager.h"
#include "VOKDictionary.h"
#include "VOKIWorkbench.h"
#include "VOKIWorkbenchAddin.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

using vok::test::ElfImage;

// The interfaces in the order of the registration table, with their identifiers.
struct Interface {
  const char* name;
  GUID id;
};
const Interface kInterfaces[] = {
    {"VOKIVOKMmrLgcl3DShpWksAddin",
     {0x37B7E64F, 0xF08D, 0x42D8, {0x89, 0xB7, 0x84, 0xC7, 0x61, 0x4D, 0x62, 0x6F}}},
    {"VOKIVOKMmrLgcl3DShpWksConfiguration",
     {0xEE9D8506, 0xF3AD, 0x4B6E, {0xB8, 0x98, 0xB4, 0x08, 0x05, 0x61, 0xBA, 0x2B}}},
    {"VOKIMmiTemporaryVisProperties",
     {0xB85EFD96, 0x0681, 0x4F45, {0x9C, 0xAE, 0x66, 0x13, 0xF7, 0x69, 0x80, 0x7D}}},
    {"VOKIMmiUseFeatureAgentServices",
     {0x0E653E2B, 0xD7A9, 0x4548, {0x97, 0x7F, 0xB2, 0x18, 0x5B, 0x59, 0x9A, 0x5C}}},
    {"VOKIMmiUseUpdateComServices",
     {0x58DFC516, 0x88B0, 0x494B, {0x8B, 0xCD, 0xB1, 0xAE, 0x74, 0x8C, 0xA8, 0x8C}}},
    {"VOKIPrtWksAddin",
     {0x879629E4, 0x95ED, 0x0000, {0x02, 0x80, 0x03, 0x0B, 0x09, 0x00, 0x00, 0x00}}},
    {"VOKIPrtWksConfiguration",
     {0xDFFE25E4, 0x5F2B, 0x11D1, {0xA5, 0xCA, 0x00, 0xA0, 0xC9, 0x5A, 0xF8, 0x4C}}},
};
constexpr std::size_t kEntries = 10;  // leading null, 7 interfaces, the factory, trailing null

VOKProbe::Counters Delta(const VOKProbe::Counters& a, const VOKProbe::Counters& b) {
  return {b.metaClassConstructions - a.metaClassConstructions,
          b.addDictionary - a.addDictionary,
          b.setFWname - a.setFWname,
          b.registerById - a.registerById,
          b.registerByName - a.registerByName,
          b.guardAcquisitions - a.guardAcquisitions,
          b.retrieveMetaObject - a.retrieveMetaObject,
          0,
          0};
}

std::string Demangled(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 ? text.get() : name;
}

// The loaded module: handle, file, load address and its module object.
struct Loaded {
  VOKModuleLoader::Result result;
  std::uintptr_t base = 0;
  const VOKOMModule* module = nullptr;

  void* Symbol(const char* name) const { return dlsym(result.handle, name); }
  // File address of a loaded address.
  std::uintptr_t FileAddress(const void* p) const {
    return reinterpret_cast<std::uintptr_t>(p) - base;
  }
};

// Loads the module; fails the test when it cannot, or when it made other than one module object.
void Load(Loaded& out) {
  ASSERT_TRUE(VOKOMModule::Modules().empty());
  out.result = VOKModuleLoader::Load("VOKMecModUIUseItf");
  ASSERT_NE(out.result.handle, nullptr) << out.result.error;
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(out.result.handle, RTLD_DI_LINKMAP, &map), 0);
  out.base = map->l_addr;
  const auto modules = VOKOMModule::Modules();
  ASSERT_EQ(modules.size(), 1u);
  out.module = modules[0];
  Dl_info info;
  ASSERT_NE(dladdr(out.module, &info), 0);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(info.dli_fbase), out.base)
      << "the module object lies in the module";
}

VOK_FRESH_PROCESS_TEST(ModuleLoad, WalkCallsEachRegistrationFunctionOnceAndRegistersWhatItMade) {
  // The platform's meta-classes on which the interfaces' are built, made first.
  VOKBaseUnknown::MetaObject();
  VOKIWorkbench::MetaObject();
  VOKIWorkbenchAddin::MetaObject();
  const auto before = VOKProbe::Snapshot();
  Loaded m;
  ASSERT_NO_FATAL_FAILURE(Load(m));
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.registerById, 7);
  EXPECT_EQ(d.registerByName, 1);
  EXPECT_EQ(d.metaClassConstructions, 7);
  EXPECT_EQ(d.addDictionary, 7);
  EXPECT_EQ(d.setFWname, 7);
  EXPECT_EQ(d.retrieveMetaObject, 0) << "no implementation class is described at load";

  // The range: the leading null inside, the trailing null its end.
  const VOKOMModuleInfo& range = m.module->Info();
  ASSERT_EQ(range.end - range.first, static_cast<std::ptrdiff_t>(kEntries - 1));
  EXPECT_EQ(range.first[0], nullptr);
  EXPECT_EQ(*range.end, nullptr);
  const auto calls = m.module->Calls();
  ASSERT_EQ(calls.size(), 8u);
  std::set<VOKOMRegistrationFunction> distinct;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].function, range.first[i + 1]) << "in table order, entry " << i + 1;
    EXPECT_EQ(calls[i].result, m.module) << "entry " << i + 1;
    distinct.insert(calls[i].function);
  }
  EXPECT_EQ(distinct.size(), 8u);

  for (const auto& itf : kInterfaces) {
    SCOPED_TRACE(itf.name);
    const auto* global =
        static_cast<const GUID*>(m.Symbol((std::string("IID_") + itf.name).c_str()));
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(*global == itf.id);
    const info_dic* entry = VOKFindDictionaryEntry(itf.name);
    ASSERT_NE(entry, nullptr);
    const VOKMetaClass* registered = VOKFillDictionary::Find(itf.id);
    EXPECT_EQ(registered, entry->object) << "registered what the dictionary entry describes";
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->GetClassIdAddress(), global);
    EXPECT_STREQ(registered->GetClassName(), itf.name);
    EXPECT_STREQ(registered->GetFWname(), "VOKMecModUIUseItf");
  }
  EXPECT_EQ(VOKFillDictionary::FindFactory("VOKPrtUpdateCom"),
            reinterpret_cast<VOKFactory>(m.Symbol("fctCreateVOKPrtUpdateCom")));
}

// Calling a registration function again registers the same thing once more
// and makes nothing: it finds its meta-class present, as it would find one
// that a MetaObject() call had made before the walk (the module's own
// interfaces cannot be used before the module is loaded, so that order is
// observed through this second call).
VOK_FRESH_PROCESS_TEST(ModuleLoad, RegistrationFunctionCalledAgainReRegistersAndMakesNothing) {
  Loaded m;
  ASSERT_NO_FATAL_FAILURE(Load(m));
  const auto calls = m.module->Calls();
  ASSERT_EQ(calls.size(), 8u);
  std::vector<const VOKMetaClass*> registered;
  for (const auto& itf : kInterfaces) registered.push_back(VOKFillDictionary::Find(itf.id));

  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    const auto before = VOKProbe::Snapshot();
    EXPECT_EQ(calls[i].function(), m.module);
    const auto d = Delta(before, VOKProbe::Snapshot());
    const bool factory = i == 7;
    EXPECT_EQ(d.registerById, factory ? 0 : 1);
    EXPECT_EQ(d.registerByName, factory ? 1 : 0);
    EXPECT_EQ(d.metaClassConstructions, 0);
    EXPECT_EQ(d.addDictionary, 0);
    EXPECT_EQ(d.setFWname, 0);
    EXPECT_EQ(d.guardAcquisitions, 0) << "a made meta-class is read without the lock";
  }
  for (std::size_t i = 0; i < std::size(kInterfaces); ++i)
    EXPECT_EQ(VOKFillDictionary::Find(kInterfaces[i].id), registered[i]) << kInterfaces[i].name;
  EXPECT_EQ(m.module->Calls().size(), 8u) << "the runtime's record of the walk is unchanged";
}

// The table as the file lays it out and as the loader leaves it.
VOK_FRESH_PROCESS_TEST(ModuleLoad, TableIsAloneInAReadOnlySectionQelom) {
  Loaded m;
  ASSERT_NO_FATAL_FAILURE(Load(m));
  ElfImage elf(m.result.path);
  ASSERT_TRUE(elf.Valid()) << m.result.path;
  const auto section = elf.Section("qelom");
  ASSERT_TRUE(section.has_value());
  EXPECT_EQ(section->sh_size, kEntries * sizeof(void*));

  // The module object was given exactly the section's bounds.
  const VOKOMModuleInfo& range = m.module->Info();
  EXPECT_EQ(m.FileAddress(range.first), section->sh_addr);
  EXPECT_EQ(m.FileAddress(range.end), section->sh_addr + (kEntries - 1) * sizeof(void*));

  // Its entries, relocated, are the registration functions in catalogue order.
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < kEntries; ++i) {
    const void* f = reinterpret_cast<const void*>(range.first[i]);
    entries.push_back(f ? Demangled(elf.FunctionAt(m.FileAddress(f))) : "null");
  }
  std::vector<std::string> expected{"null"};
  for (const auto& itf : kInterfaces)
    expected.push_back(std::string("VOKOMModule* (anonymous namespace)::RegisterInterface<") +
                       itf.name + ">()");
  expected.push_back("(anonymous namespace)::RegisterUpdateCommandFactory()");
  expected.push_back("null");
  EXPECT_EQ(entries, expected);

  // Nothing else lies in the section, and nothing of it is exported.
  std::vector<std::string> inside;
  for (const auto& s : elf.Symbols())
    if (s.value >= section->sh_addr && s.value < section->sh_addr + section->sh_size &&
        ELF64_ST_TYPE(s.info) != STT_SECTION)
      inside.push_back(Demangled(s.name) + "/" + std::to_string(s.size));
  EXPECT_EQ(inside, (std::vector<std::string>{"(anonymous namespace)::kRegistrationTable/80"}));
  EXPECT_EQ(m.Symbol("__start_qelom"), nullptr);
  EXPECT_EQ(m.Symbol("__stop_qelom"), nullptr);

  // In the segment made read-only after relocation, and read-only now.
  const auto relro = elf.Segments(PT_GNU_RELRO);
  ASSERT_EQ(relro.size(), 1u);
  EXPECT_GE(section->sh_addr, relro[0].p_vaddr);
  EXPECT_LE(section->sh_addr + section->sh_size, relro[0].p_vaddr + relro[0].p_memsz);
  const auto first = reinterpret_cast<std::uintptr_t>(range.first);
  const auto last = reinterpret_cast<std::uintptr_t>(range.end) + sizeof(void*) - 1;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::vector<std::string> perms;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::string p;
    fields >> std::hex >> lo >> dash >> hi >> p;
    if ((first >= lo && first < hi) || (last >= lo && last < hi)) perms.push_back(p);
  }
  EXPECT_EQ(perms, (std::vector<std::string>{"r--p"}));
}

// One dynamic initialization (the module object's) next to the toolchain's,
// and no destruction registered for anything.
VOK_FRESH_PROCESS_TEST(ModuleLoad, OnlyTheModuleObjectIsInitializedAndNothingIsDestroyed) {
  Loaded m;
  ASSERT_NO_FATAL_FAILURE(Load(m));
  ElfImage elf(m.result.path);
  const auto initArray = elf.Section(".init_array");
  ASSERT_TRUE(initArray.has_value());
  std::vector<std::string> initializers;
  const auto* entries = reinterpret_cast<void* const*>(m.base + initArray->sh_addr);
  for (std::size_t i = 0; i < initArray->sh_size / sizeof(void*); ++i) {
    const std::string name = elf.FunctionAt(m.FileAddress(entries[i]));
#ifdef VOK_SANITIZED
    if (name.find("asan") != std::string::npos || name.find("ubsan") != std::string::npos ||
        name.find("_sub_I_00099") != std::string::npos)
      continue;  // the sanitizers' own
#endif
    initializers.push_back(name);
  }
  EXPECT_EQ(initializers, (std::vector<std::string>{"frame_dummy",
                                                    "_GLOBAL__sub_I_VOKMecModUIUseItfModule.cpp"}));
  for (const auto& s : elf.Symbols(".dynsym"))
    EXPECT_NE(s.name, "__cxa_atexit") << "a destruction is registered";
  EXPECT_EQ(reinterpret_cast<int (*)()>(m.Symbol("TARVENIC_PXD2_INTERNAL_VOKMecModUIUseItf"))(), 1);
}

// --- The update command made by name ------------------------------------------------

// The stand-in services library's functions (UpdateServicesStandIn.cpp).
struct StandIn {
  void (*install)();
  void (*remove)();
  const char* (*log)();
  const void* (*command)();
  int (*live)();
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

VOK_FRESH_PROCESS_TEST(ModuleLoad, UpdateCommandIsMadeByNameThroughTheRegisteredFactory) {
  Loaded m;
  ASSERT_NO_FATAL_FAILURE(Load(m));
  // Built against the module: it finds the module loaded above.
  const auto services = VOKModuleLoader::Load("VOKUpdateServicesStandIn");
  ASSERT_NE(services.handle, nullptr) << services.error;
  ASSERT_EQ(VOKOMModule::Modules().size(), 1u) << "the module was not loaded a second time";
  StandIn s{
      reinterpret_cast<void (*)()>(dlsym(services.handle, "VOKUpdateStandInInstall")),
      reinterpret_cast<void (*)()>(dlsym(services.handle, "VOKUpdateStandInRemove")),
      reinterpret_cast<const char* (*)()>(dlsym(services.handle, "VOKUpdateStandInLog")),
      reinterpret_cast<const void* (*)()>(dlsym(services.handle, "VOKUpdateStandInCommand")),
      reinterpret_cast<int (*)()>(dlsym(services.handle, "VOKUpdateStandInLive")),
  };
  ASSERT_TRUE(s.install && s.remove && s.log && s.command && s.live);
  s.install();

  void* made = VOKFillDictionary::CreateByName("VOKPrtUpdateCom", nullptr);
  ASSERT_NE(made, nullptr);
  VOKCommand* command = static_cast<VOKPrtUpdateCom*>(made);
  EXPECT_EQ(s.command(), made);
  EXPECT_EQ(command->GetName(), "VOKPrtUpdateCom");
  EXPECT_EQ(command->GetMode(), VOKCommandModeOneShot);
  EXPECT_EQ(command->GetRefCount(), 1u);
  EXPECT_EQ(s.live(), 1);
  EXPECT_EQ(command->Activate(nullptr, nullptr), VOKStatusChangeRCCompleted);
  EXPECT_EQ(VOKCommandManager::Drain(), 1);

  s.remove();
  EXPECT_EQ(Lines(s.log()), (std::vector<std::string>{
                                "CreateUpdateContextFromName(null, null)", "RunUpdate(ctx, 0, 1)",
                                "fw.RequestDelayedDestruction", "ReleaseUpdateContext(ctx)"}));
  EXPECT_EQ(s.live(), 0) << "every reference to the services was released";
}

}  // namespace
}  // namespace vok::test
