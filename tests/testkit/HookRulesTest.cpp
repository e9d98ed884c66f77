// A derived agent's path hooks held to their reference rules by the kit, as
// the services' answers are: an override that hands the given path back with
// a reference too many, or DecodePath without the caller's one, fails the
// test naming the hook, its class, the agent and the rule, through the
// flavour answering (recorder or mock services), on a pick and on a
// valuation; a conforming override fails nothing.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VOKCommand.h"
#include "VOKFeatureAgent.h"
#include "VOKFrameworkTrace.h"
#include "VOKMockServices.h"
#include "VOKObject.h"
#include "VOKPathElement.h"
#include "VOKPickNotification.h"
#include "VOKServicesKit.h"
#include "VOKServicesRecorder.h"

namespace hookrules {

// What an override does wrong, if anything.
enum class Fault { None, ExtraOnCheck, ExtraOnProcess, ExtraOnDecode, MissingOnDecode };

// An author's agent whose overrides keep or break the rules as told.
class EdgeAgent : public VOKFeatureAgent {
 public:
  explicit EdgeAgent(Fault fault) : VOKFeatureAgent(VOKString("Edges"), nullptr, 0, 0, VOKBaseUnknown_var(), 0),
                                    fault_(fault) {}
  VOKPathElement* CheckPath(VOKPathElement* path, int modifier) override {
    VOKPathElement* checked = VOKFeatureAgent::CheckPath(path, modifier);
    if (fault_ == Fault::ExtraOnCheck && checked == path) path->AddRef();
    return checked;
  }
  VOKPathElement* ProcessPath(VOKPathElement* path, int modifier) override {
    if (fault_ == Fault::ExtraOnProcess) {
      path->AddRef();  // the given path back "with one for the caller": one too many
      return path;
    }
    // Conforming: a new path carries one reference for the caller.
    if (fault_ == Fault::None) return new VOKPathElement(*path);
    return VOKFeatureAgent::ProcessPath(path, modifier);
  }

 protected:
  VOKPathElement* DecodePath(VOKPathElement* path, VOKString& text, int* modifier) override {
    if (fault_ == Fault::MissingOnDecode) return path;  // the caller's reference forgotten
    VOKPathElement* decoded = VOKFeatureAgent::DecodePath(path, text, modifier);
    if (fault_ == Fault::ExtraOnDecode && decoded) decoded->AddRef();
    return decoded;
  }

 private:
  Fault fault_;
};

enum class Flavour { Recorder, Mock };
enum class Drive { Pick, Valuation };

struct HookCase {
  const char* name;
  Fault fault;
  Drive drive;
  const char* message;    // the failure's text after the agent's class; "" when none
  unsigned long leaked;   // references the override left on the picked path
};

const HookCase kCases[] = {
    {"ExtraOnProcessPick", Fault::ExtraOnProcess, Drive::Pick,
     "::ProcessPath (agent \"Edges\"): the given path handed back carries no reference of its own; the override "
     "added 1, which nothing releases",
     1},
    {"ExtraOnProcessValuation", Fault::ExtraOnProcess, Drive::Valuation,
     "::ProcessPath (agent \"Edges\"): the given path handed back carries no reference of its own; the override "
     "added 1, which nothing releases",
     1},
    {"ExtraOnCheckPick", Fault::ExtraOnCheck, Drive::Pick,
     "::CheckPath (agent \"Edges\"): the given path handed back carries no reference of its own; the override "
     "added 1, which nothing releases",
     1},
    {"ExtraOnDecodeValuation", Fault::ExtraOnDecode, Drive::Valuation,
     "::DecodePath (agent \"Edges\"): the result carries one reference for the caller; the override added 1 "
     "more, which nothing releases",
     1},
    {"MissingOnDecodePick", Fault::MissingOnDecode, Drive::Pick,
     "::DecodePath (agent \"Edges\"): the result carries one reference for the caller; the override handed back "
     "the given path without one (answered with one added)",
     0},
    {"MissingOnDecodeValuation", Fault::MissingOnDecode, Drive::Valuation,
     "::DecodePath (agent \"Edges\"): the result carries one reference for the caller; the override handed back "
     "the given path without one (answered with one added)",
     0},
    {"ConformingOverrides", Fault::None, Drive::Pick, "", 0},
    {"ConformingOverridesValuation", Fault::None, Drive::Valuation, "", 0},
};

// Picks or values `path` with a new agent, then drops the agent; the
// references the test still owns on the path are unchanged on every way.
void PickOrValue(const HookCase& c, VOKPathElement* path) {
  auto* agent = new EdgeAgent(c.fault);
  if (c.drive == Drive::Pick) {
    auto* command = new VOKCommand(VOKString("Fillet"));
    auto* pick = new VOKPickNotification(path, 0);
    EXPECT_EQ(agent->DecodeNotification(command, pick), agent);
    pick->Release();
    command->Release();
  } else {
    EXPECT_EQ(agent->SetValueToSelect(path), 1);
  }
  agent->Release();
}

class KitHookRules : public testing::TestWithParam<std::tuple<HookCase, Flavour>> {};

TEST_P(KitHookRules, AnOverrideBreakingItsRuleIsNamedWithItsRule) {
  const HookCase& c = std::get<0>(GetParam());
  const std::string expected = c.message;
  auto* feature = new VOKObject("KitFeature", nullptr);
  auto* path = new VOKPathElement(feature);
  if (std::get<1>(GetParam()) == Flavour::Recorder) {
    VOKServicesRecorder services(false, nullptr);  // no handler: the breaches are kept, not raised
    PickOrValue(c, path);
    const auto reported = services.Violations();
    if (expected.empty()) {
      EXPECT_EQ(reported, std::vector<std::string>{});
    } else {
      ASSERT_EQ(reported.size(), 1u);
      EXPECT_THAT(reported[0], testing::StartsWith("path hook hookrules::EdgeAgent::"));
      EXPECT_THAT(reported[0], testing::EndsWith(expected));
    }
  } else if (expected.empty()) {
    VOKNiceMockServices services;
    PickOrValue(c, path);
    EXPECT_EQ(services.Breaches(), std::vector<std::string>{});
  } else {
    // The mock services fail the running test, at the line that made them.
    EXPECT_NONFATAL_FAILURE(
        {
          VOKNiceMockServices services;
          PickOrValue(c, path);
        },
        "path hook hookrules::EdgeAgent" + expected);
  }
  // A missing reference was added, so the test's own is intact; an extra one
  // is left where it is (whose it is cannot be told) and released here.
  EXPECT_EQ(path->GetRefCount(), 1 + c.leaked);
  for (unsigned long i = 0; i < c.leaked; ++i) path->Release();
  path->Release();
  feature->Release();
}

INSTANTIATE_TEST_SUITE_P(All, KitHookRules,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(Flavour::Recorder, Flavour::Mock)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Flavour::Recorder ? "Recorder" : "Mock");
                         });

TEST(KitHookRules, TheCheckIsInstalledOnlyWhileAFlavourAnswers) {
  EXPECT_FALSE(VOKPathHookCheck::IsInstalled());
  {
    VOKServicesRecorder outer;
    {
      VOKNiceMockServices inner;
      EXPECT_TRUE(VOKPathHookCheck::IsInstalled());
    }
    EXPECT_TRUE(VOKPathHookCheck::IsInstalled()) << "the earlier flavour still answers";
  }
  EXPECT_FALSE(VOKPathHookCheck::IsInstalled());
}

}  // namespace hookrules
