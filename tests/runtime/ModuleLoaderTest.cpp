// VOKModuleLoader with the sample module built next to the tests: loading runs
// the module's registration walk, unloading forgets what pointed into it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKRuntimeProbe.h"
#include "VOKSampleModule.h"
#include "VOKTextFormat.h"

namespace fs = std::filesystem;
using vok::test::Delta;

namespace vok::test {
namespace {

// The loader turns this name into a file name with "lib" in front and ".so" behind, so a load
// looks for libVOKSampleModule.so.
constexpr const char* kModule = "VOKSampleModule";

// Resolves the link to the running executable, so the result does not depend on the working
// directory. The tests expect the sample module to lie in this folder.
fs::path ProgramFolder() { return fs::canonical("/proc/self/exe").parent_path(); }

// A new empty folder, removed with its content at the end of the scope.
class TempFolder {
 public:
  // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a writable
  // string of our own. On failure it returns null and path_ stays empty.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vok-loader-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  // The error_code overload reports failure without throwing, which a destructor must not do.
  // Links in the folder are removed as links: the library a symlink points to stays in place.
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Everything the sample module registers, as seen from here.
struct SampleState {
  // Observe() fills these by position, so a flag added or moved here has to be added or moved
  // there too.
  bool factory, entry, localEntry, heapMeta, staticMeta, extension;
};
// Asks each registry for one known name or identifier and keeps just the yes or no. No pointer
// into the module is held, so the result can still be compared after an unload.
SampleState Observe() {
  return {VOKFillDictionary::FindFactory(vok::test::sample::kFactoryName) != nullptr,
          VOKFindDictionaryEntry(vok::test::sample::kHeapMetaName) != nullptr,
          VOKFindDictionaryEntry(vok::test::sample::kLocalEntryName) != nullptr,
          VOKFillDictionary::Find(vok::test::sample::kHeapMetaIid) != nullptr,
          VOKFillDictionary::Find(vok::test::sample::kStaticMetaIid) != nullptr,
          VOKExtensions::IsKnown(vok::test::sample::kLateType)};
}
// Registration is all or nothing: a mix of true and false fails for either value of registered.
// EXPECT rather than ASSERT lets one run report each flag that is off.
void ExpectAll(const SampleState& s, bool registered) {
  EXPECT_EQ(s.factory, registered);
  EXPECT_EQ(s.entry, registered);
  EXPECT_EQ(s.localEntry, registered);
  EXPECT_EQ(s.heapMeta, registered);
  EXPECT_EQ(s.staticMeta, registered);
  EXPECT_EQ(s.extension, registered);
}

VOK_FRESH_PROCESS_TEST(ModuleLoader, LoadRunsTheWalkAndUnloadForgetsIt) {
  ::unsetenv("VOK_MODULE_PATH");
  // Nothing may be registered yet, or the checks after the load would prove nothing about the
  // load.
  ExpectAll(Observe(), false);
  // A baseline, since the program may have module objects of its own; later checks count relative
  // to it.
  const std::size_t modules0 = VOKOMModule::Modules().size();
  const auto before = VOKProbe::Snapshot();

  const auto r = VOKModuleLoader::Load(kModule);
  ASSERT_NE(r.handle, nullptr) << r.error;
  EXPECT_EQ(r.error, "");
  // With the variable unset and no search path given, the program's folder is where the module is
  // found.
  EXPECT_EQ(fs::path(r.path), ProgramFolder() / "libVOKSampleModule.so");
  const auto d = Delta(before, VOKProbe::Snapshot());
  // Exact differences against the snapshot taken before the load, so a walk that ran twice would
  // show up as 6 here instead of 3.
  EXPECT_EQ(d.registerByName, 3);
  EXPECT_EQ(d.registerById, 2);
  EXPECT_EQ(d.addDictionary, 2);
  EXPECT_EQ(d.metaClassConstructions, 2);
  ExpectAll(Observe(), true);

  const auto modules = VOKOMModule::Modules();
  // The new module object is appended at the end of the list. Fatal on failure, because back()
  // below would otherwise pick some other module or read an empty list.
  ASSERT_EQ(modules.size(), modules0 + 1);
  const VOKOMModule* module = modules.back();
  const auto calls = module->Calls();
  ASSERT_EQ(calls.size(), std::size_t{vok::test::sample::kRegistrationFunctions});
  // An entry that succeeded returns the module object whose walk called it; one that threw would
  // be recorded with a null result.
  for (const auto& c : calls) EXPECT_EQ(c.result, module);

  // What the module makes works through the runtime.
  auto* widget = static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName(vok::test::sample::kFactoryName));
  ASSERT_NE(widget, nullptr);
  void* extension = nullptr;
  ASSERT_EQ(widget->QueryInterface(vok::test::sample::kExtensionIid, &extension), S_OK);
  // One reference from the creation and one from QueryInterface: the extension is counted on the
  // widget itself.
  EXPECT_EQ(widget->GetRefCount(), 2u);
  // Gives back the reference QueryInterface took, bringing the count from 2 to 1, so that the next
  // Release destroys the widget.
  vok::test::As<VOKBaseUnknown>(extension)->Release();
  // Zero means the widget is gone. It has to be before the unload, which is refused while an
  // object of the module lives.
  EXPECT_EQ(widget->Release(), 0u);

