// An update of geometric features with each object allocation failed in
// turn (for k = 0, 1, ... until an update runs with nothing left to fail):
// the update either throws std::bad_alloc (the modeler's out-of-memory) or
// succeeds whole, the names of every feature stay in step with its face and
// edge objects, and an update after the failure gives what an update
// without one gives.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "VOKPrtModel.h"
#include "VOKPrtShapes.h"
#include "VOKPrtView.h"
#include "VOKRuntimeProbe.h"

namespace {

using vok::modeler::Parameters;

// A block with a pocket in its top, a hole through the pocket's floor, a
// fillet on one of its edges: every kind of boolean and the edges named
// across features.
struct Doc {
  Doc() {
    Add("Pad.1", "pad", {{"sketch", "rect:40,20"}, {"on", "XY"}, {"length", "10"}});
    Add("Pocket.1", "pocket", {{"sketch", "rect:10,6"}, {"on", "Pad.1/Face.2"}, {"depth", "4"}});
    Add("Hole.1", "hole", {{"on", "Pocket.1/Face.2"}, {"at", "0,0,6"}, {"diameter", "2"}, {"depth", "through"}});
    Add("Fillet.1", "fillet", {{"edges", "Pad.1/Edge.1"}, {"radius", "1"}});
  }
  ~Doc() {
    VOKProbe::ClearFaults();
    part->Release();
  }
  void Add(const std::string& name, const std::string& kind, const Parameters& p) {
    std::string error;
    ASSERT_TRUE(vok::modeler::AddShapeFeature(*body, name, kind, p, error)) << error;
  }
  // describe of the part, and of every face and edge each feature has a
  // name for, with its objects: all that an update decides.
  std::vector<std::string> State() {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(vok::modeler::Describe(*part, "P", lines, error)) << error;
    for (const VOKPrtFeature* f : part->Features())
      for (const VOKPrtSubElement* s : f->SubElements()) {
        std::vector<std::string> one;
        const std::string path = "P/PartBody/" + f->Name() + "/" + s->Name();
        if (!vok::modeler::Describe(*part, path, one, error)) one = {path + " error: " + error};
        lines.insert(lines.end(), one.begin(), one.end());
      }
    return lines;
  }

  VOKPrtPart* part = VOKPrtPart::Create("P");
  VOKPrtBody* body = part->AddBody("PartBody");
};

// Every name a feature has (Face.1 to Face.<last>, Edge.1 to Edge.<last>)
// has its object and every object its name: the number after the last
// object is beyond the feature's names, the last object's is not.
void ExpectNamesInStepWithObjects(const VOKPrtPart& part, long k) {
  for (const VOKPrtFeature* f : part.Features())
    for (VOKPrtKind kind : {VOKPrtKind::Face, VOKPrtKind::Edge}) {
      const std::string stem = kind == VOKPrtKind::Face ? "Face." : "Edge.";
      const int count = f->CountOf(kind);
      std::string why;
      EXPECT_FALSE(vok::modeler::ElementExists(*f, stem + std::to_string(count + 1), why)) << k;
      EXPECT_EQ(why.find(" is gone"), std::string::npos) << k << ": " << f->Name() << " " << why;
      for (int n = 1; n <= count; ++n) {
        EXPECT_TRUE(f->FindSubElement(stem + std::to_string(n))) << k << ": " << f->Name() << " " << stem << n;
        why.clear();
        if (!vok::modeler::ElementExists(*f, stem + std::to_string(n), why)) {
          EXPECT_NE(why.find(" is gone"), std::string::npos) << k << ": " << f->Name() << " " << why;
        }
      }
    }
}

TEST(UpdateSweep, AFailedAllocationFailsTheUpdateAndNeverLeavesNamesWithoutObjects) {
  std::vector<std::string> expected;
  {
    Doc reference;
    const VOKPrtUpdateReport r = reference.part->Update(false, false);
    ASSERT_TRUE(r.failed.empty()) << r.failed.front();
    expected = reference.State();
  }
  long failures = 0;
  for (long k = 0;; ++k) {
    ASSERT_LT(k, 10000) << "the sweep does not end";
    Doc d;
    VOKProbe::Reset();
    VOKProbe::FailAllocations(k, 1);
    bool threw = false;
    VOKPrtUpdateReport r;
    try {
      r = d.part->Update(false, false);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool failed = VOKProbe::Snapshot().failedAllocations > 0;
    VOKProbe::ClearFaults();
    ExpectNamesInStepWithObjects(*d.part, k);
    if (!failed) {  // nothing left to fail: the last run
      EXPECT_FALSE(threw);
      EXPECT_TRUE(r.failed.empty());
      EXPECT_EQ(d.State(), expected);
      break;
    }
    ++failures;
    EXPECT_TRUE(threw) << k << ": an update that lost an allocation reported success";
    if (!threw) {
      EXPECT_EQ(d.State(), expected) << k;
    }
    // What the failed update left is taken up by the next one.
    const VOKPrtUpdateReport again = d.part->Update(false, false);
    EXPECT_TRUE(again.failed.empty()) << k;
    EXPECT_EQ(d.State(), expected) << k;
    ExpectNamesInStepWithObjects(*d.part, k);
  }
  EXPECT_GT(failures, 20);  // each face and edge object of the update was failed once
}

}  // namespace
