#pragma once
// A path of objects from a root down to a leaf, e.g. what the user picked.
#include <vector>

#include "VOKBaseUnknown.h"
#include "VOKFrameworkExport.h"

// Holds one reference on each element. The walk cursor (InitToLeaf...,
// NextFatherElement) belongs to the path object: copies and assignments
// start with no walk in progress.
class ExportedByVOKInteractiveFramework VOKPathElement : public VOKBaseUnknown {
 public:
  // A path of the single element `object`; null: an empty path.
  explicit VOKPathElement(VOKBaseUnknown* object = nullptr);
  VOKPathElement(const VOKPathElement& other);
  // Safe on itself: the new elements are referenced before the old ones are released.
  VOKPathElement& operator=(const VOKPathElement& other);
  ~VOKPathElement() override;

  VOKMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  int IsAKindOf(const char* className) const override;

  // Appends `object` below the current leaf; 0 (nothing done) when null.
  int AddChildElement(VOKBaseUnknown* object);
  int GetSize() const noexcept { return static_cast<int>(_elements.size()); }
  // The element at `index` (0: root), null when out of range. No reference.
  VOKBaseUnknown* At(int index) const noexcept;
  VOKBaseUnknown* operator[](int index) const noexcept { return At(index); }
  // No reference; null for an empty path.
  VOKBaseUnknown* GetLeaf() const noexcept { return At(GetSize() - 1); }
  VOKBaseUnknown* GetRoot() const noexcept { return At(0); }

  // The path from the root down to the deepest element that offers the
  // interface named `interfaceName` (QueryInterface by name). A new path
  // carrying one reference for the caller; null when no element offers it,
  // when the name is null or when no storage is left.
  VOKPathElement* GetSubPath(const char* interfaceName) const;

  // Put the walk cursor on the leaf.
  void InitToLeafObject() noexcept;
  void InitToLeafElement() noexcept;
  // The element under the cursor, then moves the cursor towards the root;
  // null once past the root (or before any InitToLeaf...). No reference.
  VOKBaseUnknown* NextFatherElement() noexcept;

  // 1 when both paths hold the same objects in the same order.
  int IsSame(const VOKPathElement& other) const noexcept;

  static const char* ClassName();
  static const GUID& ClassId();
  static VOKMetaClass* MetaObject();

 private:
  std::vector<VOKBaseUnknown*> _elements;
  int _cursor = -1;
};
