#pragma once
// Which agents have the module's own DecodePath and ProcessPath
// (module-internal). A valuation by such an agent asks the services it holds
// directly; any other agent has its hooks called through its virtual table.
#include "VOKFeatureAgent.h"

namespace vok::detail {

// The module's classes whose hooks are VOKFeatureAgent's: the agent itself and
// the import agent, which does not override them (its slot-order test keeps
// it so).
enum class OwnHooksClass { FeatureAgent, ImportAgent };

// Records the virtual table of `agent`'s class. Called at the start of that
// class's constructor body, where the object points to the class's own table.
void NoteOwnHooks(const VOKFeatureAgent& agent, OwnHooksClass which) noexcept;

// Whether `agent` is an object of exactly one of those classes (not of a
// class derived from them). Reads only the object's table pointer: classes
// derived elsewhere may come without run-time type information.
bool HasOwnHooks(const VOKFeatureAgent& agent) noexcept;

}  // namespace vok::detail
