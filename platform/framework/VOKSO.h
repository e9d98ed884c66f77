#pragma once
// A set of objects, e.g. several values picked at once.
#include <vector>

#include "VOKBaseUnknown.h"
#include "VOKClassDescription.h"
#include "VOKFrameworkExport.h"

// Holds one reference per entry (an object entered twice is held twice).
// Instances come from VOKBaseUnknown's class storage: `new VOKSO` may yield null.
class ExportedByVOKInteractiveFramework VOKSO : public VOKBaseUnknown {
 public:
  // `capacity` is a hint of the number of entries to come.
  explicit VOKSO(int capacity = 0);
  // The same entries, each referenced once more; the iteration restarts.
  VOKSO(const VOKSO& other);
  // Takes the other's entries (referenced), drops its own.
  VOKSO& operator=(const VOKSO& other);
  ~VOKSO() override;

  VOK_DECLARE_CLASS_DESCRIPTION(VOKSO)

  // Restarts the iteration at the first entry (a new set starts there too).
  void InitElementList() noexcept { cursor_ = 0; }
  // The next entry, null at the end. No reference.
  VOKBaseUnknown* NextElement() noexcept;
  // The number of entries.
  int GetSize() const noexcept { return static_cast<int>(elements_.size()); }
  // Entry `index` in insertion order, null when out of range. No reference;
  // does not move the iteration.
  VOKBaseUnknown* GetElement(int index) const noexcept;

  // Enters `object` with a reference of its own. With `allowDuplicates` 0 an
  // object already in the set is not entered again. 1 when entered, else 0
  // (null object or refused duplicate).
  virtual int AddElement(VOKBaseUnknown* object, int allowDuplicates = 1);

 private:
  std::vector<VOKBaseUnknown*> elements_;
  int cursor_ = 0;
};
