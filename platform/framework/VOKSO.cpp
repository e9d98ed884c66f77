#include "VOKSO.h"

#include <algorithm>

#include "VOKFrameworkPrivate.h"

VOK_FW_IMPLEMENT_CLASS(VOKSO, VOKBaseUnknown)

VOKSO::VOKSO(int capacity) {
  if (capacity > 0) _elements.reserve(static_cast<std::size_t>(capacity));
}

VOKSO::VOKSO(const VOKSO& other) : VOKBaseUnknown(other), _elements(other._elements) {
  for (VOKBaseUnknown* e : _elements) e->AddRef();
}

VOKSO& VOKSO::operator=(const VOKSO& other) {
  VOKBaseUnknown::operator=(other);
  std::vector<VOKBaseUnknown*> taken(other._elements);
  for (VOKBaseUnknown* e : taken) e->AddRef();
  _elements.swap(taken);
  _cursor = 0;
  for (VOKBaseUnknown* e : taken) e->Release();
  return *this;
}

VOKSO::~VOKSO() {
  for (VOKBaseUnknown* e : _elements) e->Release();
}

VOKBaseUnknown* VOKSO::NextElement() noexcept {
  if (_cursor < 0 || _cursor >= GetSize()) return nullptr;
  return _elements[static_cast<std::size_t>(_cursor++)];
}

VOKBaseUnknown* VOKSO::GetElement(int index) const noexcept {
  return index >= 0 && index < GetSize() ? _elements[static_cast<std::size_t>(index)] : nullptr;
}

int VOKSO::AddElement(VOKBaseUnknown* object, int allowDuplicates) {
  vok_fw::Trace(VOKFrameworkEvents::AddElement, this);
  if (!object) return 0;
  if (!allowDuplicates && std::find(_elements.begin(), _elements.end(), object) != _elements.end()) return 0;
  _elements.push_back(object);
  object->AddRef();
  return 1;
}
