// The import agent's class description. The first-use tests run in a process
// of their own, in which no meta operation of either agent class has run (the
// module's load-time walk registers interfaces only).
#include <gtest/gtest.h>

#include <cstring>

#include "FreshProcess.h"
#include "VOKFeatureImportAgent.h"
#include "VOKMetaClass.h"
#include "VOKRuntimeProbe.h"

namespace vok::test {
namespace {

VOKFeatureImportAgent* MakeImportAgent() {
  return new VOKFeatureImportAgent("I", nullptr, 0, 0, VOKBaseUnknown_var(), 0);
}

VOK_FRESH_PROCESS_TEST(ImportAgentMetaFirstUse,
                       FirstIsAMakesTheFeatureAgentsMetaClassInsideItsOwn) {
  ASSERT_FALSE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", nullptr));
  ASSERT_FALSE(VOKProbe::FindRetrievedClass("VOKFeatureImportAgent", nullptr));
  VOKMetaClass* pathAgentMeta =
      VOKPathElementAgent::MetaObject();  // the platform's, made beforehand
  VOKFeatureImportAgent* agent = MakeImportAgent();
  ASSERT_FALSE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", nullptr)) << "construction made one";

  const auto before = VOKProbe::Snapshot();
  EXPECT_STREQ(agent->IsA(), "VOKFeatureImportAgent");
  const auto after = VOKProbe::Snapshot();
  EXPECT_EQ(VOKProbe::GuardDepthOnThisThread(), 0);
  EXPECT_EQ(after.retrieveMetaObject - before.retrieveMetaObject, 2);
  // The import agent's guard, taken again by the feature agent's creation
  // under it; each runtime retrieval takes it once more.
  EXPECT_EQ(after.guardAcquisitions - before.guardAcquisitions, 4);

  VOKProbe::RetrievedClass agentClass, importClass;
  ASSERT_TRUE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", &agentClass));
  ASSERT_TRUE(VOKProbe::FindRetrievedClass("VOKFeatureImportAgent", &importClass));
  EXPECT_EQ(agentClass.baseMetaClass, pathAgentMeta);
  // The feature agent's meta-class was made inside the import agent's
  // creation: its retrieval reached the runtime with the lock taken twice on
  // this thread (the import agent's hold and its own), the import agent's
  // with it taken once.
  EXPECT_EQ(agentClass.callerGuardDepth, 2);
  EXPECT_EQ(importClass.callerGuardDepth, 1);
  // Made first: the import agent's meta-class was built on it.
  EXPECT_EQ(importClass.baseMetaClass, VOKFeatureAgent::MetaObject());
  EXPECT_EQ(importClass.kind, 1);
  EXPECT_EQ(importClass.extensionOf, "VOKNull");
  EXPECT_EQ(importClass.frameworkName, "VOKMecModUIUseItf");
  EXPECT_EQ(importClass.instanceSize, sizeof(VOKFeatureImportAgent));
  EXPECT_EQ(sizeof(VOKFeatureImportAgent), sizeof(VOKFeatureAgent));

  const auto again = VOKProbe::Snapshot();
  EXPECT_STREQ(agent->IsA(), "VOKFeatureImportAgent");
  EXPECT_EQ(VOKProbe::Snapshot().guardAcquisitions, again.guardAcquisitions) << "no lock once made";
  agent->Release();
}

VOK_FRESH_PROCESS_TEST(ImportAgentMetaFirstUse, CreateItselfMakesNothing) {
  const auto before = VOKProbe::Snapshot();
  EXPECT_EQ(VOKFeatureImportAgent::CreateItself(), nullptr);
  const auto after = VOKProbe::Snapshot();
  EXPECT_EQ(after.retrieveMetaObject, before.retrieveMetaObject);
  EXPECT_EQ(after.guardAcquisitions, before.guardAcquisitions);
  EXPECT_FALSE(VOKProbe::FindRetrievedClass("VOKFeatureImportAgent", nullptr));
  EXPECT_FALSE(VOKProbe::FindRetrievedClass("VOKFeatureAgent", nullptr));
}

TEST(ImportAgentMeta, AnswersFromItsOwnMetaClassWhateverTheStaticType) {
  VOKFeatureImportAgent* agent = MakeImportAgent();
  const VOKFeatureAgent& asBase = *agent;
  VOKMetaClass* meta = VOKFeatureImportAgent::MetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(asBase.GetMetaObject(), meta);
  EXPECT_STREQ(asBase.IsA(), "VOKFeatureImportAgent");
  EXPECT_STREQ(VOKFeatureImportAgent::ClassName(), "VOKFeatureImportAgent");
  EXPECT_EQ(meta->GetBaseMetaClass(), VOKFeatureAgent::MetaObject());
  EXPECT_EQ(VOKFeatureAgent::MetaObject()->GetBaseMetaClass(), VOKPathElementAgent::MetaObject());

  const GUID& id = VOKFeatureImportAgent::ClassId();
  EXPECT_EQ(&id, &VOKFeatureImportAgent::ClassId());
  EXPECT_EQ(&id, &meta->GetClassId());
  EXPECT_FALSE(id == VOKFeatureAgent::ClassId());

  for (const char* name : {"VOKFeatureImportAgent", "VOKFeatureAgent", "VOKPathElementAgent",
                           "VOKCommand", "VOKBaseUnknown", "VOKPrtUpdateCom", "", "Unknown"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(asBase.IsAKindOf(name), meta->IsAKindOf(name));
  }
  EXPECT_EQ(asBase.IsAKindOf("VOKFeatureAgent"), 1);
  EXPECT_EQ(asBase.IsAKindOf("VOKPrtUpdateCom"), 0);
  EXPECT_EQ(VOKFeatureImportAgent::CreateItself(), nullptr);
  agent->Release();
}

}  // namespace
}  // namespace vok::test
