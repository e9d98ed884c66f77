/*
 * Each accessor returns a leaked heap object held by its own function-local static, so calls after
 * the first cost a guard check and a load.
 */
#include "BaselineAccessor.h"

namespace vok::bench {

BaselineObject* BaselineInstance() {
  static BaselineObject* instance = new BaselineObject{"BaselineObject"};
  return instance;
}

// Being the first virtual defined out of line, it keeps the vtable in this library.
BaselineVirtual::~BaselineVirtual() = default;

BaselineObject* BaselineVirtual::Instance() const {
  static BaselineObject* instance = new BaselineObject{"BaselineVirtual"};
  return instance;
}

const BaselineVirtual* BaselineVirtualObject() {
  static const BaselineVirtual* const object = new BaselineVirtual;
  return object;
}

}  // namespace vok::bench
