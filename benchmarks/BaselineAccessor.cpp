/*
 * Hands out one heap object, never deleted, valid until exit.
 */
#include "BaselineAccessor.h"

namespace vok::bench {

BaselineObject* BaselineInstance() {
  static BaselineObject* instance = new BaselineObject{"BaselineObject"};
  return instance;
}

}  // namespace vok::bench
