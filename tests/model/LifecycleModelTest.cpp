// A randomized model of the module's lifecycles. Each sequence drives feature
// agents, import agents and update commands through random steps:
// construction (services registered or not, no storage for the object, the
// component or its interface, a throwing component or services, no context),
// behaviour changes, notifications, the framework's acquisition, the path
// hooks, element queries, valuations from paths and lists, tree selection,
// the import agent's own operations, copies and assignments of commands,
// activations and drains, and destruction; every services answer is drawn
// at random. The model predicts each step's whole call log and results.
//
//   ModelState.h      what the model knows: starting objects, answers,
//                     construction modes, expected state of live objects
//   System.h/.cpp     the system under test and the plumbing of a step
//   Operations*.cpp   one command class per operation, by subject
//   Properties.cpp    what is checked after every step and at the end
//
// Replaying a failure: rapidcheck prints the shrunk sequence and a line
//   RC_PARAMS="reproduce=..."
// Run the binary with that variable set (and --gtest_filter=LifecycleModel.*)
// to rerun exactly that sequence. RC_PARAMS="seed=N" reruns a whole run with
// another seed; RC_PARAMS="max_success=N" sets the number of sequences (1000
// unless given).
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Operations.h"

namespace vok::test::lifecycle {
namespace {

constexpr const char kSequenceCount[] = "max_success=1000";

// Sets the number of sequences unless RC_PARAMS gives it. rapidcheck reads
// RC_PARAMS once, at its first check, so this must run before.
void DefaultSequenceCount() {
  const char* env = std::getenv("RC_PARAMS");
  if (env && std::strstr(env, "max_success")) return;
  const std::string params = env && *env ? std::string(env) + " " + kSequenceCount : kSequenceCount;
  setenv("RC_PARAMS", params.c_str(), 1);
}

std::vector<Operation> AllOperations() {
  std::vector<Operation> all;
  for (auto table : {EnvironmentOperations, AgentOperations, PathOperations, ValuationOperations,
                     ImportOperations, UpdateOperations})
    for (const Operation& op : table()) all.push_back(op);
  return all;
}

// Draws one operation by weight, then lets it draw its arguments. The choice
// itself is not shrunk (rapidcheck shrinks a sequence by dropping steps and
// by shrinking each step's arguments).
rc::Gen<CommandPtr> NextOperation(const Model& model) {
  static const std::vector<Operation> kAll = AllOperations();
  static const std::size_t kTotal = [] {
    std::size_t total = 0;
    for (const Operation& op : kAll) total += op.weight;
    return total;
  }();
  // At the nominal size the range is not scaled down.
  const auto pick = rc::gen::noShrink(rc::gen::resize(100, rc::gen::inRange<std::size_t>(0, kTotal)));
  return rc::gen::mapcat(pick, [model](std::size_t r) {
    for (const Operation& op : kAll) {
      if (r < op.weight) return op.generate(model);
      r -= op.weight;
    }
    return kAll.back().generate(model);
  });
}

// The first use of each class makes its description; do it before any
// sequence counts live objects. Done inside the property, until it passes:
// a failure here then fails every sequence alike and is reported (and
// replayed) with its own message.
void MakeEveryClassOnce() {
  static bool made = false;
  if (made) return;
  RC_LOG() << "warming up: one import agent and one update command, checked as in a sequence\n";
  Model model;
  Sut sut(true);
  MakeAgentCommand(true)->run(model, sut);
  MakeFullCommand()->run(model, sut);
  sut.Finish();
  made = true;
}

TEST(LifecycleModel, RandomSequencesKeepEveryPromise) {
  DefaultSequenceCount();
  const bool passed = rc::check("LifecycleModel/RandomSequencesKeepEveryPromise", [] {
    MakeEveryClassOnce();
    const bool registered = *rc::gen::weightedElement<bool>({{4, true}, {1, false}});
    Model model;
    model.registered = registered;
    Sut sut(registered);
    rc::state::check(model, sut, &NextOperation);
    sut.Finish();
    ++RunTally().sequences;
  });
  const Tally& t = RunTally();
  std::printf(
      "%ld sequences passed: %ld steps, %ld services calls, %ld exceptions passed on, "
      "%ld faults injected\n",
      t.sequences, t.steps, t.calls, t.thrown, t.faults);
  EXPECT_TRUE(passed) << "the shrunk sequence and the RC_PARAMS line that replays it are printed above";
}

}  // namespace
}  // namespace vok::test::lifecycle
