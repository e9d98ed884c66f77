/*
 * Keeps an insertion-ordered collection of counted objects with a single forward cursor. Adding or
 * copying an entry takes a reference, which the destructor or an assignment gives back. The cursor
 * is an index, so entries added during an iteration do not invalidate it and are reached later.
 */
#include "VOKSO.h"

#include <algorithm>

#include "internal/VOKFrameworkPrivate.h"

VOK_FW_IMPLEMENT_CLASS(VOKSO, VOKBaseUnknown)

VOKSO::VOKSO(int capacity) {
  // The test keeps a negative capacity from becoming a huge unsigned size, which reserve would
  // reject by throwing.
  if (capacity > 0) elements_.reserve(static_cast<std::size_t>(capacity));
}

VOKSO::VOKSO(const VOKSO& other) : VOKBaseUnknown(other), elements_(other.elements_) {
  for (VOKBaseUnknown* e : elements_) e->AddRef();
}

VOKSO& VOKSO::operator=(const VOKSO& other) {
  VOKBaseUnknown::operator=(other);
  std::vector<VOKBaseUnknown*> taken(other.elements_);
  for (VOKBaseUnknown* e : taken) e->AddRef();
  elements_.swap(taken);
  cursor_ = 0;
  for (VOKBaseUnknown* e : taken) e->Release();
  return *this;
}

VOKSO::~VOKSO() {
  for (VOKBaseUnknown* e : elements_) e->Release();
}

VOKBaseUnknown* VOKSO::NextElement() noexcept {
  if (cursor_ < 0 || cursor_ >= GetSize()) return nullptr;
  return elements_[static_cast<std::size_t>(cursor_++)];
}

VOKBaseUnknown* VOKSO::GetElement(int index) const noexcept {
  return index >= 0 && index < GetSize() ? elements_[static_cast<std::size_t>(index)] : nullptr;
}

int VOKSO::AddElement(VOKBaseUnknown* object, int allowDuplicates) {
  vok::framework::Trace(VOKFrameworkEvents::AddElement, this);
  if (!object) return 0;
  // Duplicates are matched by pointer in a linear search, so refusing them gets slower as the set
  // grows.
  if (!allowDuplicates && std::find(elements_.begin(), elements_.end(), object) != elements_.end()) return 0;
  elements_.push_back(object);
  object->AddRef();
  return 1;
}
