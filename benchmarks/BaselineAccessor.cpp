#include "BaselineAccessor.h"

namespace vokbench {

BaselineObject* BaselineInstance() {
  static BaselineObject* instance = new BaselineObject{"BaselineObject"};
  return instance;
}

}  // namespace vokbench
