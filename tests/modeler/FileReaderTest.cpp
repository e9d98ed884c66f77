// Files read through the reader program: damaged files made here from
// Debian's occt-misc samples (truncated, self-referencing, endless) fail the
// load with a worded reason and leave nothing, never a crash of this
// process; the good samples load with the faces and edges Open CASCADE
// reads from them in this process; the file's bytes are counted as read.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

namespace {

namespace fs = std::filesystem;
using vok::modeler::ReaderLimits;

const std::string kData = "/usr/share/opencascade/data/";

fs::path Scratch() {
  fs::path dir = fs::temp_directory_path() / ("vok-reader-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Write(const std::string& name, const std::string& bytes) {
  const std::string path = (Scratch() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The first num/den of a sample's bytes, as a file of the same extension.
std::string Cut(const std::string& sample, int num, int den) {
  const std::string bytes = ReadAll(kData + sample);
  const std::string name = fs::path(sample).stem().string() + "-" + std::to_string(num) + "-" + std::to_string(den) +
                           fs::path(sample).extension().string();
  return Write(name, bytes.substr(0, bytes.size() * static_cast<std::size_t>(num) / static_cast<std::size_t>(den)));
}

// LoadPart that must fail: the reason, and no part left behind.
std::string Refusal(const std::string& file, const ReaderLimits& limits = {},
                    std::uint64_t maxBytes = vok::modeler::kDefaultMaxLoadBytes) {
  std::string reason;
  VOKPrtPart* part = vok::modeler::LoadPart("Damaged", file, maxBytes, limits, reason);
  EXPECT_EQ(part, nullptr) << file << " loaded";
  if (part) part->Release();
  EXPECT_EQ(VOKPrtPart::Find("Damaged"), nullptr);
  return reason;
}

bool SamplesInstalled() { return fs::exists(kData + "occ/Motor-c.brep") && fs::exists(kData + "iges/bearing.iges"); }

// --- Truncated samples: refused before any reader sees them ---------------------

struct Truncation {
  const char* sample;
  int num, den;
  const char* reason;
  friend void PrintTo(const Truncation& t, std::ostream* os) { *os << t.sample << " at " << t.num << "/" << t.den; }
};

class TruncatedSamples : public testing::TestWithParam<Truncation> {};

// Each of these crashed Open CASCADE's reader (a third of the cooker, of
// hammer.iges, Motor-c at 8/21 and 9/21, bearing at 8/21 and 17/21), looped
// in it (a third of asahi, Motor-c at 20/21), or gave a part of the faces
// (bearing at 15/21).
TEST_P(TruncatedSamples, AreRefusedWithTheirReason) {
  if (!SamplesInstalled()) GTEST_SKIP() << "Debian's occt-misc samples are not installed";
  const Truncation& t = GetParam();
  EXPECT_EQ(Refusal(Cut(t.sample, t.num, t.den)), t.reason);
}

constexpr char kIgesCut[] = "not an IGES file, or truncated (no terminate section at its end)";

INSTANTIATE_TEST_SUITE_P(
    OcctMisc, TruncatedSamples,
    testing::Values(Truncation{"occ/MODERN_MVCooker_1_opened.brep", 1, 3, "not a BREP file, or truncated"},
                    Truncation{"occ/Motor-c.brep", 8, 21, "not a BREP file, or truncated"},
                    Truncation{"occ/Motor-c.brep", 9, 21, "not a BREP file, or truncated"},
                    Truncation{"occ/Motor-c.brep", 20, 21, "not a BREP file, or truncated (225 of its 1373 shapes)"},
                    Truncation{"occ/asahi.brep", 1, 3, "not a BREP file, or truncated (2816 of its 12318 shapes)"},
                    Truncation{"iges/hammer.iges", 1, 3, kIgesCut}, Truncation{"iges/bearing.iges", 8, 21, kIgesCut},
                    Truncation{"iges/bearing.iges", 15, 21, kIgesCut}, Truncation{"iges/bearing.iges", 17, 21, kIgesCut},
                    Truncation{"step/screw.step", 20, 21,
                               "not a STEP file, or truncated (it does not end with END-ISO-10303-21;)"}),
    [](const testing::TestParamInfo<Truncation>& i) {
      std::string n = fs::path(i.param.sample).stem().string() + "_" + std::to_string(i.param.num) + "_of_" +
                      std::to_string(i.param.den);
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// An IGES file that keeps its terminate section but lost a line in the
// middle: the section's counts give it away.
TEST(DamagedFiles, AnIgesFileMissingALineIsRefusedByItsCounts) {
  if (!SamplesInstalled()) GTEST_SKIP() << "Debian's occt-misc samples are not installed";
  std::string bytes = ReadAll(kData + "iges/bearing.iges");
  const std::size_t line = bytes.size() / 2 / 81 * 81;  // 80 columns and a line end
  ASSERT_EQ(bytes[line + 80], '\n');
  const char section = bytes[line + 72];
  bytes.erase(line, 81);
  const std::string reason = Refusal(Write("bearing-short.iges", bytes));
  EXPECT_EQ(reason.rfind(std::string("not an IGES file, or truncated (") + section + " section of ", 0), 0u)
      << reason;
}

// --- Files that reach the reader and end it ------------------------------------

// A STEP file whose oriented edge names itself: Open CASCADE recurses until
// its stack is gone.
const char kSelfReferencingStep[] =
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('self-referencing edge'),'2;1');\n"
    "FILE_NAME('selfref.step','2027-01-04T00:00:00',(''),(''),'','','');\n"
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
    "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n#3=DIRECTION('',(1.,0.,0.));\n"
    "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n#5=PLANE('',#4);\n#10=ORIENTED_EDGE('',*,*,#10,.T.);\n"
    "#11=EDGE_LOOP('',(#10));\n#12=FACE_OUTER_BOUND('',#11,.T.);\n#13=ADVANCED_FACE('',(#12),#5,.T.);\n"
    "#14=CLOSED_SHELL('',(#13));\n#15=MANIFOLD_SOLID_BREP('',#14);\nENDSEC;\nEND-ISO-10303-21;\n";

TEST(DamagedFiles, ACrashOfTheReaderIsNamedBySignal) {
  EXPECT_EQ(Refusal(Write("selfref.step", kSelfReferencingStep)),
            "the reader was killed by signal 11 (Segmentation fault)");
}

// A BREP file announcing two thousand million curves: the reader goes round
// without end on what follows. Each limit ends it and is named.
std::string EndlessBrep() {
  std::string bytes = ReadAll(kData + "occ/wedge_ok.brep");
  const std::size_t at = bytes.find("\nCurves ");
  if (at == std::string::npos) return {};
  const std::size_t end = bytes.find('\n', at + 1);
  bytes.replace(at, end - at, "\nCurves 2000000000");
  return Write("endless.brep", bytes);
}

TEST(DamagedFiles, AnEndlessReadEndsAtTheCpuTimeOrTheWallClockLimit) {
  if (!fs::exists(kData + "occ/wedge_ok.brep")) GTEST_SKIP() << "Debian's occt-misc samples are not installed";
  const std::string file = EndlessBrep();
  ASSERT_FALSE(file.empty());
  ReaderLimits cpu;
  cpu.cpuSeconds = 1;
  cpu.wallSeconds = 120;
  EXPECT_EQ(Refusal(file, cpu), "the reader ran past its CPU-time limit of 1 s");
  ReaderLimits wall;
  wall.cpuSeconds = 120;
  wall.wallSeconds = 1;
  EXPECT_EQ(Refusal(file, wall), "the reader ran past its time limit of 1 s");
}

TEST(DamagedFiles, AReadPastTheMemoryLimitIsNamed) {
  if (!SamplesInstalled()) GTEST_SKIP() << "Debian's occt-misc samples are not installed";
  ReaderLimits small;
  small.memoryBytes = std::uint64_t{1} << 20;  // beyond what the reader maps at its start
  EXPECT_EQ(Refusal(kData + "occ/Motor-c.brep", small), "the reader ran out of its memory limit of 1 MiB");
}

// --- The bytes counted are the bytes read -------------------------------------

// A file whose size says 0 while it holds more (any file of /proc): the
// load limit applies to what is read, not to what the size said before.
TEST(DamagedFiles, TheLoadLimitCountsTheBytesRead) {
  const fs::path link = Scratch() / "sizeless.step";
  fs::remove(link);
  fs::create_symlink("/proc/self/maps", link);
  EXPECT_EQ(Refusal(link.string(), {}, 1000), "larger than the load limit of 1000 bytes (--max-load-bytes)");
}

// --- The good samples, and a reader that is gone --------------------------------

struct Sample {
  const char* file;
  friend void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }
};

class ReadSamples : public testing::TestWithParam<Sample> {};

// Faces and edges as Open CASCADE reads the file in this process.
std::pair<int, int> CountsInProcess(const std::string& file) {
  Message::DefaultMessenger()->ChangePrinters().Clear();
  TopoDS_Shape shape;
  const std::string ext = fs::path(file).extension().string();
  if (ext == ".brep") {
    BRep_Builder b;
    BRepTools::Read(shape, file.c_str(), b);
  } else if (ext == ".step") {
    STEPControl_Reader r;
    r.ReadFile(file.c_str());
    r.TransferRoots();
    shape = r.OneShape();
  } else {
    IGESControl_Reader r;
    r.ReadFile(file.c_str());
    r.TransferRoots();
    shape = r.OneShape();
  }
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  return {faces.Extent(), edges.Extent()};
}

TEST_P(ReadSamples, LoadWithTheFacesAndEdgesReadInProcess) {
  const std::string file = kData + GetParam().file;
  if (!fs::exists(file)) GTEST_SKIP() << file << " is not installed (Debian package occt-misc)";
  const auto [faces, edges] = CountsInProcess(file);
  ASSERT_GT(faces, 0);
  std::string reason;
  VOKPrtPart* part = vok::modeler::LoadPart("Sample", file, vok::modeler::kDefaultMaxLoadBytes, reason);
  ASSERT_NE(part, nullptr) << reason;
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(vok::modeler::Describe(*part, "Sample", lines, error)) << error;
  part->Release();
  EXPECT_EQ(lines.at(0).rfind("Sample: " + std::to_string(faces) + " faces, " + std::to_string(edges) + " edges,", 0),
            0u)
      << lines.at(0);
}

INSTANTIATE_TEST_SUITE_P(OcctMisc, ReadSamples,
                         testing::Values(Sample{"step/screw.step"}, Sample{"step/linkrods.step"},
                                         Sample{"iges/bearing.iges"}, Sample{"iges/hammer.iges"},
                                         Sample{"occ/Motor-c.brep"}, Sample{"occ/Pump_Nut.brep"},
                                         Sample{"occ/MODERN_MVCooker_1_opened.brep"}),
                         [](const testing::TestParamInfo<Sample>& i) {
                           std::string n = fs::path(i.param.file).stem().string();
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The reader programs this process started (their parent is this process).
std::vector<pid_t> Readers() {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll(e.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(vokpartreader)") == std::string::npos) continue;
    const int ppid = std::atoi(stat.c_str() + close + 4);  // ") S <ppid>"
    if (ppid == ::getpid()) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

TEST(DamagedFiles, AReaderProgramThatIsGoneIsStartedAgain) {
  const std::string box = Write("wedge.brep", ReadAll(kData + "occ/wedge_ok.brep"));
  if (!fs::exists(kData + "occ/wedge_ok.brep")) GTEST_SKIP() << "Debian's occt-misc samples are not installed";
  std::string reason;
  VOKPrtPart* first = vok::modeler::LoadPart("First", box, vok::modeler::kDefaultMaxLoadBytes, reason);
  ASSERT_NE(first, nullptr) << reason;
  first->Release();
  const std::vector<pid_t> readers = Readers();
  ASSERT_EQ(readers.size(), 1u);
  ASSERT_EQ(::kill(readers[0], SIGKILL), 0);
  VOKPrtPart* second = vok::modeler::LoadPart("Second", box, vok::modeler::kDefaultMaxLoadBytes, reason);
  ASSERT_NE(second, nullptr) << "reason: " << reason;
  second->Release();
  const std::vector<pid_t> now = Readers();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], readers[0]);
}

}  // namespace
