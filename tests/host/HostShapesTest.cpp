// The host on real shapes: the geometric scenario's whole output, and each
// bad file, bad line and missing element with its exact message and status.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HostRun.h"

namespace fs = std::filesystem;

namespace vok::test {
namespace {

const std::string kHost = VOK_HOST;
const std::string kScenarios = std::string(VOK_HOST_TESTS_DIR) + "/scenarios";
const std::string kExpected = std::string(VOK_HOST_TESTS_DIR) + "/expected";

// The runs read and write STEP files: OCCT's once-per-process allocations
// are named to LeakSanitizer (nothing changes without it).
class ShapesEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ::setenv("LSAN_OPTIONS", "suppressions=" VOK_OCCT_LSAN_SUPPRESSIONS ":fast_unwind_on_malloc=0", 1);
  }
};
[[maybe_unused]] const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ShapesEnvironment);

TEST(HostShapes, TheGeometricScenarioMatchesTheExpectedFile) {
  // Run in a scratch folder: the scenario writes and reads its own STEP file.
  TempFolder folder;
  fs::copy_file(kScenarios + "/shapes.vok", folder.path() + "/shapes.vok");
  ProgramRun run = RunProgram(kHost, {"shapes.vok"}, folder.path());
  const std::string expected = kExpected + "/shapes.out";
  if (::getenv("VOK_REFRESH_EXPECTED")) WriteText(expected, run.out);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, ReadText(expected)) << "refresh with scripts/refresh-expected.sh if the change is intended";
  EXPECT_TRUE(fs::exists(folder.path() + "/bracket.step"));
}

struct Failure {
  const char* name;
  std::string text;  // written to bad.vok
  std::string err;   // the whole standard error
  int exit;
  std::vector<std::string> options = {};
  friend void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }
};

