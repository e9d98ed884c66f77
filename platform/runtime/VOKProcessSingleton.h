#pragma once
// The one instance of a process-wide registry or state.

// Made at first use (thread-safe, as any function-local static) and never
// destroyed: objects released during static destruction, after main returns,
// still find it. Each shared library that instantiates this for `T` has its own
// instance (the template is hidden like everything else), so a `T` must be used
// from one library only; give it an exported accessor when others need it.
template <class T>
T& VOKProcessSingleton() {
  static T* const instance = new T;  // deliberately leaked: see above
  return *instance;
}