  EXPECT_TRUE(VOKModuleLoader::Unload(r.handle));
  // RTLD_NOLOAD maps nothing: it returns a handle just when the library is already in the process,
  // so null proves that the image was really unmapped.
  EXPECT_EQ(::dlopen(r.path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped";
  ExpectAll(Observe(), false);
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0);
  // A forgotten factory gives null. Had its pointer stayed behind, this call would jump into
  // unmapped code.
  EXPECT_EQ(VOKFillDictionary::CreateByName(vok::test::sample::kFactoryName), nullptr);
}

// A module object of the program itself whose entry threw, made before the load.
VOKOMModule* ThrowingEntry() { throw std::runtime_error("the program's own entry"); }
// The null lies outside the range used below, which ends at kProgramTable + 1, so the walk calls
// one function.
const VOKOMRegistrationFunction kProgramTable[] = {ThrowingEntry, nullptr};

// What a load reports as failed comes from that load's walk alone: neither
// from the program's own module objects nor from an earlier load of the
// same module.
VOK_FRESH_PROCESS_TEST(ModuleLoader, ALoadsFailedEntriesAreThatLoadsOnly) {
  ::unsetenv("VOK_MODULE_PATH");
  // Constructing the object runs the walk at once, so the throw is on record before the loader is
  // used. Static storage keeps the object beyond the test body.
  static VOKOMModule programModule(VOKOMModuleInfo{kProgramTable, kProgramTable + 1});
  ASSERT_EQ(programModule.Calls().size(), 1u);
  ASSERT_TRUE(programModule.Calls()[0].threw);

  VOKProbe::ThrowOnRegister(1);  // the first entry's first registration
  const auto failing = VOKModuleLoader::Load(kModule);
  // Cleared before the first assertion that can leave the test, so that no armed fault reaches a
  // later registration.
  VOKProbe::ClearFaults();
  // An entry that throws does not fail the load: the module stays loaded and the failure is listed
  // in failedEntries.
  ASSERT_NE(failing.handle, nullptr) << failing.error;
  // The number is the entry's index in the walk and the text after "threw: " comes from the
  // exception. One element means that the other entries ran, and that the program's own throwing
  // entry was not counted in.
  EXPECT_EQ(failing.failedEntries, std::vector<std::string>{"registration entry 0 threw: Register"});
  // The image has to be gone here. If it stayed mapped, the next load would share it, and no
  // second walk would run to compare with.
  ASSERT_EQ(VOKModuleLoader::Unload(failing.handle).status, VOKModuleLoader::UnloadStatus::Unloaded);

  const auto clean = VOKModuleLoader::Load(kModule);
  ASSERT_NE(clean.handle, nullptr) << clean.error;
  EXPECT_EQ(clean.failedEntries, std::vector<std::string>{}) << "an earlier load's failure came back";
  ExpectAll(Observe(), true);
  EXPECT_EQ(VOKModuleLoader::Unload(clean.handle).status, VOKModuleLoader::UnloadStatus::Unloaded);
}

// Loads of the same module are counted: they share one image and one walk, and the registrations
// last until as many unloads have been made.
VOK_FRESH_PROCESS_TEST(ModuleLoader, EachLoadNeedsItsUnload) {
  ::unsetenv("VOK_MODULE_PATH");
  const std::size_t modules0 = VOKOMModule::Modules().size();
  const auto before = VOKProbe::Snapshot();
  const auto first = VOKModuleLoader::Load(kModule);
  const auto second = VOKModuleLoader::Load(kModule);
  ASSERT_NE(first.handle, nullptr) << first.error;
  EXPECT_EQ(second.handle, first.handle);
  // The snapshot was taken before both loads, so two walks would give 6.
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).registerByName, 3);  // the walk ran once
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0 + 1);

