// Names that survive a recompute: what each name of a feature designates in
// its body's final shape after later operations, and after a change and an
// update. One table: (operation, change, expected designation).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"

namespace {

using vok::modeler::Parameters;

struct Doc {
  VOKPrtPart* part = VOKPrtPart::Create("P");
  VOKPrtBody* body = part->AddBody("PartBody");
  ~Doc() { part->Release(); }

  VOKPrtFeature* Add(const std::string& name, const std::string& kind, Parameters p) {
    std::string error;
    VOKPrtFeature* f = vok::modeler::AddShapeFeature(*body, name, kind, p, error);
    EXPECT_TRUE(f) << error;
    return f;
  }
  VOKPrtUpdateReport Update() { return part->Update(false, false); }
  void Set(const std::string& feature, const std::string& key, const std::string& value) {
    std::string error;
    EXPECT_TRUE(vok::modeler::SetParameter(*part->FindFeature(feature), key, value, error)) << error;
  }
  // "plane (2 pieces)", "gone", ... from describe of the element.
  std::string Of(const std::string& path) {
    std::vector<std::string> lines;
    std::string error;
    if (!vok::modeler::Describe(*part, "P/PartBody/" + path, lines, error)) return "error: " + error;
    std::string line = lines.at(0);
    return line.substr(line.find(": ") + 2);
  }
  std::string Head() {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(vok::modeler::Describe(*part, "P", lines, error)) << error;
    return lines.at(0);
  }
};

// A 40 x 20 x 10 block centred on the origin: Face.1 its bottom (z = 0),
// Face.2 its top, Face.3 to Face.6 its sides from the edge at y = -10 on.
VOKPrtFeature* Block(Doc& d) {
  return d.Add("Pad.1", "pad", {{"sketch", "rect:40,20"}, {"on", "XY"}, {"length", "10"}});
}

TEST(Naming, APadNumbersItsStartEndAndSideFaces) {
  Doc d;
  Block(d);
  auto r = d.Update();
  EXPECT_TRUE(r.failed.empty());
  EXPECT_EQ(d.Head(), "P: 6 faces, 12 edges, volume 8000");
  EXPECT_EQ(d.Of("Pad.1/Face.1"), "plane, normal (0, 0, -1), area 800, owner Pad.1");
  EXPECT_EQ(d.Of("Pad.1/Face.2"), "plane, normal (0, 0, 1), area 800, owner Pad.1");
  EXPECT_EQ(d.Of("Pad.1/Face.3"), "plane, normal (0, -1, 0), area 400, owner Pad.1");
  EXPECT_EQ(d.Of("Pad.1/Face.4"), "plane, normal (1, 0, 0), area 200, owner Pad.1");
  EXPECT_EQ(d.Of("Pad.1/Face.7").rfind("error: nothing at P/PartBody/Pad.1/Face.7: Pad.1 has Face.1 to Face.6", 0), 0u);
}

struct Case {
  const char* name;
  // Builds on the block, then changes; the designation of `path` is checked.
  void (*build)(Doc&);
  const char* path;
  const char* expected;
};

void PocketInTheTop(Doc& d) {
  d.Add("Pocket.1", "pocket", {{"sketch", "rect:10,4"}, {"on", "Pad.1/Face.2"}, {"depth", "3"}});
}

const Case kCases[] = {
    // kept: a pocket in the top leaves the sides as they were
    {"kept", PocketInTheTop, "Pad.1/Face.3", "plane, normal (0, -1, 0), area 400, owner Pad.1"},
    // modified: the top loses the pocket's opening
    {"modified", PocketInTheTop, "Pad.1/Face.2", "plane, normal (0, 0, 1), area 760, owner Pad.1"},
    // new: the pocket's own faces, its start face gone with the opening
    {"new", PocketInTheTop, "Pocket.1/Face.2", "plane, normal (0, 0, 1), area 40, owner Pocket.1"},
    {"new start gone", PocketInTheTop, "Pocket.1/Face.1", "gone, owner Pocket.1"},
    // split: a slot across the whole width and height cuts the bottom in two
    {"split",
     [](Doc& d) {
       d.Add("Pocket.1", "pocket", {{"sketch", "rect:4,30"}, {"on", "XY"}, {"offset", "10"}, {"depth", "10"}});
     },
     "Pad.1/Face.1", "plane, normal (0, 0, -1), area 720 (2 pieces), owner Pad.1"},
    // gone: a pocket taking the whole end x > 10 takes the end face
    {"gone",
     [](Doc& d) {
       d.Add("Pocket.1", "pocket",
             {{"sketch", "rect:20,30,20,0"}, {"on", "XY"}, {"offset", "10"}, {"depth", "10"}});
     },
     "Pad.1/Face.4", "gone, owner Pad.1"},
    // merged: a second pad on the same footprint: one face for both names
    {"merged",
     [](Doc& d) { d.Add("Pad.2", "pad", {{"sketch", "rect:40,20"}, {"on", "XY"}, {"length", "10"}}); },
     "Pad.2/Face.3", "plane, normal (0, -1, 0), area 400, owner Pad.2"},
    // a change and an update: a longer pad keeps its names
    {"recomputed",
     [](Doc& d) {
       PocketInTheTop(d);
       d.Update();
       d.Set("Pad.1", "length", "12");
     },
     "Pocket.1/Face.2", "plane, normal (0, 0, 1), area 40, owner Pocket.1"},
    // a new key after a change takes the next number: a roof in place of the
    // top, whose first slope (20,10)-(0,15) continues no side, is Face.7
    {"new after a change",
     [](Doc& d) {
       d.Update();
       d.Set("Pad.1", "sketch", "polygon:-20,-10,20,-10,20,10,0,15,-20,10");
     },
     "Pad.1/Face.7", "plane, normal (0.242535625, 0.9701425, 0), area 206.155281, owner Pad.1"},
    // a vertex in line on a side: the side in two pieces of its name
    {"side in pieces",
     [](Doc& d) {
       d.Update();
       d.Set("Pad.1", "sketch", "polygon:-20,-10,20,-10,20,3,20,10,-20,10");
     },
     "Pad.1/Face.4", "plane, normal (1, 0, 0), area 200 (2 pieces), owner Pad.1"},
    // the in-line vertex removed again: one side continues both pieces, one name
    {"pieces joined",
     [](Doc& d) {
       d.Update();
       d.Set("Pad.1", "sketch", "polygon:-20,-10,20,-10,20,3,20,10,-20,10");
       d.Update();
       d.Set("Pad.1", "sketch", "rect:40,20");
     },
     "Pad.1/Face.4", "plane, normal (1, 0, 0), area 200, owner Pad.1"},
    // two sides of their own made one: neither name moves to it
    {"sides merged",
     [](Doc& d) {
       d.Set("Pad.1", "sketch", "polygon:-20,-10,20,-10,20,3,20,10,-20,10");
       d.Update();
       d.Set("Pad.1", "sketch", "rect:40,20");
     },
     "Pad.1/Face.5", "ambiguous (one side of the profile continues Face.4 and Face.5), owner Pad.1"},
    // and numbers are never reused: back to four sides, Face.7 is gone
    {"number kept when gone",
     [](Doc& d) {
       d.Update();
       d.Set("Pad.1", "sketch", "polygon:-20,-10,20,-10,20,10,0,15,-20,10");
       d.Update();
       d.Set("Pad.1", "sketch", "rect:40,20");
     },
     "Pad.1/Face.7", "gone, owner Pad.1"},
};

class NamingTable : public testing::TestWithParam<Case> {};

TEST_P(NamingTable, DesignatesWhatDescendsFromTheKey) {
  Doc d;
  Block(d);
  GetParam().build(d);
  auto r = d.Update();
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  EXPECT_EQ(d.Of(GetParam().path), GetParam().expected);
}

// The part's listing says which numbers are gone and which ambiguous.
TEST(Naming, ThePartsListingTellsAmbiguousFromGone) {
  Doc d;
  d.Add("Pad.1", "pad", {{"sketch", "polygon:-20,-10,20,-10,20,3,20,10,-20,10"}, {"on", "XY"}, {"length", "10"}});
  ASSERT_TRUE(d.Update().failed.empty());
  // One right side for the two pieces (Face.4, Face.5: ambiguous), a slanted
  // top (Face.6 gone), the left side shortened (Face.7 continues).
  d.Set("Pad.1", "sketch", "polygon:-20,-10,20,-10,20,10,-20,-5");
  ASSERT_TRUE(d.Update().failed.empty());
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(vok::modeler::Describe(*d.part, "P", lines, error)) << error;
  std::vector<std::string> faces;
  for (const std::string& l : lines)
    if (l.rfind("    Face.", 0) == 0) faces.push_back(l.substr(4));
  EXPECT_EQ(faces, (std::vector<std::string>{"Face.1 plane", "Face.2 plane", "Face.3 plane", "Face.4 ambiguous",
                                             "Face.5 ambiguous", "Face.6 gone", "Face.7 plane", "Face.8 plane",
                                             "Face.9 plane"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NamingTable, testing::ValuesIn(kCases), [](const auto& i) {
  std::string n = i.param.name;
  for (char& c : n)
    if (c == ' ') c = '_';
  return n;
});

// A slot through the whole block splits the bottom and the two long sides in
// two: each bottom piece meets the side's piece beside it, so the same two
// names join at two edges. Each edge still gets a name of its own (the second
// one indexed), never one name for two edges.
TEST(Naming, TheSecondEdgeBetweenTheSameTwoFacesGetsItsOwnName) {
  Doc d;
  Block(d);
  d.Add("Pocket.1", "pocket", {{"sketch", "rect:4,30"}, {"on", "XY"}, {"offset", "10"}, {"depth", "10"}});
  auto r = d.Update();
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  ASSERT_EQ(d.Of("Pad.1/Face.1"), "plane, normal (0, 0, -1), area 720 (2 pieces), owner Pad.1");
  const vok::modeler::PartMesh mesh = vok::modeler::MeshOf(*d.part);
  // Two blocks of 12 edges each: every one drawn, every one named apart.
  ASSERT_EQ(mesh.edges.size(), 24u);
  std::set<std::string> names;
  for (const vok::modeler::ViewEdge& e : mesh.edges) {
    EXPECT_TRUE(names.insert(e.path).second) << e.path << " names two edges";
    const std::string leaf = e.path.substr(std::string("P/PartBody/").size());
    EXPECT_EQ(d.Of(leaf).find("pieces"), std::string::npos) << leaf << ": " << d.Of(leaf);
  }
  // The bottom's long edges: four of them, two between each pair of names.
  int bottomEdges = 0;
  for (const std::string& n : names) {
    const std::string facts = d.Of(n.substr(std::string("P/PartBody/").size()));
    if (facts.rfind("line, length 18,", 0) == 0) ++bottomEdges;
  }
  EXPECT_EQ(bottomEdges, 8) << "the 18 mm edges of the two halves (bottom and top, both sides)";
}

// Two edges of different features within the tolerance of a pick on the
// top: the block's edge at y = 10 and a pocket's opening 1/32 mm inside it.
// The nearer one is picked; at the same distance from both (offsets exact
// in binary) the lower feature's, whatever the numbers.
TEST(Naming, AnEdgePickTieGoesToTheLowerFeature) {
  Doc d;
  Block(d);
  d.Add("Pocket.1", "pocket", {{"sketch", "rect:10,14.96875,0,2.484375"}, {"on", "Pad.1/Face.2"}, {"depth", "3"}});
  auto r = d.Update();
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  std::vector<VOKPrtPart*> parts{d.part};
  auto pick = [&](double y) {
    const double o[3] = {0, y, 50}, down[3] = {0, 0, -1};
    auto hit = vok::modeler::PickRay(parts, o, down);
    return hit ? hit->path : std::string("nothing");
  };
  const std::string outer = pick(9.995), opening = pick(9.97);
  EXPECT_EQ(outer.rfind("P/PartBody/Pad.1/Edge.", 0), 0u) << outer;
  EXPECT_EQ(opening.rfind("P/PartBody/Pocket.1/Edge.", 0), 0u) << opening;
  EXPECT_EQ(pick(9.98), opening);
  EXPECT_EQ(pick(9.99), outer);
  EXPECT_EQ(pick(9.984375), outer);
}

TEST(Naming, MergedFacesPickAsTheLowerFeature) {
  Doc d;
  Block(d);
  d.Add("Pad.2", "pad", {{"sketch", "rect:40,20"}, {"on", "XY"}, {"length", "10"}});
  d.Update();
  std::vector<VOKPrtPart*> parts{d.part};
  const double o[3] = {0, 0, 50}, down[3] = {0, 0, -1};
  auto hit = vok::modeler::PickRay(parts, o, down);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->path, "P/PartBody/Pad.1/Face.2");
}

}  // namespace

namespace {

TEST(Features, AHoleHasItsWallThenItsBottomAndAThroughHoleNoBottom) {
  Doc d;
  Block(d);
  d.Add("Hole.1", "hole", {{"on", "Pad.1/Face.2"}, {"at", "0,0,10"}, {"diameter", "4"}, {"depth", "5"}});
  d.Add("Hole.2", "hole", {{"on", "Pad.1/Face.2"}, {"at", "10,0,10"}, {"diameter", "2"}, {"depth", "through"}});
  auto r = d.Update();
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  EXPECT_EQ(d.Of("Hole.1/Face.1").rfind("cylinder, axis (0, 0, -1) through (0, 0, 10), radius 2, area 62.83185", 0), 0u)
      << d.Of("Hole.1/Face.1");
  EXPECT_EQ(d.Of("Hole.1/Face.2").rfind("plane, normal (0, 0, 1), area 12.566370", 0), 0u) << d.Of("Hole.1/Face.2");
  EXPECT_EQ(d.Of("Hole.2/Face.2"), "gone, owner Hole.2");
  // 8000 - pi 2^2 5 - pi 1^2 10
  EXPECT_EQ(d.Head(), "P: 9 faces, 18 edges, volume 7905.75222");
}

TEST(Features, FilletAndChamferNameTheFaceMadeFromEachListedEdge) {
  Doc d;
  Block(d);
  // Pad.1's edges are named by the faces they join, numbered in the order
  // the block's edges come: Edge.1 joins the bottom and the first side.
  EXPECT_EQ(d.Of("Pad.1/Edge.1"), "error: nothing at P/PartBody/Pad.1/Edge.1: Pad.1 has no edges");
  d.Update();
  EXPECT_EQ(d.Of("Pad.1/Edge.1").rfind("line, length ", 0), 0u) << d.Of("Pad.1/Edge.1");
  d.Add("Fillet.1", "fillet", {{"edges", "Pad.1/Edge.1,Pad.1/Edge.2"}, {"radius", "2"}});
  d.Add("Chamfer.1", "chamfer", {{"edges", "Pad.1/Edge.5"}, {"distance", "1"}});
  auto r = d.Update();
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  EXPECT_EQ(d.Of("Fillet.1/Face.1").rfind("cylinder, axis ", 0), 0u) << d.Of("Fillet.1/Face.1");
  EXPECT_NE(d.Of("Fillet.1/Face.1").find("radius 2,"), std::string::npos) << d.Of("Fillet.1/Face.1");
  EXPECT_EQ(d.Of("Fillet.1/Face.2").rfind("cylinder, ", 0), 0u) << d.Of("Fillet.1/Face.2");
  EXPECT_EQ(d.Of("Chamfer.1/Face.1").rfind("plane, ", 0), 0u) << d.Of("Chamfer.1/Face.1");
}

// A blend's faces stay on their edges when the list is reordered or an edge
// is added in front: the fillet on Edge.1 stays Face.1, wherever it is listed.
TEST(Features, ABlendsFacesFollowTheirEdgesThroughAReorderedList) {
  Doc d;
  Block(d);
  d.Update();
  d.Add("Fillet.1", "fillet", {{"edges", "Pad.1/Edge.1,Pad.1/Edge.2"}, {"radius", "2"}});
  ASSERT_TRUE(d.Update().failed.empty());
  const std::string first = d.Of("Fillet.1/Face.1"), second = d.Of("Fillet.1/Face.2"), head = d.Head();
  ASSERT_NE(first, second);
  d.Set("Fillet.1", "edges", "Pad.1/Edge.2,Pad.1/Edge.1");
  ASSERT_TRUE(d.Update().failed.empty());
  EXPECT_EQ(d.Of("Fillet.1/Face.1"), first);
  EXPECT_EQ(d.Of("Fillet.1/Face.2"), second);
  EXPECT_EQ(d.Head(), head);
  // A third edge listed first takes the next number; the first two stay.
  d.Set("Fillet.1", "edges", "Pad.1/Edge.5,Pad.1/Edge.2,Pad.1/Edge.1");
  ASSERT_TRUE(d.Update().failed.empty());
  EXPECT_EQ(d.Of("Fillet.1/Face.1"), first);
  EXPECT_EQ(d.Of("Fillet.1/Face.2"), second);
  EXPECT_EQ(d.Of("Fillet.1/Face.3").rfind("cylinder, ", 0), 0u) << d.Of("Fillet.1/Face.3");
  // One taken off the list: its face is gone, the others keep theirs.
  d.Set("Fillet.1", "edges", "Pad.1/Edge.5,Pad.1/Edge.1");
  ASSERT_TRUE(d.Update().failed.empty());
  EXPECT_EQ(d.Of("Fillet.1/Face.1"), first);
  EXPECT_EQ(d.Of("Fillet.1/Face.2"), "gone, owner Fillet.1");
}

struct Failing {
  const char* name;
  const char* kind;
  Parameters parameters;
  const char* reason;  // the start of the reason
};

class FailingOperation : public testing::TestWithParam<Failing> {};

// A failed operation marks its feature failed with a reason, keeps the
// body's shape as it was, and leaves what is built on it stale.
TEST_P(FailingOperation, KeepsTheLastGoodShapeAndLeavesItsDependantsStale) {
  const Failing& c = GetParam();
  Doc d;
  Block(d);
  ASSERT_TRUE(d.Update().failed.empty());
  VOKPrtFeature* bad = d.Add("Bad.1", c.kind, c.parameters);
  VOKPrtFeature* after = d.Add("After.1", "pocket", {{"sketch", "rect:2,2"}, {"on", "Pad.1/Face.2"}, {"depth", "1"}});
  auto r = d.Update();
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0].rfind(std::string("Bad.1: ") + c.reason, 0), 0u) << r.failed[0];
  EXPECT_TRUE(bad->IsFailed());
  EXPECT_TRUE(bad->IsStale());
  EXPECT_TRUE(after->IsStale());
  EXPECT_FALSE(after->IsFailed());
  EXPECT_EQ(d.Head(), "P: 6 faces, 12 edges, volume 8000");
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(vok::modeler::Describe(*d.part, "P", lines, error));
  bool shown = false;
  for (const std::string& l : lines)
    shown = shown || (l.rfind("  Bad.1 ", 0) == 0 && l.find(std::string(" failed: ") + c.reason) != std::string::npos);
  EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingOperation,
    testing::Values(
        Failing{"HoleOffItsFace", "hole", {{"on", "Pad.1/Face.2"}, {"at", "100,0,10"}, {"diameter", "2"}, {"depth", "1"}},
                "point off its face"},
        Failing{"EmptyCut", "pocket", {{"sketch", "rect:2,2,100,100"}, {"on", "XY"}, {"depth", "1"}},
                "the pocket cuts nothing"},
        // Open CASCADE reports both as done (the hole's faces split, the
        // volume unchanged; the pad's inner faces dropped).
        Failing{"HoleRemovingNothing", "hole",
                {{"on", "Pad.1/Face.2"}, {"at", "0,0,10"}, {"diameter", "1e-6"}, {"depth", "through"}},
                "the hole removes nothing measurable: volume 8000 before, 8000 after"},
        Failing{"PadInsideTheBody", "pad", {{"sketch", "rect:2,2"}, {"on", "XY"}, {"offset", "2"}, {"length", "2"}},
                "the pad adds nothing measurable: volume 8000 before, 8000 after"},
        Failing{"FilletTooLarge", "fillet", {{"edges", "Pad.1/Edge.1"}, {"radius", "50"}}, "the fillet"},
        Failing{"GoneFace", "pad", {{"sketch", "rect:1,1"}, {"on", "Pad.1/Face.9"}, {"length", "1"}},
                "Face.9 of Pad.1 is gone"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The volume check passes what Open CASCADE computes right at the ends of
// the modeling range: a tool far from the body, a hole much deeper than the
// body, a hole whose volume is small but measurable.
TEST(Features, BooleansAtTheEndsOfTheRangeKeepTheirVolumes) {
  struct Row {
    const char* name;
    const char* kind;
    Parameters parameters;
    double volume;  // of the part after it
  };
  const Row rows[] = {
      {"FarPad", "pad", {{"sketch", "rect:10,10"}, {"on", "XY"}, {"offset", "1e6"}, {"length", "1e-3"}}, 8000.1},
      {"DeepHole", "hole", {{"on", "Pad.1/Face.2"}, {"at", "0,0,10"}, {"diameter", "2"}, {"depth", "1e6"}},
       8000 - M_PI * 10},
      {"FineHole", "hole", {{"on", "Pad.1/Face.2"}, {"at", "0,0,10"}, {"diameter", "1e-4"}, {"depth", "through"}},
       8000},  // less by 8e-8
  };
  for (const Row& row : rows) {
    Doc d;
    Block(d);
    d.Add("Op.1", row.kind, row.parameters);
    auto r = d.Update();
    EXPECT_TRUE(r.failed.empty()) << row.name << ": " << (r.failed.empty() ? "" : r.failed[0]);
    const std::string head = d.Head();  // "P: <F> faces, <E> edges, volume <V>", V to nine digits
    EXPECT_NEAR(std::stod(head.substr(head.find("volume ") + 7)), row.volume, 1e-8 * row.volume) << row.name;
    EXPECT_FALSE(d.part->FindFeature("Op.1")->IsFailed()) << row.name;
  }
}

// The modeler refuses a value outside the range itself, whoever gives it.
TEST(Features, TheModelerRefusesValuesOutsideTheRange) {
  Doc d;
  std::string error;
  EXPECT_FALSE(vok::modeler::AddShapeFeature(*d.body, "Big.1", "pad",
                                             {{"sketch", "circle:1e200"}, {"on", "XY"}, {"length", "1"}}, error));
  EXPECT_EQ(error, "sketch=circle: radius 1e200 is outside the modeling range (a size, 1e-6 to 1e6 mm)");
  VOKPrtFeature* pad = Block(d);
  EXPECT_FALSE(vok::modeler::SetParameter(*pad, "length", "1e300", error));
  EXPECT_EQ(error, "length=1e300 is outside the modeling range (a size, 1e-6 to 1e6 mm)");
  EXPECT_FALSE(pad->IsFailed());
  EXPECT_EQ(vok::modeler::ParametersOf(*pad).back().second, "10");
}

TEST(Features, APadOrAHoleOnACurvedFaceFails) {
  Doc d;
  d.Add("Pad.1", "pad", {{"sketch", "circle:10"}, {"on", "XY"}, {"length", "10"}});
  d.Add("Pad.2", "pad", {{"sketch", "rect:1,1"}, {"on", "Pad.1/Face.3"}, {"length", "1"}});
  auto r = d.Update();
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_EQ(r.failed[0], "Pad.2: Face.3 is not planar");
  EXPECT_EQ(d.Of("Pad.1/Face.3").rfind("cylinder, axis (0, 0, -1) through (0, 0, 0), radius 10", 0), 0u)
      << d.Of("Pad.1/Face.3");
}

}  // namespace

#include "VOKIPrtElementFacts.h"

namespace {

// The facts a command reads from a face or an edge, through the interface
// the elements hand out (a tear-off holding its element).
TEST(ElementFacts, AreReadFromTheBodysCurrentShape) {
  Doc d;
  VOKPrtFeature* pad = Block(d);
  d.Add("Hole.1", "hole", {{"on", "Pad.1/Face.2"}, {"at", "0,0,10"}, {"diameter", "4"}, {"depth", "through"}});
  d.Update();
  auto facts = [](VOKPrtFeature* f, const std::string& leaf) {
    VOKIPrtElementFacts* out = nullptr;
    VOKPrtSubElement* e = f->FindSubElement(leaf);
    EXPECT_TRUE(e) << leaf;
    if (e) {
      EXPECT_EQ(e->QueryInterface(IID_VOKIPrtElementFacts, reinterpret_cast<void**>(&out)), S_OK);
    }
    return out;
  };
  VOKIPrtElementFacts* top = facts(pad, "Face.2");
  ASSERT_TRUE(top);
  VOKPrtFaceFacts f;
  VOKPrtEdgeFacts e;
  ASSERT_TRUE(top->GetFaceFacts(f));
  EXPECT_EQ(f.type, VOKPrtFaceFacts::Type::Plane);
  EXPECT_EQ(f.normal[2], 1);
  EXPECT_NEAR(f.area, 800 - 3.14159265358979 * 4, 1e-6);
  EXPECT_FALSE(top->GetEdgeFacts(e));
  VOKIPrtElementFacts* wall = facts(d.part->FindFeature("Hole.1"), "Face.1");
  ASSERT_TRUE(wall);
  ASSERT_TRUE(wall->GetFaceFacts(f));
  EXPECT_EQ(f.type, VOKPrtFaceFacts::Type::Cylinder);
  EXPECT_NEAR(f.radius, 2, 1e-12);
  VOKIPrtElementFacts* bottom = facts(d.part->FindFeature("Hole.1"), "Face.2");  // through: gone
  ASSERT_TRUE(bottom);
  EXPECT_FALSE(bottom->GetFaceFacts(f));
  VOKIPrtElementFacts* edge = facts(pad, "Edge.1");
  ASSERT_TRUE(edge);
  ASSERT_TRUE(edge->GetEdgeFacts(e));
  EXPECT_EQ(e.type, VOKPrtEdgeFacts::Type::Line);
  EXPECT_GT(e.length, 0);
  // The tear-off holds its element: the part goes first, the facts after.
  for (VOKIPrtElementFacts* x : {top, wall, bottom, edge}) x->Release();
}

// The frame on a chamfer face: Z its outward normal whatever the frame of
// the plane the chamfer made, so that a pad on it grows the part and a
// pocket in it cuts the part, by the volumes worked out by hand. The block's
// Pad.1/Edge.2 is its vertical edge at (20, -10): the chamfer of distance 2
// takes 2 x 2 / 2 x 10 = 20 and faces (1, -1, 0) / sqrt 2.
struct ChamferFrame {
  const char* name;
  const char* fillet;  // the block's edge filleted first (radius 2), or null
  const char* kind;    // the feature on the chamfer face, rect:2,2
  Parameters extent;
  double change;       // of the volume, by that feature
  friend void PrintTo(const ChamferFrame& c, std::ostream* os) { *os << c.name; }
};

class ChamferFrameTable : public testing::TestWithParam<ChamferFrame> {};

TEST_P(ChamferFrameTable, PointsOutOfTheMaterial) {
  const ChamferFrame& c = GetParam();
  Doc d;
  Block(d);
  ASSERT_TRUE(d.Update().failed.empty());
  double volume = 8000 - 20;
  if (c.fillet) {
    d.Add("Fillet.1", "fillet", {{"edges", c.fillet}, {"radius", "2"}});
    volume -= (4 - M_PI) * 10;  // the square corner 2 x 2 less a quarter disc, 10 high
  }
  d.Add("Chamfer.1", "chamfer", {{"edges", "Pad.1/Edge.2"}, {"distance", "2"}});
  auto r = d.Update();
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  auto volumeOf = [&] { return std::stod(d.Head().substr(d.Head().find("volume ") + 7)); };
  EXPECT_NEAR(volumeOf(), volume, 1e-5) << d.Head();
  EXPECT_EQ(d.Of("Chamfer.1/Face.1").rfind("plane, normal (0.707106781, -0.707106781, 0), area 28.2842712", 0), 0u)
      << d.Of("Chamfer.1/Face.1");
  VOKIPrtElementFacts* facts = nullptr;
  ASSERT_EQ(d.part->FindFeature("Chamfer.1")->FindSubElement("Face.1")->QueryInterface(
                IID_VOKIPrtElementFacts, reinterpret_cast<void**>(&facts)),
            S_OK);
  VOKPrtFaceFacts f;
  EXPECT_TRUE(facts->GetFaceFacts(f));
  facts->Release();
  EXPECT_NEAR(f.normal[0], M_SQRT1_2, 1e-12);
  EXPECT_NEAR(f.normal[1], -M_SQRT1_2, 1e-12);
  EXPECT_NEAR(f.normal[2], 0, 1e-12);

  Parameters p{{"sketch", "rect:2,2"}, {"on", "Chamfer.1/Face.1"}};
  p.insert(p.end(), c.extent.begin(), c.extent.end());
  d.Add("On.1", c.kind, p);
  r = d.Update();
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  EXPECT_NEAR(volumeOf(), volume + c.change, 1e-5) << d.Head();
  // Its end face (a pad's top, a pocket's floor) faces out of the material too.
  EXPECT_EQ(d.Of("On.1/Face.2").rfind("plane, normal (0.707106781, -0.707106781, 0), area 4,", 0), 0u)
      << d.Of("On.1/Face.2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChamferFrameTable,
    testing::Values(ChamferFrame{"PadStraightOnThePad", nullptr, "pad", {{"length", "3"}}, 2 * 2 * 3},
                    ChamferFrame{"PocketStraightOnThePad", nullptr, "pocket", {{"depth", "1"}}, -2 * 2 * 1},
                    ChamferFrame{"PadAfterAFillet", "Pad.1/Edge.8", "pad", {{"length", "3"}}, 2 * 2 * 3},
                    ChamferFrame{"PocketAfterAFillet", "Pad.1/Edge.8", "pocket", {{"depth", "1"}}, -2 * 2 * 1}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(ElementFacts, AFeatureMadeWithCountsOffersNone) {
  VOKPrtPart* part = VOKPrtPart::Create("L");
  VOKPrtFeature* f = part->AddBody("B")->AddFeature("F");
  f->AddSubElements(1, 1);
  void* out = nullptr;
  EXPECT_EQ(f->FindSubElement("Face.1")->QueryInterface(IID_VOKIPrtElementFacts, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  part->Release();
}

}  // namespace

namespace {

struct Transform {
  const char* name;
  std::array<double, 12> c;
  bool rigid;
};

// OCCT's gp_Trsf::SetValues drops a shear without a word: the modeler checks
// the coefficients itself before an import moves a copy by them.
const Transform kTransforms[] = {
    {"Identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, true},
    {"Translation", {1, 0, 0, 5, 0, 1, 0, -7, 0, 0, 1, 1e6}, true},
    {"QuarterTurnAboutZ", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}, true},
    {"WithinTolerance", {1 + 1e-10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, true},
    {"JustOutsideTolerance", {1 + 1e-8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false},
    {"Shear", {1, 0.1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false},
    {"Scale", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}, false},
    {"Mirror", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false},
    {"NotANumber", {std::nan(""), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false},
    // The translation takes part in no product the rotation's checks make:
    // only a check of every coefficient refuses it.
    {"InfiniteTranslation", {1, 0, 0, std::numeric_limits<double>::infinity(), 0, 1, 0, 0, 0, 0, 1, 0}, false},
    {"NegativeInfiniteTranslation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -std::numeric_limits<double>::infinity()}, false},
    {"NotANumberTranslation", {1, 0, 0, 0, 0, 1, 0, std::nan(""), 0, 0, 1, 0}, false},
    {"InfiniteRotation", {std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false},
};

class RigidTransform : public testing::TestWithParam<Transform> {};

TEST_P(RigidTransform, IsToldFromItsCoefficients) {
  EXPECT_EQ(vok::modeler::IsRigid(GetParam().c.data()), GetParam().rigid);
}

INSTANTIATE_TEST_SUITE_P(Cases, RigidTransform, testing::ValuesIn(kTransforms),
                         [](const auto& i) { return std::string(i.param.name); });

// The copy is the source body's solid after the source feature, taken at the
// import, moved, fused into the target body, keeping the source's numbers.
TEST(Import, TheCopyIsMovedAndKeepsTheSourcesNumbers) {
  Doc source;
  Block(source);
  VOKPrtFeature* hole =
      source.Add("Hole.1", "hole", {{"on", "Pad.1/Face.2"}, {"at", "0,0,10"}, {"diameter", "4"}, {"depth", "5"}});
  source.Update();
  VOKPrtPart* target = VOKPrtPart::Create("T");
  VOKPrtBody* body = target->AddBody("PartBody");
  const double up[12] = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
  VOKPrtImport made = target->ImportFeature(*hole, GUID{}, body, up);
  ASSERT_TRUE(made.copy);
  EXPECT_EQ(made.copy->Name(), "Hole.1@P");
  EXPECT_EQ(made.created, 1 + 2 + made.copy->CountOf(VOKPrtKind::Edge));
  // A change of the source after the import does not reach the copy.
  std::string error;
  ASSERT_TRUE(vok::modeler::SetParameter(*hole, "diameter", "6", error)) << error;
  source.Update();
  ASSERT_TRUE(target->Update(false, false).failed.empty());
  std::vector<std::string> lines;
  ASSERT_TRUE(vok::modeler::Describe(*target, "T/PartBody/Hole.1@P/Face.1", lines, error)) << error;
  EXPECT_EQ(lines[0].rfind("T/PartBody/Hole.1@P/Face.1: cylinder, axis (0, 0, -1) through (100, 0, 10), radius 2,", 0),
            0u)
      << lines[0];
  ASSERT_TRUE(vok::modeler::Describe(*target, "T/PartBody/Hole.1@P/Face.2", lines, error)) << error;
  EXPECT_EQ(lines.back().rfind("T/PartBody/Hole.1@P/Face.2: plane, normal (0, 0, 1)", 0), 0u) << lines.back();
  target->Release();
}

}  // namespace

namespace {

// A profile's sides across a change of its sketch: a 40 x 20 block (sides
// Face.3 at y = -10, Face.4 at x = 20, Face.5 at y = 10, Face.6 at x = -20,
// all 10 high), a dependant on it, then an edit of the sketch. Each row gives
// the geometry the dependant must still have (the face a ray meets, where,
// and the part's volume by hand), or the reason it must fail: a name follows
// its side, or is said gone or ambiguous, never moved.
enum class Dependant {
  Pocket,  // 4 x 4 x 2 on the side at x = 20, at the face's centre: removes 32
  Fillet,  // radius 2 on the corner of Face.4 and Face.5: removes (4 - pi) 10
};

struct SideEdit {
  const char* name;
  const char* start;  // the sketch before the edit
  const char* edit;   // and after it
  Dependant dependant;
  const char* side;   // the pocket's face at the start
  double corner[2];   // after the edit: the pocket's side (x, y) or the corner
  double volume;      // of the part after the edit (0: the dependant fails)
  const char* failure;
};

constexpr double kFilletCut = (4 - M_PI) * 10;
constexpr const char* kRect = "rect:40,20";
// The block with a keel: a vertex inserted in the bottom side.
constexpr const char* kKeel = "polygon:-20,-10,0,-15,20,-10,20,10,-20,10";

const SideEdit kSideEdits[] = {
    {"PolygonOfTheRect", kRect, "polygon:-20,-10,20,-10,20,10,-20,10", Dependant::Pocket, "Face.4", {20, 0},
     8000 - 32, ""},
    {"OtherStartVertex", kRect, "polygon:20,10,-20,10,-20,-10,20,-10", Dependant::Pocket, "Face.4", {20, 0},
     8000 - 32, ""},
    {"Clockwise", kRect, "polygon:-20,-10,-20,10,20,10,20,-10", Dependant::Pocket, "Face.4", {20, 0}, 8000 - 32, ""},
    // the keel adds 40 x 5 / 2 x 10
    {"VertexInsertedInAnotherSide", kRect, kKeel, Dependant::Pocket, "Face.4", {20, 0}, 9000 - 32, ""},
    {"VertexRemovedFromAnotherSide", kKeel, kRect, Dependant::Pocket, "Face.5", {20, 0}, 8000 - 32, ""},
    // the side in two pieces of one name: the pocket on both, at their centre
    {"VertexInsertedInLine", kRect, "polygon:-20,-10,20,-10,20,3,20,10,-20,10", Dependant::Pocket, "Face.4", {20, 0},
     8000 - 32, ""},
    {"Resized", kRect, "rect:60,20", Dependant::Pocket, "Face.4", {30, 0}, 12000 - 32, ""},
    {"ResizedBothWays", kRect, "rect:60,30", Dependant::Pocket, "Face.4", {30, 0}, 18000 - 32, ""},
    // the right side cut away by the hypotenuse
    {"SideRemoved", kRect, "polygon:-20,-10,20,-10,-20,10", Dependant::Pocket, "Face.4", {}, 0,
     "Face.4 of Pad.1 is gone"},
    // resized and turned round: the long sides stay on their lines, and the
    // others keep their places in the outline
    {"ResizedClockwise", kRect, "polygon:-30,-10,-30,10,30,10,30,-10", Dependant::Pocket, "Face.4", {30, 0},
     12000 - 32, ""},
    // resized both ways and turned round: no side continues one, nothing is guessed
    {"ResizedBothWaysClockwise", kRect, "polygon:-30,-15,-30,15,30,15,30,-15", Dependant::Pocket, "Face.4", {}, 0,
     "Face.4 of Pad.1 is gone"},
    // the right side was two (Face.4 below y = 3, Face.5 above): one side now continues both
    {"InLineVertexRemoved", "polygon:-20,-10,20,-10,20,3,20,10,-20,10", kRect, Dependant::Pocket, "Face.4", {}, 0,
     "Face.4 of Pad.1 is ambiguous: one side of the profile continues Face.4 and Face.5"},
    {"FilletPolygonOfTheRect", kRect, "polygon:-20,-10,20,-10,20,10,-20,10", Dependant::Fillet, "", {20, 10},
     8000 - kFilletCut, ""},
    {"FilletOtherStartVertex", kRect, "polygon:-20,10,-20,-10,20,-10,20,10", Dependant::Fillet, "", {20, 10},
     8000 - kFilletCut, ""},
    {"FilletClockwise", kRect, "polygon:20,10,20,-10,-20,-10,-20,10", Dependant::Fillet, "", {20, 10},
     8000 - kFilletCut, ""},
    {"FilletVertexInsertedInAnotherSide", kRect, kKeel, Dependant::Fillet, "", {20, 10}, 9000 - kFilletCut, ""},
    {"FilletVertexRemovedFromAnotherSide", kKeel, kRect, Dependant::Fillet, "", {20, 10}, 8000 - kFilletCut, ""},
    {"FilletVertexInsertedInLine", kRect, "polygon:-20,-10,20,-10,20,3,20,10,-20,10", Dependant::Fillet, "", {20, 10},
     8000 - kFilletCut, ""},
    {"FilletResized", kRect, "rect:60,30", Dependant::Fillet, "", {30, 15}, 18000 - kFilletCut, ""},
    // a side inserted at the corner: both sides survive, their common vertex does not
    {"FilletCornerCut", kRect, "polygon:-20,-10,20,-10,20,5,15,10,-20,10", Dependant::Fillet, "", {}, 0, " is gone"},
};

class SideEdits : public testing::TestWithParam<SideEdit> {};

double VolumeOf(Doc& d) {
  const std::string head = d.Head();
  return std::stod(head.substr(head.find("volume ") + 7));
}

TEST_P(SideEdits, KeepTheDependantOnItsSideOrSayWhy) {
  const SideEdit& c = GetParam();
  Doc d;
  d.Add("Pad.1", "pad", {{"sketch", c.start}, {"on", "XY"}, {"length", "10"}});
  ASSERT_TRUE(d.Update().failed.empty());
  std::vector<VOKPrtPart*> parts{d.part};
  // The corner's edge by a ray along its diagonal at half height.
  const double toCorner[3] = {-M_SQRT1_2, -M_SQRT1_2, 0};
  std::string edge;
  if (c.dependant == Dependant::Fillet) {
    const double o[3] = {30, 20, 5};
    auto hit = vok::modeler::PickRay(parts, o, toCorner);
    ASSERT_TRUE(hit);
    edge = hit->path.substr(std::string("P/PartBody/").size());
    ASSERT_EQ(edge.rfind("Pad.1/Edge.", 0), 0u) << edge;
    d.Add("Fillet.1", "fillet", {{"edges", edge}, {"radius", "2"}});
  } else {
    d.Add("Pocket.1", "pocket", {{"sketch", "rect:4,4"}, {"on", std::string("Pad.1/") + c.side}, {"depth", "2"}});
  }
  ASSERT_TRUE(d.Update().failed.empty());
  d.Set("Pad.1", "sketch", c.edit);
  auto r = d.Update();
  if (c.volume == 0) {
    ASSERT_EQ(r.failed.size(), 1u);
    const std::string dependant = c.dependant == Dependant::Fillet ? "Fillet.1: " : "Pocket.1: ";
    const std::string expected = c.dependant == Dependant::Fillet
                                     ? dependant + edge.substr(edge.find('/') + 1) + " of Pad.1" + c.failure
                                     : dependant + c.failure;
    EXPECT_EQ(r.failed[0], expected);
    return;
  }
  ASSERT_TRUE(r.failed.empty()) << r.failed.front();
  EXPECT_NEAR(VolumeOf(d), c.volume, 1e-6 * c.volume);
  if (c.dependant == Dependant::Pocket) {
    // Straight at the side's centre: the pocket's bottom, 2 inside the side.
    const double o[3] = {c.corner[0] + 10, c.corner[1], 5}, in[3] = {-1, 0, 0};
    auto hit = vok::modeler::PickRay(parts, o, in);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->path, "P/PartBody/Pocket.1/Face.2");
    EXPECT_NEAR(hit->point[0], c.corner[0] - 2, 1e-6);
  } else {
    // Along the corner's diagonal: the fillet's face, r (sqrt 2 - 1) inside the corner.
    const double o[3] = {c.corner[0] + 10, c.corner[1] + 10, 5};
    auto hit = vok::modeler::PickRay(parts, o, toCorner);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->path, "P/PartBody/Fillet.1/Face.1");
    EXPECT_NEAR(hit->t, 10 * M_SQRT2 + 2 * (M_SQRT2 - 1), 1e-2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SideEdits, testing::ValuesIn(kSideEdits),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