const std::string kBlock = "part P\nbody P/B\npad P/B/Pad.1 sketch=rect:40,20 on=XY length=10\nedit P\nupdate\n";  // 5 lines
const std::string kNoData =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('a','',(''),(''),'','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n";

// An oriented edge that names itself: Open CASCADE's STEP reader recurses
// until the stack is gone.
const std::string kSelfReferencingStep =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('s','',(''),(''),'','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n#3=DIRECTION('',(1.,0.,0.));\n"
    "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n#5=PLANE('',#4);\n#10=ORIENTED_EDGE('',*,*,#10,.T.);\n"
    "#11=EDGE_LOOP('',(#10));\n#12=FACE_OUTER_BOUND('',#11,.T.);\n#13=ADVANCED_FACE('',(#12),#5,.T.);\n"
    "#14=CLOSED_SHELL('',(#13));\n#15=MANIFOLD_SOLID_BREP('',#14);\nENDSEC;\nEND-ISO-10303-21;\n";

const Failure kFailures[] = {
    // Bad files: the run stops at the line, nothing is left of the part.
    {"Missing", "load P missing.step\n", "bad.vok:1: cannot load missing.step: no such file\n", 1},
    {"Empty", "load P empty.stp\n", "bad.vok:1: cannot load empty.stp: empty file\n", 1},
    {"Folder", "load P folder.step\n", "bad.vok:1: cannot load folder.step: a folder, not a file\n", 1},
    {"NotStep", "load P text.step\n", "bad.vok:1: cannot load text.step: not a STEP file, or truncated (it does not end with END-ISO-10303-21;)\n", 1},
    {"Truncated", "load P cut.step\n", "bad.vok:1: cannot load cut.step: not a STEP file, or truncated (it does not end with END-ISO-10303-21;)\n", 1},
    {"NoShape", "load P nodata.step\n", "bad.vok:1: cannot load nodata.step: no shape in it\n", 1},
    {"NotBrep", "load P text.brep\n", "bad.vok:1: cannot load text.brep: not a BREP file, or truncated\n", 1},
    // A file that crashes Open CASCADE's reader ends the reader program's
    // worker, not the host; one without its terminate section never reaches it.
    {"CrashingReader", "load P selfref.step\ndescribe P\n",
     "bad.vok:1: cannot load selfref.step: the reader was killed by signal 11 (Segmentation fault)\n", 1},
    {"TruncatedIges", "load P cut.igs\n",
     "bad.vok:1: cannot load cut.igs: not an IGES file, or truncated (no terminate section at its end)\n", 1},
    {"UnknownType", "load P shape.obj\n",
     "bad.vok:1: cannot load shape.obj: not a .step, .stp, .iges, .igs or .brep file\n", 1},
    {"OverTheLimit", kBlock + "export P p.step\nload Q p.step\n",
     "bad.vok:7: cannot load p.step: larger than the load limit of 1000 bytes (--max-load-bytes)\n", 1,
     {"--max-load-bytes", "1000"}},
    // Elements that are not there are found when the step runs.
    {"BeyondTheNumbers", kBlock + "agent a feature\npick a P/B/Pad.1/Face.7\n",
     "bad.vok:7: nothing at P/B/Pad.1/Face.7: Pad.1 has Face.1 to Face.6\n", 1},
    {"Gone", kBlock + "pocket P/B/Pocket.1 sketch=rect:4,4 on=Pad.1/Face.2 depth=2\nupdate\nagent a feature\n"
                      "pick a P/B/Pocket.1/Face.1\n",
     "bad.vok:9: nothing at P/B/Pocket.1/Face.1: Face.1 of Pocket.1 is gone\n", 1},
    {"DescribeGone", kBlock + "describe P/B/Pad.1/Edge.99\n",
     "bad.vok:6: nothing at P/B/Pad.1/Edge.99: Pad.1 has Edge.1 to Edge.12\n", 1},
    // Reading errors: nothing runs.
    {"UnknownParameter", "part P\nbody P/B\npad P/B/Pad.1 sketch=rect:1,1 on=XY length=1 colour=red\n",
     "bad.vok:3: unknown parameter 'colour' of a pad\nvokhost: 1 error(s) in bad.vok; nothing was run\n", 2},
    {"MalformedValue", "part P\nbody P/B\npad P/B/Pad.1 sketch=rect:1,1 on=XY length=1,5\n",
     "bad.vok:3: bad value '1,5' for length (a decimal > 0)\nvokhost: 1 error(s) in bad.vok; nothing was run\n", 2},
    {"MissingParameter", kBlock + "hole P/B/H on=Pad.1/Face.2 diameter=1 depth=1\n",
     "bad.vok:6: a hole needs at=; usage: hole <part>/<body>/<feature> on=<face> at=<x>,<y>,<z> diameter=<mm> "
     "depth=<mm>|through\nvokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"UnknownFeatureInOn", "part P\nbody P/B\nhole P/B/H on=F/Face.1 diameter=1 depth=1\n",
     "bad.vok:3: unknown feature 'F' in on=: not an earlier feature of part 'P'\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    // A value as written may hold any byte: the message shows it escaped.
    {"UnprintableValue", "part P\nbody P/B\npad P/B/Pad.1 sketch=re\xa7t:1,1 on=XY length=1\n",
     "bad.vok:3: bad value 're\\xa7t:1,1' for sketch (rect:<w>,<h>[,<cx>,<cy>], circle:<r>[,<cx>,<cy>] or "
     "polygon:<x>,<y>,...)\nvokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"SetUnknownKey", kBlock + "set P/B/Pad.1 radius 2\n",
     "bad.vok:6: unknown parameter 'radius' of a pad\nvokhost: 1 error(s) in bad.vok; nothing was run\n", 2},
    {"SetMalformed", kBlock + "set P/B/Pad.1 length -1\n",
     "bad.vok:6: bad value '-1' for length (a decimal > 0)\nvokhost: 1 error(s) in bad.vok; nothing was run\n", 2},
    // Values outside the modeling range are reading errors; the circle
    // crashed the host inside Open CASCADE at the update.
    {"SetACircleOfRadius1e200", kBlock + "set P/B/Pad.1 sketch circle:1e200\nupdate\n",
     "bad.vok:6: sketch=circle: radius 1e200 is outside the modeling range (a size, 1e-6 to 1e6 mm)\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"HoleDeeperThanTheRange", kBlock + "hole P/B/H on=Pad.1/Face.2 at=0,0,10 diameter=2 depth=1e300\nupdate\n",
     "bad.vok:6: depth=1e300 is outside the modeling range (a size, 1e-6 to 1e6 mm)\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"SetOnACountedFeature", "part P\nbody P/B\nfeature P/B/F 1 1\nset P/B/F length 2\n",
     "bad.vok:4: 'set' needs a pad, pocket, hole, fillet or chamfer; 'F' has no parameters\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"ElementByForm", kBlock + "describe P/B/Pad.1/Face.x\n",
     "bad.vok:6: malformed face or edge 'Face.x' in path 'P/B/Pad.1/Face.x': Face.<n> or Edge.<n> is expected\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"RayNotDecimal", kBlock + "agent a feature\npick a ray 0 0 1e 0 0 -1\n",
     "bad.vok:7: malformed ray coordinate '1e': a decimal is expected\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"RayCommaDecimal", kBlock + "agent a feature\npick a ray 0 0 1,5 0 0 -1\n",
     "bad.vok:7: malformed ray coordinate '1,5': a decimal is expected\n"
     "vokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
    {"TransformShort", kBlock + "agent a import\ntransform a 1 0 0\n",
     "bad.vok:7: wrong number of arguments for 'transform': got 4, usage: transform <agent> <m00> <m01> <m02> <t0> "
     "<m10> <m11> <m12> <t1> <m20> <m21> <m22> <t2>\nvokhost: 1 error(s) in bad.vok; nothing was run\n",
     2},
};

class HostShapeFailure : public testing::TestWithParam<Failure> {};

TEST_P(HostShapeFailure, IsReportedWithItsLineAndStatus) {
  const Failure& c = GetParam();
  TempFolder folder;
  const std::string& f = folder.path();
  WriteText(f + "/bad.vok", c.text);
  WriteText(f + "/empty.stp", "");
  fs::create_directory(f + "/folder.step");
  WriteText(f + "/text.step", "hello, this is not a part\n");
  WriteText(f + "/cut.step", "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),");
  WriteText(f + "/nodata.step", kNoData);
  WriteText(f + "/text.brep", "hello\n");
  WriteText(f + "/selfref.step", kSelfReferencingStep);
  WriteText(f + "/cut.igs", std::string(72, ' ') + "S      1\n" + std::string(72, ' ') + "G      1\n");
  WriteText(f + "/shape.obj", "v 0 0 0\n");
  std::vector<std::string> args = c.options;
  args.push_back("bad.vok");
  ProgramRun run = RunProgram(kHost, args, f);
  EXPECT_EQ(run.exit, c.exit) << run.err;
  EXPECT_EQ(run.err, c.err);
  if (c.exit == 1) {
    EXPECT_NE(run.out.find("\nobjects alive: 0\n"), std::string::npos) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostShapeFailure, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// What a ray meets is known only when the line runs: the copy an import
// agent's ray pick makes may be named by later lines, and is checked then.
TEST(HostShapes, ACopyMadeByARayPickIsNamedByLaterLines) {
  TempFolder folder;
  const std::string parts = kBlock +
                            "part Q\nbody Q/PartBody\npad Q/PartBody/Base sketch=rect:10,10,200,0 on=XY length=1\n"
                            "edit Q\nupdate\nagent imp import\n";
  WriteText(folder.path() + "/made.vok", parts + "pick imp ray 0 0 50 0 0 -1\nupdate\ndescribe Q/PartBody/Pad.1@P/Face.2\n");
  ProgramRun run = RunProgram(kHost, {"made.vok"}, folder.path());
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("   picked P/B/Pad.1/Face.2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("   Q/PartBody/Pad.1@P/Face.2: plane, normal (0, 0, 1), area 800, owner Pad.1@P\n"),
            std::string::npos)
      << run.out;
  // A ray that meets nothing makes no copy: the later line fails when it runs.
  WriteText(folder.path() + "/missed.vok", parts + "pick imp ray 500 500 50 0 0 -1\ndescribe Q/PartBody/Pad.1@P/Face.2\n");
  run = RunProgram(kHost, {"missed.vok"}, folder.path());
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.err, "missed.vok:13: nothing at Q/PartBody/Pad.1@P/Face.2\n");
}

// The load limit is on the size: a file of exactly --max-load-bytes loads,
// one byte less refuses it.
TEST(HostShapes, AFileOfExactlyTheLoadLimitLoads) {
  TempFolder folder;
  WriteText(folder.path() + "/make.vok", kBlock + "export P p.step\n");
  ProgramRun made = RunProgram(kHost, {"make.vok"}, folder.path());
  ASSERT_EQ(made.exit, 0) << made.err;
  const std::uintmax_t size = fs::file_size(folder.path() + "/p.step");
  WriteText(folder.path() + "/load.vok", "load Q p.step\ndescribe Q\n");
  for (std::uintmax_t limit : {size + 1, size, size - 1}) {
    ProgramRun run = RunProgram(kHost, {"--max-load-bytes", std::to_string(limit), "load.vok"}, folder.path());
    if (limit >= size) {
      EXPECT_EQ(run.exit, 0) << limit << ": " << run.err;
      EXPECT_NE(run.out.find("   Q: 6 faces, 12 edges, volume 8000\n"), std::string::npos) << limit << ": " << run.out;
    } else {
      EXPECT_EQ(run.exit, 1) << limit;
      EXPECT_EQ(run.err, "load.vok:1: cannot load p.step: larger than the load limit of " + std::to_string(limit) +
                             " bytes (--max-load-bytes)\n");
    }
  }
}

// A ray at the middle of a 1.5 mm fillet, along the corner's diagonal, runs
// on the diagonal of one of the fillet's quads: it must meet the fillet, not
// pass between the quad's two triangles to the far side of the block. The
// block stands off the origin so that its coordinates round as a user's do.
TEST(HostShapes, ARayOnTheDiagonalOfAFilletMeetsTheFillet) {
  TempFolder folder;
  WriteText(folder.path() + "/fillet.vok",
            "part P\nbody P/B\npad P/B/Pad.1 sketch=rect:40,20,-48.683,33.747 on=XY offset=300 length=10\n"
            "edit P\nupdate\nfillet P/B/Fillet.1 edges=Pad.1/Edge.2 radius=1.5\nupdate\n"
            "describe P/B/Fillet.1/Face.1\nagent a feature\n"
            // From 3, 7, 10 and 25 mm out along (1, -1, 0) from the fillet's middle at z = 305.
            "pick a ray -27.001019484660535 22.065019484660535 305 -1 1 0\n"
            "pick a ray -24.172592359914344 19.236592359914344 305 -1 1 0\n"
            "pick a ray -22.051272016354702 17.115272016354702 305 -1 1 0\n"
            "pick a ray -11.444670298556492 6.5086702985564919 305 -1 1 0\n");
  ProgramRun run = RunProgram(kHost, {"fillet.vok"}, folder.path());
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("P/B/Fillet.1/Face.1: cylinder, axis (0, 0, 1) through (-30.183, 25.247, 300), radius 1.5"),
            std::string::npos)
      << run.out;
  const std::string fillet = "   picked P/B/Fillet.1/Face.1\n";
  std::size_t picks = 0, onTheFillet = 0;
  for (std::size_t at = run.out.find("   picked "); at != std::string::npos; at = run.out.find("   picked ", at + 1)) {
    ++picks;
    if (run.out.compare(at, fillet.size(), fillet) == 0) ++onTheFillet;
  }
  EXPECT_EQ(picks, 4u) << run.out;
  EXPECT_EQ(onTheFillet, 4u) << run.out;
}

TEST(HostShapes, ABadLoadLimitIsAUsageError) {
  ProgramRun run = RunProgram(kHost, {"--max-load-bytes", "0"});
  EXPECT_EQ(run.exit, 2);
  EXPECT_EQ(run.err.rfind("vokhost: --max-load-bytes needs a whole number of bytes from 1 to 999999999999, got '0'\n", 0),
            0u)
      << run.err;
}

}  // namespace
}  // namespace vok::test
