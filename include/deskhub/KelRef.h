// The one holder of counted objects: events, records, a view's private part, the
// framework's tasks, anything with AddRef and Release. Objects of the editors API start
// at 1 with their creator's reference, which Adopt takes over.
//
// Threads: a holder belongs to one thread at a time; the counts it changes are the
// object's own (atomic where the object is shared).
#pragma once

namespace NSEditorApi {

// Holds one reference of a counted object (an event, a record: anything with AddRef and
// Release) and gives it back when it goes. Adopt takes over a reference the caller owns;
// Share adds one of its own. Moves, never copies; one holder per thread at a time.
template <class T>
class CKelRef {
 public:
  CKelRef() = default;
  static CKelRef Adopt(T* object) {
    CKelRef ref;
    ref.m_p = object;
    return ref;
  }
  static CKelRef Share(T* object) {
    if (object) object->AddRef();
    return Adopt(object);
  }
  CKelRef(CKelRef&& other) noexcept : m_p(other.Detach()) {}
  CKelRef& operator=(CKelRef&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  CKelRef(const CKelRef&) = delete;
  CKelRef& operator=(const CKelRef&) = delete;
  ~CKelRef() { Reset(nullptr); }

  T* get() const { return m_p; }
  T& operator*() const { return *m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Hands the reference on without giving it back.
  T* Detach() {
    T* object = m_p;
    m_p = nullptr;
    return object;
  }
  // For a function that hands out a new reference through a pointer argument: gives
  // back the reference held and answers where the new one is to be written.
  T** Receive() {
    Reset(nullptr);
    return &m_p;
  }
  // Gives back the reference held and takes over the caller's reference of object.
  void Reset(T* object) {
    T* old = m_p;
    m_p = object;
    if (old) old->Release();
  }

 private:
  T* m_p = nullptr;
};

}  // namespace NSEditorApi
