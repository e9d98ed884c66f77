// The services component as the module obtains it (a plain component object
// of late type "VOKMmrUIUseServices"): the reference conventions of its path
// results, and contexts released exactly once whichever instance releases them.
#include <gtest/gtest.h>

#include "ModelerTestSupport.h"
#include "VOKFeatureAgent.h"
#include "VOKFeatureAgentAccess.h"
#include "VOKIMmiUseFeatureAgentServices.h"
#include "VOKIMmiUseUpdateComServices.h"
#include "VOKMmiUIUseServicesAccess.h"

namespace vok::test {
namespace {

class Services : public ModelerFixture {
 protected:
  void SetUp() override {
    ModelerFixture::SetUp();
    ASSERT_EQ(VOKMmiUIUseServicesAccess::CreateMmiUseFeatureAgentServices(&feature), S_OK);
    ASSERT_EQ(VOKMmiUIUseServicesAccess::CreateMmiUseUpdateComServices(&update), S_OK);
  }
  void TearDown() override {
    if (feature) feature->Release();
    if (update) update->Release();
    ModelerFixture::TearDown();
  }
  VOKIMmiUseFeatureAgentServices* feature = nullptr;
  VOKIMmiUseUpdateComServices* update = nullptr;
};

TEST_F(Services, PathResultsFollowTheReferenceConventions) {
  VOKPathElement* featurePath = PathTo(pad);
  VOKPathElement* facePath = PathTo(pad, "Face.2");
  VOKPathElement* bodyPath = PathTo(pad->Body());

  // CheckPath: the given path itself (no reference of its own), or null.
  VOKPathElement* result = nullptr;
  feature->CheckPath(nullptr, facePath, 0, result);
  EXPECT_EQ(result, facePath);
  EXPECT_EQ(facePath->GetRefCount(), 1u);
  result = nullptr;
  feature->CheckPath(nullptr, bodyPath, 0, result);
  EXPECT_EQ(result, nullptr);

  // ProcessPath: a feature path as given; a face becomes a new path with one reference.
  result = nullptr;
  feature->ProcessPath(nullptr, featurePath, 0, result);
  EXPECT_EQ(result, featurePath);
  EXPECT_EQ(featurePath->GetRefCount(), 1u);
  result = nullptr;
  feature->ProcessPath(nullptr, facePath, 0, result);
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result, facePath);
  EXPECT_EQ(result->GetRefCount(), 1u);
  EXPECT_EQ(VOKPrtPathText(result), "Bracket/PartBody/Pad.1");
  EXPECT_EQ(facePath->GetRefCount(), 1u);
  result->Release();

  // DecodePath: always one reference for the caller.
  VOKString text;
  int modifier = -1;
  result = nullptr;
  feature->DecodePath(nullptr, facePath, text, &modifier, result);
  EXPECT_EQ(result, facePath);
  EXPECT_EQ(facePath->GetRefCount(), 2u);
  result->Release();

  // PrecheckFunctionalPath: a body becomes its last feature, one reference; else nothing written.
  result = nullptr;
  feature->PrecheckFunctionalPath(bodyPath, result);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(VOKPrtPathText(result), "Bracket/PartBody/Hole.1");
  EXPECT_EQ(result->GetRefCount(), 1u);
  result->Release();
  result = nullptr;
  feature->PrecheckFunctionalPath(featurePath, result);
  EXPECT_EQ(result, nullptr);

  // GiveSelectedElement: the feature, the handle holding one reference on it.
  unsigned long padRefs = pad->GetRefCount();
  {
    VOKBaseUnknown_var element;
    feature->GiveSelectedElement(nullptr, facePath, 0, element);
    EXPECT_EQ(element.get(), pad);
    EXPECT_EQ(pad->GetRefCount(), padRefs + 1);
  }
  EXPECT_EQ(pad->GetRefCount(), padRefs);
}

TEST_F(Services, WithoutAKnownContextNothingIsReportedOrCounted) {
  int notAContext = 0;
  unsigned long bits = 11, flags = 22;
  VOKBaseUnknown_var object;
  EXPECT_EQ(feature->GetAgentBehavior(&notAContext, bits, object, flags), E_FAIL);
  EXPECT_EQ(bits, 11u);
  EXPECT_EQ(flags, 22u);
  int count = 5;
  EXPECT_EQ(feature->HowManyElementsCreated(nullptr, PathTo(pad), count), static_cast<int>(E_FAIL));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(feature->SetImportApplicativeId(&notAContext, GUID{}), E_FAIL);
}

TEST_F(Services, AContextIsReleasedOnceWhateverReleasesIt) {
  VOKIMmiUseUpdateComServices* other = nullptr;
  ASSERT_EQ(VOKMmiUIUseServicesAccess::CreateMmiUseUpdateComServices(&other), S_OK);
  ASSERT_NE(other, update);

  ServicesContext context = nullptr;
  update->CreateUpdateContextFromName(nullptr, nullptr, context);
  ASSERT_NE(context, nullptr);
  ServicesContext copy = context;
  EXPECT_EQ(other->ReleaseUpdateContext(context), S_OK);  // made by one instance, released by another
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(update->ReleaseUpdateContext(copy), E_FAIL);  // already released: refused, not freed again
  EXPECT_EQ(copy, nullptr);
  other->Release();

  // An agent's context is not an update context.
  VOKFeatureAgent* agent = new VOKFeatureAgent(VOKString("sel"), nullptr, 0, 0, VOKBaseUnknown_var(), 0);
  ServicesContext agentContext = VOKFeatureAgentAccess::Context(*agent);
  EXPECT_EQ(update->ReleaseUpdateContext(agentContext), E_FAIL);
  agent->Release();  // its own release still works

  ServicesContext none = nullptr;
  EXPECT_EQ(feature->ReleaseAgentContext(none), S_FALSE);
  expectedRefusals = 2;
}

// A face kept by a path of its own outlives its part without reaching it.
TEST_F(Services, AnOrphanedElementIsRefused) {
  VOKPrtPart* loose = VOKPrtPart::Create("Loose");
  VOKPrtFeature* rib = loose->AddBody("B")->AddFeature("Rib");
  rib->AddSubElements(1, 0);
  auto* bare = new VOKPathElement(rib->FindSubElement("Face.1"));
  loose->Release();

  VOKPathElement* result = nullptr;
  feature->CheckPath(nullptr, bare, 0, result);
  EXPECT_EQ(result, nullptr);
  VOKString text;
  int modifier = 0;
  feature->DecodePath(nullptr, bare, text, &modifier, result);
  EXPECT_EQ(result, bare);  // nothing to complete it from
  result->Release();
  EXPECT_EQ(bare->GetRefCount(), 1u);
  bare->Release();
}

}  // namespace
}  // namespace vok::test
