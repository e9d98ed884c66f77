// What surrounds the agents and commands: the services registration and the
// current editor.
#include "Operations.h"

namespace vok::test::lifecycle {
namespace {

// Unregisters the services, or registers them anew (a new recorder, up to
// kMaxGenerations in a sequence). No services call is made.
struct ToggleServices final : Command {
  void checkPreconditions(const Model& m) const override {
    RC_PRE(m.registered || m.generations < kMaxGenerations);
  }
  void apply(Model& m) const override {
    if (!m.registered) ++m.generations;
    m.registered = !m.registered;
  }
  void run(const Model&, Sut& sut) const override {
    sut.Begin();
    const bool registering = !sut.Registered();
    sut.ToggleRegistration();
    if (registering) sut.Begin();  // the new recorder starts clean too
    sut.End("services");
  }
  void show(std::ostream& os) const override { os << "toggle services"; }
};

// Makes an editor current (its active path is P3) or none. Agents made while
// editing take the active path and its import manager.
struct ToggleEditor final : Command {
  void apply(Model& m) const override { m.editing = !m.editing; }
  void run(const Model&, Sut& sut) const override {
    sut.Begin();
    sut.ToggleEditor();
    sut.End("editor");
  }
  void show(std::ostream& os) const override { os << "toggle editor"; }
};

}  // namespace

std::vector<Operation> EnvironmentOperations() {
  return {Entry<ToggleServices>(kStep), Entry<ToggleEditor>(kStep)};
}

}  // namespace vok::test::lifecycle