  // Both handles are equal, so this does not undo the second load in particular; it lowers the
  // count from 2 to 1, and everything stays registered.
  EXPECT_TRUE(VOKModuleLoader::Unload(second.handle));
  ExpectAll(Observe(), true);
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0 + 1);
  EXPECT_TRUE(VOKModuleLoader::Unload(first.handle));
  ExpectAll(Observe(), false);
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0);
  EXPECT_FALSE(VOKModuleLoader::Unload(nullptr));
}

VOK_FRESH_PROCESS_TEST(ModuleLoader, SearchesTheFoldersItIsGivenInOrder) {
  TempFolder empty, linked;
  // An empty path would turn the link's name below into one relative to the working directory.
  ASSERT_FALSE(empty.path().empty() || linked.path().empty());
  fs::create_symlink(ProgramFolder() / "libVOKSampleModule.so", linked.path() / "libVOKSampleModule.so");

  // A given search path replaces the default one: the program's folder does hold the module, yet
  // the load must not find it.
  VOKModuleLoader::SetSearchPath({empty.path().string()});
  EXPECT_EQ(VOKModuleLoader::SearchPath(), std::vector<std::string>{empty.path().string()});
  auto r = VOKModuleLoader::Load(kModule);
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_NE(r.error.find("not found"), std::string::npos) << r.error;
  ExpectAll(Observe(), false);

  // The first folder still has no such file, so the search has to go on to the second.
  VOKModuleLoader::SetSearchPath({empty.path().string(), linked.path().string()});
  r = VOKModuleLoader::Load(kModule);
  ASSERT_NE(r.handle, nullptr) << r.error;
  // The path reported is the one the search found, not the target of the link.
  EXPECT_EQ(fs::path(r.path), linked.path() / "libVOKSampleModule.so");
  ExpectAll(Observe(), true);
  EXPECT_TRUE(VOKModuleLoader::Unload(r.handle));
  ExpectAll(Observe(), false);
}

// Empty parts of the variable are dropped: "/vok-rt-a::/vok-rt-b:" splits into "/vok-rt-a", "",
// "/vok-rt-b" and "", which leaves two folders, and the program's folder comes after them. An
// empty part taken as a folder could mean the working directory.
VOK_FRESH_PROCESS_TEST(ModuleLoader, DefaultSearchPathIsTheVariableThenTheProgramFolder) {
  ::setenv("VOK_MODULE_PATH", "/vok-rt-a::/vok-rt-b:", 1);
  const std::vector<std::string> expected{"/vok-rt-a", "/vok-rt-b", ProgramFolder().string()};
  EXPECT_EQ(VOKModuleLoader::SearchPath(), expected);
}

// --- Unloading with the module in use ------------------------------------------

using VOKModuleLoader::UnloadStatus;

// For factories that need no argument; the slow gadget's is called directly, because it takes a
// hook.
void* MakeByName(const char* name) { return VOKFillDictionary::CreateByName(name); }

struct AliveCase {
  // Becomes the end of the test's name, so it must be unique among the cases and made of letters,
  // digits or underscores.
  const char* label;
  const char* factory;  // what it makes belongs to the module by its class or its late type
};

class ModuleLoaderAlive : public testing::TestWithParam<AliveCase> {};

