#pragma once
// A bracket part being edited, the services trace collected, and the check
// that every context the services made during a test was released once.
//
//   Bracket/PartBody: Pad.1 (2 faces, 4 edges)
//                     Pocket.1 (3 faces, 2 edges) on Pad.1
//                     Fillet.1 (1 face, 2 edges) on Pocket.1
//                     Hole.1 (3 faces, 2 edges) on Pad.1
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VOKFrmEditor.h"
#include "VOKPathElement.h"
#include "VOKPrtModel.h"
#include "VOKPrtServices.h"

namespace vok::test {

class ModelerFixture : public testing::Test {
 public:
  void SetUp() override {
    VOKPrtServices::ResetNames();
    VOKPrtServices::ClearLastUpdate();
    VOKPrtServices::SetTrace(&Collect, this);
    before_ = VOKPrtServices::GetStats();

    bracket = VOKPrtPart::Create("Bracket");
    VOKPrtBody* body = bracket->AddBody("PartBody");
    pad = body->AddFeature("Pad.1");
    pad->AddSubElements(2, 4);
    pocket = body->AddFeature("Pocket.1");
    pocket->AddSubElements(3, 2);
    pocket->AddInput(pad);
    fillet = body->AddFeature("Fillet.1");
    fillet->AddSubElements(1, 2);
    fillet->AddInput(pocket);
    hole = body->AddFeature("Hole.1");
    hole->AddSubElements(3, 2);
    hole->AddInput(pad);

    editor = new VOKFrmEditor;
    VOKFrmEditor::SetCurrentEditor(editor);
    Edit(bracket);
  }

  void TearDown() override {
    for (VOKPathElement* p : paths_) p->Release();
    paths_.clear();
    VOKFrmEditor::SetCurrentEditor(nullptr);
    editor->Release();
    if (plate) plate->Release();
    bracket->Release();
    VOKPrtServices::SetTrace(nullptr, nullptr);
    VOKPrtServices::Stats after = VOKPrtServices::GetStats();
    EXPECT_EQ(after.released - before_.released, after.made - before_.made) << "contexts left alive";
    EXPECT_EQ(after.refused - before_.refused, expectedRefusals);
    EXPECT_EQ(after.live, 0);
  }

  // A second part, with one body and one feature.
  void MakePlate() {
    plate = VOKPrtPart::Create("Plate");
    plate->AddBody("PartBody")->AddFeature("Pad.1")->AddSubElements(6, 12);
  }

  void Edit(VOKPrtPart* part) {
    VOKPathElement path(part);
    editor->SetActivePath(path);
  }

  // The full path down to `object`; released by the fixture.
  VOKPathElement* PathTo(VOKBaseUnknown* object) {
    VOKPathElement* p = VOKPrtMakePath(object);
    if (p) paths_.push_back(p);
    return p;
  }
  VOKPathElement* PathTo(VOKPrtFeature* feature, const char* sub) { return PathTo(feature->FindSubElement(sub)); }

  // The trace lines since the last call.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }

  VOKPrtPart* bracket = nullptr;
  VOKPrtPart* plate = nullptr;
  VOKPrtFeature *pad = nullptr, *pocket = nullptr, *fillet = nullptr, *hole = nullptr;
  VOKFrmEditor* editor = nullptr;
  int expectedRefusals = 0;

 private:
  static void Collect(void* cookie, const std::string& line) {
    static_cast<ModelerFixture*>(cookie)->log_.push_back(line);
  }

  std::vector<std::string> log_;
  std::vector<VOKPathElement*> paths_;
  VOKPrtServices::Stats before_;
};

}  // namespace vok::test
