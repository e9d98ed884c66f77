// VOKModuleLoader with the sample module built next to the tests: loading runs
// the module's registration walk, unloading forgets what pointed into it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FreshProcess.h"
#include "RuntimeTestObjects.h"
#include "VOKDictionary.h"
#include "VOKModuleLoader.h"
#include "VOKOMModule.h"
#include "VOKSampleModule.h"

namespace fs = std::filesystem;
using rt_test::Delta;

namespace {

constexpr const char* kModule = "VOKSampleModule";

fs::path ProgramFolder() { return fs::canonical("/proc/self/exe").parent_path(); }

// A new empty folder, removed with its content at the end of the scope.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vok-loader-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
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
  bool factory, entry, localEntry, heapMeta, staticMeta, extension;
};
SampleState Observe() {
  return {VOKFillDictionary::FindFactory(vok_sample::kFactoryName) != nullptr,
          VOKFindDictionaryEntry(vok_sample::kHeapMetaName) != nullptr,
          VOKFindDictionaryEntry(vok_sample::kLocalEntryName) != nullptr,
          VOKFillDictionary::Find(vok_sample::kHeapMetaIid) != nullptr,
          VOKFillDictionary::Find(vok_sample::kStaticMetaIid) != nullptr,
          VOKExtensions::IsKnown(vok_sample::kLateType)};
}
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
  ExpectAll(Observe(), false);
  const std::size_t modules0 = VOKOMModule::Modules().size();
  const auto before = VOKProbe::Snapshot();

  const auto r = VOKModuleLoader::Load(kModule);
  ASSERT_NE(r.handle, nullptr) << r.error;
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(fs::path(r.path), ProgramFolder() / "libVOKSampleModule.so");
  const auto d = Delta(before, VOKProbe::Snapshot());
  EXPECT_EQ(d.registerByName, 1);
  EXPECT_EQ(d.registerById, 2);
  EXPECT_EQ(d.addDictionary, 2);
  EXPECT_EQ(d.metaClassConstructions, 2);
  ExpectAll(Observe(), true);

  const auto modules = VOKOMModule::Modules();
  ASSERT_EQ(modules.size(), modules0 + 1);
  const VOKOMModule* module = modules.back();
  const auto calls = module->Calls();
  ASSERT_EQ(calls.size(), std::size_t{vok_sample::kRegistrationFunctions});
  for (const auto& c : calls) EXPECT_EQ(c.result, module);

  // What the module makes works through the runtime.
  auto* widget = static_cast<VOKBaseUnknown*>(VOKFillDictionary::CreateByName(vok_sample::kFactoryName));
  ASSERT_NE(widget, nullptr);
  void* extension = nullptr;
  ASSERT_EQ(widget->QueryInterface(vok_sample::kExtensionIid, &extension), S_OK);
  EXPECT_EQ(widget->GetRefCount(), 2u);
  rt_test::As<VOKBaseUnknown>(extension)->Release();
  EXPECT_EQ(widget->Release(), 0u);

  EXPECT_TRUE(VOKModuleLoader::Unload(r.handle));
  EXPECT_EQ(::dlopen(r.path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped";
  ExpectAll(Observe(), false);
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0);
  EXPECT_EQ(VOKFillDictionary::CreateByName(vok_sample::kFactoryName), nullptr);
}

VOK_FRESH_PROCESS_TEST(ModuleLoader, EachLoadNeedsItsUnload) {
  ::unsetenv("VOK_MODULE_PATH");
  const std::size_t modules0 = VOKOMModule::Modules().size();
  const auto before = VOKProbe::Snapshot();
  const auto first = VOKModuleLoader::Load(kModule);
  const auto second = VOKModuleLoader::Load(kModule);
  ASSERT_NE(first.handle, nullptr) << first.error;
  EXPECT_EQ(second.handle, first.handle);
  EXPECT_EQ(Delta(before, VOKProbe::Snapshot()).registerByName, 1);  // the walk ran once
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0 + 1);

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
  ASSERT_FALSE(empty.path().empty() || linked.path().empty());
  fs::create_symlink(ProgramFolder() / "libVOKSampleModule.so", linked.path() / "libVOKSampleModule.so");

  VOKModuleLoader::SetSearchPath({empty.path().string()});
  EXPECT_EQ(VOKModuleLoader::SearchPath(), std::vector<std::string>{empty.path().string()});
  auto r = VOKModuleLoader::Load(kModule);
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_NE(r.error.find("not found"), std::string::npos) << r.error;
  ExpectAll(Observe(), false);

  VOKModuleLoader::SetSearchPath({empty.path().string(), linked.path().string()});
  r = VOKModuleLoader::Load(kModule);
  ASSERT_NE(r.handle, nullptr) << r.error;
  EXPECT_EQ(fs::path(r.path), linked.path() / "libVOKSampleModule.so");
  ExpectAll(Observe(), true);
  EXPECT_TRUE(VOKModuleLoader::Unload(r.handle));
  ExpectAll(Observe(), false);
}

VOK_FRESH_PROCESS_TEST(ModuleLoader, DefaultSearchPathIsTheVariableThenTheProgramFolder) {
  ::setenv("VOK_MODULE_PATH", "/vok-rt-a::/vok-rt-b:", 1);
  const std::vector<std::string> expected{"/vok-rt-a", "/vok-rt-b", ProgramFolder().string()};
  EXPECT_EQ(VOKModuleLoader::SearchPath(), expected);
}

// --- Names ----------------------------------------------------------------------

// A search folder in which every rejected name would find a file: a name
// that got as far as opening one fails with the loader's error, not ours.
class ModuleNames : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    saved_ = VOKModuleLoader::SearchPath();
    ASSERT_FALSE(folder_.path().empty());
    for (const char* name : {"lib../x.so", "liba/b.so", "lib.so", "lib.hidden.so", "libx y.so",
                             "libVOKRtBroken.so"}) {
      const fs::path file = folder_.path() / name;
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "not a library\n";
    }
    VOKModuleLoader::SetSearchPath({folder_.path().string()});
  }
  void TearDown() override { VOKModuleLoader::SetSearchPath(saved_); }

  TempFolder folder_;
  std::vector<std::string> saved_;
};

TEST_P(ModuleNames, InvalidNamesAreRejectedBeforeOpening) {
  const std::size_t modules0 = VOKOMModule::Modules().size();
  const auto r = VOKModuleLoader::Load(GetParam());
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(r.error.rfind("invalid module name", 0), 0u) << r.error;
  EXPECT_EQ(VOKOMModule::Modules().size(), modules0);
}

INSTANTIATE_TEST_SUITE_P(Rejected, ModuleNames,
                         testing::Values("../x", "a/b", "", ".hidden", "x y", "-x", "a..b",
                                         static_cast<const char*>(nullptr)));

TEST_F(ModuleNames, FilesThatAreNoLibraryFailToOpen) {
  // The decoys are real files: a valid name reaches them and fails in the loader.
  const auto r = VOKModuleLoader::Load("VOKRtBroken");
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_NE(r.error, "");
  EXPECT_EQ(r.error.find("invalid module name"), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find("not found"), std::string::npos) << r.error;
}

TEST_F(ModuleNames, UnknownNamesAreNotFound) {
  const auto r = VOKModuleLoader::Load("VOKRtNoSuchModule");
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_NE(r.error.find("not found"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("libVOKRtNoSuchModule.so"), std::string::npos) << r.error;
}

}  // namespace