// A refused unload must change nothing: the image stays mapped, the registrations stay, and the
// same handle unloads normally once the object is released.
TEST_P(ModuleLoaderAlive, UnloadIsRefusedWhileAnObjectOfTheModuleLives) {
  VOK_RUN_IN_FRESH_PROCESS();
  ::unsetenv("VOK_MODULE_PATH");
  const auto r = VOKModuleLoader::Load(kModule);
  ASSERT_NE(r.handle, nullptr) << r.error;
  auto* made = static_cast<VOKBaseUnknown*>(MakeByName(GetParam().factory));
  ASSERT_NE(made, nullptr);

  const auto refused = VOKModuleLoader::Unload(r.handle);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.status, UnloadStatus::ObjectsAlive);
  EXPECT_NE(refused.message.find("1 object of module VOKSampleModule still alive"), std::string::npos)
      << refused.message;
  // Non-null means the library is still mapped. This call also takes a reference of its own to the
  // image.
  void* again = ::dlopen(r.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(again, nullptr) << "unmapped under a live object";
  // Without this the extra reference would keep the image mapped, and the final Unload could not
  // report Unloaded.
  if (again) ::dlclose(again);
  ExpectAll(Observe(), true);
  // Asking the object for its class name goes through the module's code and data, which would
  // crash had the image been unmapped.
  EXPECT_STRNE(made->IsA(), "") << "the object's class is still reachable";

  EXPECT_EQ(made->Release(), 0u);
  // The refusal did not use up the load, so the handle is still good for this second try.
  const auto unloaded = VOKModuleLoader::Unload(r.handle);
  EXPECT_EQ(unloaded.status, UnloadStatus::Unloaded) << unloaded.message;
  ExpectAll(Observe(), false);
}

// The generator names the cases by label instead of by index, so a failure says which kind of
// ownership was missed.
INSTANTIATE_TEST_SUITE_P(Objects, ModuleLoaderAlive,
                         testing::Values(AliveCase{"ClassInTheModule", vok::test::sample::kGadgetFactoryName},
                                         AliveCase{"LateTypeInTheModule", vok::test::sample::kFactoryName}),
                         [](const auto& info) { return std::string(info.param.label); });

// An object whose destructor (the module's code) is still running when the
// unload is tried: the module stays counted until operator delete has
// returned. Unmapped under the destructor, the destroying thread would
// return into code that is gone.
VOK_FRESH_PROCESS_TEST(ModuleLoader, AnObjectBeingDestroyedKeepsItsModuleLoaded) {
  ::unsetenv("VOK_MODULE_PATH");
  const auto r = VOKModuleLoader::Load(kModule);
  ASSERT_NE(r.handle, nullptr) << r.error;

  // Shared by the test and the destroying thread, with both flags guarded by the mutex. Flags, not
  // bare notifications, carry the state: a notification sent before the other side waits would be
  // lost.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, go = false;
  } gate;
  // The function captures nothing and gets the gate through the data pointer. Hook and gate live
  // on this test's stack, so the destruction has to finish before the test returns.
  sample::DestructionHook hook{[](void* data) {
                                 auto& g = *static_cast<Gate*>(data);
                                 std::unique_lock<std::mutex> lock(g.mutex);
                                 g.entered = true;
                                 g.changed.notify_all();
                                 // Waiting releases the mutex, which lets the test thread see
                                 // entered and later set go. Until then the destructor does not
                                 // return.
                                 g.changed.wait(lock, [&] { return g.go; });
                               },
                               &gate};
  auto* gadget = static_cast<VOKBaseUnknown*>(
      VOKFillDictionary::CreateByName(sample::kSlowGadgetFactoryName, &hook));
  ASSERT_NE(gadget, nullptr);
  // Drops the last reference, so the destructor runs on this thread. Up to the join, use EXPECT
  // and not ASSERT: leaving the test with a thread that can still be joined ends the process
  // through std::terminate.
  std::thread destroyer([gadget] { gadget->Release(); });
  {
    // Waits until the destructor is really running; otherwise the unload below might meet an
    // object whose release has not begun.
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.changed.wait(lock, [&] { return gate.entered; });
  }

  // The reference count has already dropped, so this refusal shows that the module counts objects
  // until they are gone, not until their last Release.
  const auto refused = VOKModuleLoader::Unload(r.handle);
  EXPECT_EQ(refused.status, UnloadStatus::ObjectsAlive) << refused.message;
  EXPECT_NE(refused.message.find("1 object of module VOKSampleModule still alive"), std::string::npos)
      << refused.message;
  ExpectAll(Observe(), true);

  {
    // Set under the mutex, so the change cannot fall between the hook's test of go and its wait,
    // where the wake-up would be missed.
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.go = true;
  }
  gate.changed.notify_all();
  // Once joined, Release has returned and the memory is freed, so the module's count is back to
  // zero and the unload can go through.
  destroyer.join();
  const auto unloaded = VOKModuleLoader::Unload(r.handle);
  EXPECT_EQ(unloaded.status, UnloadStatus::Unloaded) << unloaded.message;
  ExpectAll(Observe(), false);
}

