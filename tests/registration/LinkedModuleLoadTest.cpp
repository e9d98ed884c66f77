// The module linked into the program: the loader finds it mapped, shares it
// under its name and refuses a copy from another folder before opening it,
// so that the copy's registration walk never runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FreshProcess.h"
#include "VOKDictionary.h"
#include "VOKModuleLoader.h"
#include "VOKPrtUpdateCom.h"
#include "VOKRuntimeProbe.h"

namespace fs = std::filesystem;

namespace vok::test {
namespace {

using VOKModuleLoader::UnloadStatus;

VOK_FRESH_PROCESS_TEST(LinkedModule, IsFoundMappedAndACopyIsRefusedWithoutAWalk) {
  ::unsetenv("VOK_MODULE_PATH");
  // Linked: the module's walk ran before main.
  ASSERT_NE(VOKFillDictionary::FindFactory("VOKPrtUpdateCom"), nullptr);
  const fs::path folder = fs::canonical("/proc/self/exe").parent_path();
  const fs::path linked = folder / "libVOKMecModUIUseItf.so";
  std::string pattern = (fs::temp_directory_path() / "vok-linked-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path copied = fs::path(pattern) / "libVOKMecModUIUseItf.so";
  fs::copy_file(linked, copied);
  const auto before = VOKProbe::Snapshot();

  VOKModuleLoader::SetSearchPath({pattern});
  const auto copy = VOKModuleLoader::Load("VOKMecModUIUseItf");
  EXPECT_EQ(copy.handle, nullptr);
  EXPECT_NE(copy.error.find("is already loaded from "), std::string::npos) << copy.error;
  EXPECT_NE(copy.error.find("the copy at " + copied.string() + " is refused"), std::string::npos) << copy.error;
  const auto d = VOKProbe::Snapshot();
  EXPECT_EQ(d.registerByName - before.registerByName, 0) << "the copy's walk ran";
  EXPECT_EQ(d.registerById - before.registerById, 0) << "the copy's walk ran";

  // From its own folder it is the linked image, shared: its last Unload
  // leaves it mapped and registered.
  VOKModuleLoader::SetSearchPath({folder.string()});
  const auto same = VOKModuleLoader::Load("VOKMecModUIUseItf");
  ASSERT_NE(same.handle, nullptr) << same.error;
  EXPECT_EQ(VOKProbe::Snapshot().registerByName - before.registerByName, 0) << "the walk ran again";
  EXPECT_EQ(VOKModuleLoader::Unload(same.handle).status, UnloadStatus::StillMapped);
  EXPECT_NE(VOKFillDictionary::FindFactory("VOKPrtUpdateCom"), nullptr);
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace vok::test
