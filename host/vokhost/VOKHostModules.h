#pragma once
// The modules vokhost loads by name and what it shows of their
// registrations; the ends of the program a module may cause while it loads.
#include <string>

class VOKMetaClass;

namespace vok::host {

// The interfaces VOKMecModUIUseItf declares, its update factory, and the
// services' late type.
extern const char* const kInterfaces[7];
inline constexpr const char* kUpdateFactory = "VOKPrtUpdateCom";

// Shows an interface or a factory as the dictionary knows it; false when it
// is missing (or, by name, not registered under its identifier).
bool ShowInterface(const VOKMetaClass* meta, bool registeredById);
bool ShowInterface(const char* name);
bool ShowFactory(const char* name);

// Loads a module by name and tells how many registration functions its
// module object called; false (with a message) when it cannot be loaded.
bool LoadModule(const std::string& name);
// A user's module: loaded, then what it added to the dictionary shown.
bool LoadUserModule(const std::string& name);
// Modules are looked for next to the program, and in the installed layout in
// the library folder beside it.
void ExtendSearchPath();
// "; did you mean 'X'?" with the registered factory nearest to `name` (not
// one of the host's own), when one is near enough to be a misspelling; "".
std::string DidYouMean(const std::string& name);

// Registered with atexit and at_quick_exit: an exit while a module loads is
// that module ending the program, which says so and fails; every exit leaves
// no temporary diagram behind.
void AtExit();
// Whether a module is being loaded.
bool ModuleLoading() noexcept;
// What ends the program when a module's initializer throws (`what`: the
// exception's text, or null).
[[noreturn]] void LoadingThrew(const char* what);

}  // namespace vok::host