VOK_FRESH_PROCESS_TEST(ModuleLoader, RetrievedClassesGoWithTheImage) {
  ::unsetenv("VOK_MODULE_PATH");
  // The second round loads the module afresh, which is where something left over from the first
  // would be found.
  for (int round = 0; round < 2; ++round) {
    const auto r = VOKModuleLoader::Load(kModule);
    ASSERT_NE(r.handle, nullptr) << r.error;
    auto* gadget = static_cast<VOKBaseUnknown*>(MakeByName(vok::test::sample::kGadgetFactoryName));
    ASSERT_NE(gadget, nullptr);
    // Walks to the base meta-class the module made on the heap: after a
    // reload, a class kept from the first round would walk to a freed one.
    EXPECT_EQ(gadget->IsAKindOf(vok::test::sample::kHeapMetaName), 1) << "round " << round;
    VOKProbe::RetrievedClass retrieved;
    ASSERT_TRUE(VOKProbe::FindRetrievedClass(vok::test::sample::kGadgetClassName, &retrieved));
    // Compared with what the dictionary holds now, so the retrieved class must be linked to this
    // round's meta-class.
    EXPECT_EQ(retrieved.baseMetaClass, VOKFillDictionary::Find(vok::test::sample::kHeapMetaIid));
    gadget->Release();
    EXPECT_EQ(VOKModuleLoader::Unload(r.handle).status, UnloadStatus::Unloaded);
    // Passing null asks just whether the class is known. It has to be forgotten with the image,
    // since it refers to a meta-class the module made.
    EXPECT_FALSE(VOKProbe::FindRetrievedClass(vok::test::sample::kGadgetClassName, nullptr)) << "round " << round;
  }
}

// A copy of the module loaded under another name registers the same names
// and identifiers: each is refused (the first module holds them) and on
// record, and unloading the copy leaves the first module's registrations.
VOK_FRESH_PROCESS_TEST(ModuleLoader, ACopyUnderAnotherNameTakesNothingOver) {
  ::unsetenv("VOK_MODULE_PATH");
  TempFolder twinFolder;
  // A real copy is a different file, so the dynamic loader maps a second image with its own walk.
  // A symlink would lead back to the first image.
  fs::copy_file(ProgramFolder() / "libVOKSampleModule.so", twinFolder.path() / "libVOKSampleTwin.so");
  VOKModuleLoader::SetSearchPath({ProgramFolder().string(), twinFolder.path().string()});
  const auto first = VOKModuleLoader::Load(kModule);
  ASSERT_NE(first.handle, nullptr) << first.error;
  // Kept to compare identity: after the twin's load and again after its unload, the look-ups must
  // give these same pointers, not merely something non-null.
  const VOKFactory factory = VOKFillDictionary::FindFactory(vok::test::sample::kFactoryName);
  const VOKMetaClass* heapMeta = VOKFillDictionary::Find(vok::test::sample::kHeapMetaIid);
  const VOKMetaClass* staticMeta = VOKFillDictionary::Find(vok::test::sample::kStaticMetaIid);
  // Nothing was refused during the first load, so the entries collected below come from the twin.
  EXPECT_TRUE(VOKFillDictionary::TakeRefused().empty());

  const auto twin = VOKModuleLoader::Load("VOKSampleTwin");
  ASSERT_NE(twin.handle, nullptr) << twin.error;
  EXPECT_EQ(VOKFillDictionary::FindFactory(vok::test::sample::kFactoryName), factory);
  EXPECT_EQ(VOKFillDictionary::Find(vok::test::sample::kHeapMetaIid), heapMeta);
  EXPECT_EQ(VOKFillDictionary::Find(vok::test::sample::kStaticMetaIid), staticMeta);
  std::vector<std::string> refused;
  // Holder and refused are given as file names of the libraries, which is how two modules with the
  // same contents are told apart.
  for (const VOKRefusedRegistration& r : VOKFillDictionary::TakeRefused()) {
    EXPECT_EQ(r.holder, "libVOKSampleModule.so") << r.kind << " " << r.name;
    EXPECT_EQ(r.refused, "libVOKSampleTwin.so") << r.kind << " " << r.name;
    refused.push_back(r.kind + " " + r.name);
  }
  // Makes the comparison independent of the order of the walk. The list below must therefore be in
  // sorted order too: renaming one of the sample's constants can mean moving its line.
  std::sort(refused.begin(), refused.end());
  EXPECT_EQ(refused, (std::vector<std::string>{
                         std::string("extension ") + vok::test::sample::kLateType + " " +
                             VOKGuidText(vok::test::sample::kExtensionIid),
                         std::string("factory ") + vok::test::sample::kGadgetFactoryName,
                         std::string("factory ") + vok::test::sample::kSlowGadgetFactoryName,
                         std::string("factory ") + vok::test::sample::kFactoryName,
                         "meta-class " + VOKGuidText(vok::test::sample::kHeapMetaIid) + " (" +
                             vok::test::sample::kHeapMetaName + ")",
                         "meta-class " + VOKGuidText(vok::test::sample::kStaticMetaIid) +
                             " (VOKSampleModule.StaticMeta)",
                     }));

  // The twin's cleanup meets names it tried to register but does not hold; removing by name alone
  // would take away the first module's entries.
  EXPECT_EQ(VOKModuleLoader::Unload(twin.handle).status, VOKModuleLoader::UnloadStatus::Unloaded);
  ExpectAll(Observe(), true);
  EXPECT_EQ(VOKFillDictionary::FindFactory(vok::test::sample::kFactoryName), factory);
  EXPECT_EQ(VOKFillDictionary::Find(vok::test::sample::kHeapMetaIid), heapMeta);
  EXPECT_EQ(VOKModuleLoader::Unload(first.handle).status, VOKModuleLoader::UnloadStatus::Unloaded);
  ExpectAll(Observe(), false);
}

