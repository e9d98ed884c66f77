#pragma once
// A set of objects, e.g. several values picked at once.
#include <vector>

#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"

// Holds one reference per entry (an object entered twice is held twice).
// Instances come from VOKBaseUnknown's class storage: `new VOKSO` may yield null.
class ExportedByVOKInteractiveFramework VOKSO : public VOKBaseUnknown {
 public:
  // `capacity` is a hint of the number of entries to come.
  explicit VOKSO(int capacity = 0);
  VOKSO(const VOKSO& other);
  VOKSO& operator=(const VOKSO& other);
  ~VOKSO() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;

  // Restarts the iteration at the first entry (a new set starts there too).
  void InitElementList() noexcept { _cursor = 0; }
  // The next entry, null at the end. No reference.
  VOKBaseUnknown* NextElement() noexcept;
  int GetSize() const noexcept { return static_cast<int>(_elements.size()); }
  // Entry `index` in insertion order, null when out of range. No reference;
  // does not move the iteration.
  VOKBaseUnknown* GetElement(int index) const noexcept;

  // Enters `object` with a reference of its own. With `allowDuplicates` 0 an
  // object already in the set is not entered again. 1 when entered, else 0
  // (null object or refused duplicate).
  virtual int AddElement(VOKBaseUnknown* object, int allowDuplicates = 1);

  static const char* ClassName();
  static const GUID& ClassId();
  static VOKMetaClass* MetaObject();

 private:
  std::vector<VOKBaseUnknown*> _elements;
  int _cursor = 0;
};
