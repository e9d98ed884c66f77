// The scenario reader as a pure function: what it makes of good text. Its
// messages for bad text are checked through the host (HostScenarioTest).
#include <gtest/gtest.h>

#include <cstring>

#include "VOKScenario.h"

namespace vs = vok::scenario;

namespace {

TEST(ScenarioReader, StepsKeepTheirLineVerbAndArgumentsWithoutCommentsOrExtraBlanks) {
  vs::Result r = vs::Read(
      "# a comment line\r\n"
      "part   P\t# trailing comment\r\n"
      "\n"
      "body P/B\n"
      "feature P/B/F 2 3\n"
      "agent a feature functional\n"
      "select-list a P/B/F/Face.2 P/B/F/Edge.3 P\n"
      "update");  // no final newline
  ASSERT_TRUE(r.ok()) << r.errors.front().message;
  ASSERT_EQ(r.steps.size(), 6u);
  EXPECT_EQ(r.steps[0].line, 2);
  EXPECT_EQ(r.steps[0].verb, vs::Verb::Part);
  EXPECT_EQ(r.steps[0].args, (std::vector<std::string>{"P"}));
  EXPECT_EQ(r.steps[0].text, "part P");
  EXPECT_EQ(r.steps[4].line, 7);
  EXPECT_EQ(r.steps[4].verb, vs::Verb::SelectList);
  EXPECT_EQ(r.steps[4].args, (std::vector<std::string>{"a", "P/B/F/Face.2", "P/B/F/Edge.3", "P"}));
  EXPECT_EQ(r.steps[5].line, 8);
  EXPECT_EQ(r.steps[5].verb, vs::Verb::Update);
  EXPECT_TRUE(r.steps[5].args.empty());
}

TEST(ScenarioReader, AnyErrorLeavesNoStep) {
  vs::Result r = vs::Read("part P\nbody P/B\nbody P/B\nedit P\n");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 3);
  EXPECT_TRUE(r.steps.empty());
}

// A feature whose counts are wrong is still made, so that the lines naming
// it later report nothing of their own.
TEST(ScenarioReader, ABadFeatureLineReportsOnlyItself) {
  vs::Result r = vs::Read("part P\nbody P/B\nfeature P/B/F x 1\nagent a feature\npick a P/B/F\n");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].line, 3);
}

TEST(ScenarioReader, NamesAreCheckedInOrderOfTheLines) {
  // A part used before it is made, an agent after it is dropped, and a name
  // made again after the drop.
  vs::Result r = vs::Read("edit P\npart P\nagent a import\ndrop a\ncreated a P\nagent a feature\nselect a P\n");
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].line, 1);
  EXPECT_EQ(r.errors[1].line, 5);
}

TEST(ScenarioReader, IdentifierInRegistryForm) {
  vs::Identifier id;
  ASSERT_TRUE(vs::ParseIdentifier("{6b1d2a7e-3C4F-4E59-8A10-2F3B4C5D6E7F}", id));
  EXPECT_EQ(id.data1, 0x6B1D2A7Eu);
  EXPECT_EQ(id.data2, 0x3C4Fu);
  EXPECT_EQ(id.data3, 0x4E59u);
  const std::uint8_t tail[8] = {0x8A, 0x10, 0x2F, 0x3B, 0x4C, 0x5D, 0x6E, 0x7F};
  EXPECT_EQ(std::memcmp(id.data4, tail, 8), 0);
  for (const char* bad : {"6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7F", "{6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7G}",
                          "{6B1D2A7E3-C4F-4E59-8A10-2F3B4C5D6E7F}", "{6B1D2A7E-3C4F-4E59-8A10-2F3B4C5D6E7F}x"})
    EXPECT_FALSE(vs::ParseIdentifier(bad, id)) << bad;
}

TEST(ScenarioReader, IntegersWithinBounds) {
  long v = 99;
  EXPECT_TRUE(vs::ParseInteger("-2147483648", -2147483647L - 1, 2147483647L, v));
  EXPECT_EQ(v, -2147483647L - 1);
  for (const char* bad : {"", "-", "2147483648", "1e3", "+1", "0x10", "99999999999999"})
    EXPECT_FALSE(vs::ParseInteger(bad, -2147483647L - 1, 2147483647L, v)) << bad;
  EXPECT_FALSE(vs::ParseInteger("1001", 0, 1000, v));
}

}  // namespace