// What counts is the file, not the path: a copy is a second module and is refused, while a link to
// the loaded file shares the first load.
VOK_FRESH_PROCESS_TEST(ModuleLoader, ASecondCopyFromAnotherFolderIsRefused) {
  ::unsetenv("VOK_MODULE_PATH");
  TempFolder copied, linked;
  ASSERT_FALSE(copied.path().empty() || linked.path().empty());
  const fs::path original = ProgramFolder() / "libVOKSampleModule.so";
  fs::copy_file(original, copied.path() / "libVOKSampleModule.so");
  fs::create_symlink(original, linked.path() / "libVOKSampleModule.so");

  const auto first = VOKModuleLoader::Load(kModule);
  ASSERT_NE(first.handle, nullptr) << first.error;
  // Taken after the first load, so the difference below covers the refused copy alone.
  const auto before = VOKProbe::Snapshot();

  // The original's folder is no longer searched, so the loader finds the copy and has to notice by
  // itself that the module is already there.
  VOKModuleLoader::SetSearchPath({copied.path().string()});
  const auto second = VOKModuleLoader::Load(kModule);
  EXPECT_EQ(second.handle, nullptr);
  EXPECT_EQ(second.error, "module VOKSampleModule is already loaded from " + first.path + "; the copy at " +
                              (copied.path() / "libVOKSampleModule.so").string() +
                              " is refused (a second copy would register the module twice)");
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).registerByName, 0) << "the copy's walk ran";

  // The same file under another name is the same module: it shares.
  VOKModuleLoader::SetSearchPath({linked.path().string()});
  const auto shared = VOKModuleLoader::Load(kModule);
  ASSERT_EQ(shared.handle, first.handle) << shared.error;
  // Released means the count went down, here from 2 to 1, while the image and its registrations
  // stay for the other load.
  EXPECT_EQ(VOKModuleLoader::Unload(shared.handle).status, UnloadStatus::Released);
  ExpectAll(Observe(), true);
  EXPECT_EQ(VOKModuleLoader::Unload(first.handle).status, UnloadStatus::Unloaded);
  ExpectAll(Observe(), false);

  // Once the first is gone, the other folder's copy may load.
  VOKModuleLoader::SetSearchPath({copied.path().string()});
  const auto later = VOKModuleLoader::Load(kModule);
  ASSERT_NE(later.handle, nullptr) << later.error;
  ExpectAll(Observe(), true);
  EXPECT_EQ(VOKModuleLoader::Unload(later.handle).status, UnloadStatus::Unloaded);
}

