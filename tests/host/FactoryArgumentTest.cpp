// The header of the scenario commands' factory arguments: a factory given
// anything but the structure it expects answers null instead of casting.
#include <gtest/gtest.h>

#include <string>

#include "VOKScenarioCommands.h"

namespace vs = vok::scenario;

namespace vok::test {
namespace {

TEST(FactoryArgument, OnlyTheStructureItNamesIsTakenForIt) {
  vs::SessionSetup setup;
  vs::StepCall step;
  vs::ViewCall view;
  EXPECT_EQ(vs::ArgumentAs<vs::SessionSetup>(setup.Pass()), &setup);
  EXPECT_EQ(vs::ArgumentAs<vs::StepCall>(step.Pass()), &step);
  EXPECT_EQ(vs::ArgumentAs<vs::ViewCall>(view.Pass()), &view);
  // Another structure of the family, a part's name as `command` passes it
  // (a string: a VOKString holds one), nothing at all.
  EXPECT_EQ(vs::ArgumentAs<vs::ViewCall>(step.Pass()), nullptr);
  EXPECT_EQ(vs::ArgumentAs<vs::StepCall>(view.Pass()), nullptr);
  EXPECT_EQ(vs::ArgumentAs<vs::SessionSetup>(view.Pass()), nullptr);
  std::string part = "Bracket";
  std::string longPart(100, 'P');
  EXPECT_EQ(vs::ArgumentAs<vs::ViewCall>(&part), nullptr);
  EXPECT_EQ(vs::ArgumentAs<vs::ViewCall>(&longPart), nullptr);
  EXPECT_EQ(vs::ArgumentAs<vs::StepCall>(nullptr), nullptr);
}

TEST(FactoryArgument, EveryFactoryOfTheHostIsReserved) {
  for (const char* f : {vs::kSessionFactory, vs::kModelFactory, vs::kSelectionFactory, vs::kUpdateReportFactory,
                        vs::kViewFactory})
    EXPECT_TRUE(vs::IsReservedFactory(f)) << f;
  EXPECT_FALSE(vs::IsReservedFactory("VOKPrtUpdateCom"));
  EXPECT_FALSE(vs::IsReservedFactory("VOKScnViewCo"));
}

}  // namespace
}  // namespace vok::test