// The direct dlopen already runs the module's walk, as part of the library's static
// initialisation. The loader then shares that image, and its unload must not forget registrations
// that are still in use.
VOK_FRESH_PROCESS_TEST(ModuleLoader, AModuleMappedBeforeItsLoadKeepsItsRegistrations) {
  ::unsetenv("VOK_MODULE_PATH");
  const std::string path = (ProgramFolder() / "libVOKSampleModule.so").string();
  void* direct = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(direct, nullptr);
  const auto r = VOKModuleLoader::Load(kModule);
  // dlopen returns the same handle for a library that is already mapped, so equal handles show
  // that no second image was made.
  ASSERT_EQ(r.handle, direct) << r.error;
  // The loader has given up its reference, but the direct one holds the image, so it cannot report
  // Unloaded.
  EXPECT_EQ(VOKModuleLoader::Unload(r.handle).status, UnloadStatus::StillMapped);
  ExpectAll(Observe(), true);
  ::dlclose(direct);
}

// Another opener takes the image after the loader's load: the loader's last
// Unload leaves it mapped, and with it everything it registered, which still
// works.
VOK_FRESH_PROCESS_TEST(ModuleLoader, AnImageOpenedAgainAfterTheLoadKeepsItsRegistrations) {
  ::unsetenv("VOK_MODULE_PATH");
  const auto r = VOKModuleLoader::Load(kModule);
  ASSERT_NE(r.handle, nullptr) << r.error;
  // Takes a reference the loader does not know of, so its own count says nothing about whether the
  // image will go.
  void* other = ::dlopen(r.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(other, nullptr);
  const auto before = VOKProbe::Snapshot();

  EXPECT_EQ(VOKModuleLoader::Unload(r.handle).status, UnloadStatus::StillMapped);
  ExpectAll(Observe(), true);
  // Looking the name up would not be enough: making the widget runs the factory's code and so
  // shows that the image is still usable.
  auto* widget = static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName(sample::kFactoryName));
  ASSERT_NE(widget, nullptr) << "the factory is still registered";
  void* extension = nullptr;
  EXPECT_EQ(widget->QueryInterface(sample::kExtensionIid, &extension), S_OK);
  // Fatal, because the next line calls through this pointer.
  ASSERT_NE(extension, nullptr) << "the extension is still registered";
  As<VOKBaseUnknown>(extension)->Release();
  EXPECT_EQ(widget->Release(), 0u);
  // Zero shows that the registrations were kept throughout, not dropped and then made again.
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).registerByName, 0) << "nothing was registered again";
  // The module is the other opener's now: closing it is its business.
  ::dlclose(other);
}

// A module mapped without the loader (opened directly here) is found as it
// is: a copy of it in another folder is refused before it is opened, so its
// registration walk never runs.
VOK_FRESH_PROCESS_TEST(ModuleLoader, ACopyOfAModuleOpenedDirectlyIsRefusedWithoutAWalk) {
  ::unsetenv("VOK_MODULE_PATH");
  TempFolder copied;
  ASSERT_FALSE(copied.path().empty());
  const fs::path original = ProgramFolder() / "libVOKSampleModule.so";
  fs::copy_file(original, copied.path() / "libVOKSampleModule.so");
  // Runs the original's walk outside the loader, so everything is registered before the loader
  // hears of the module.
  void* direct = ::dlopen(original.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(direct, nullptr);
  // Must come after the direct open, whose own walk would otherwise add 3 + 2 + 2 = 7 to the sum
  // expected to be 0.
  const auto before = VOKProbe::Snapshot();

  VOKModuleLoader::SetSearchPath({copied.path().string()});
  const auto copy = VOKModuleLoader::Load(kModule);
  EXPECT_EQ(copy.handle, nullptr);
  // The message names the original's path although the loader never opened it, so it has to find
  // the mapped image by itself.
  EXPECT_EQ(copy.error, "module VOKSampleModule is already loaded from " + original.string() + "; the copy at " +
                            (copied.path() / "libVOKSampleModule.so").string() +
                            " is refused (a second copy would register the module twice)");
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.registerByName + d.registerById + d.addDictionary, 0) << "the copy's walk ran";
  ExpectAll(Observe(), true);
  ::dlclose(direct);
}

// No module is loaded here; the three refusals are decided from the handle and the loader's state
// alone.
TEST(ModuleLoaderRefusals, HandlesItDidNotMakeAndUnloadsFromInsideALookUp) {
  EXPECT_EQ(VOKModuleLoader::Unload(nullptr).status, UnloadStatus::InvalidHandle);
  // A valid address that no load returned: the loader has to recognise its own handles, not just
  // reject null.
  int notAHandle = 0;
  const auto invalid = VOKModuleLoader::Unload(&notAHandle);
  EXPECT_EQ(invalid.status, UnloadStatus::InvalidHandle);
  EXPECT_NE(invalid.message, "");
  // While this object is in scope an unload is refused as Busy. The same bad pointer gave
  // InvalidHandle before, so the busy check comes ahead of the handle check.
  VOKModuleLoader::ImageUse use;
  const auto busy = VOKModuleLoader::Unload(&notAHandle);
  EXPECT_FALSE(busy);
  EXPECT_EQ(busy.status, UnloadStatus::Busy);
}

// --- Names ----------------------------------------------------------------------

// A search folder in which every rejected name would find a file: a name
// that got as far as opening one fails with the loader's error, not ours.
class ModuleNames : public testing::TestWithParam<const char*> {
 protected:
  // Saves the search path first: TearDown also runs after a fatal failure here and must have the
  // right value to put back. These tests share one process, so a path left behind would reach the
  // tests that follow.
  void SetUp() override {
    saved_ = VOKModuleLoader::SearchPath();
    ASSERT_FALSE(folder_.path().empty());
    // Each is "lib" + name + ".so" for a name used below: "../x" gives "lib../x.so", a file in a
    // folder called "lib..", and the empty name gives "lib.so".
    for (const char* name : {"lib../x.so", "liba/b.so", "lib.so", "lib.hidden.so", "libx y.so",
                             "libVOKRtBroken.so"}) {
      const fs::path file = folder_.path() / name;
      // Needed for the two names with a slash; for the others the parent is the temporary folder,
      // which already exists.
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "not a library\n";
    }
    VOKModuleLoader::SetSearchPath({folder_.path().string()});
  }
  void TearDown() override { VOKModuleLoader::SetSearchPath(saved_); }

  // Destroyed after TearDown, so the search path no longer points to the folder when it is
  // removed.
  TempFolder folder_;
  std::vector<std::string> saved_;
};

// Checks the error text as well as the failure, because a decoy that was opened would fail too,
// with another message.
TEST_P(ModuleNames, InvalidNamesAreRejectedBeforeOpening) {
  const std::size_t modules0 = VOKOMModule::Modules().size();
  const auto r = VOKModuleLoader::Load(GetParam());
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_EQ(r.path, "");
  // rfind with position 0 looks at the start alone, so this tests that the error begins with the
  // text.
  EXPECT_EQ(r.error.rfind("invalid module name", 0), 0u) << r.error;
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0);
}

// The last case is a null name, which must be reported like the other invalid ones and not be
// read.
INSTANTIATE_TEST_SUITE_P(Rejected, ModuleNames,
                         testing::Values("../x", "a/b", "", ".hidden", "x y", "-x", "a..b",
                                         static_cast<const char*>(nullptr)));

// Uses the fixture for its folder alone. A TEST_F has no parameter, so GetParam() must not be
// called here.
TEST_F(ModuleNames, FilesThatAreNoLibraryFailToOpen) {
  // The decoys are real files: a valid name reaches them and fails in the loader.
  const auto r = VOKModuleLoader::Load("VOKRtBroken");
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_NE(r.error, "");
  // With this message and "not found" both ruled out, the name passed the check and the file was
  // located; the error comes from opening it.
  EXPECT_EQ(r.error.find("invalid module name"), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find("not found"), std::string::npos) << r.error;
}

TEST_F(ModuleNames, UnknownNamesAreNotFound) {
  const auto r = VOKModuleLoader::Load("VOKRtNoSuchModule");
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_NE(r.error.find("not found"), std::string::npos) << r.error;
  // The message gives the file name that was searched for, not just the module's name.
  EXPECT_NE(r.error.find("libVOKRtNoSuchModule.so"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace vok::test
