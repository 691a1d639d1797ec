// Reference counting, smart pointer, strings and the small enums of the browser
// framework layer. Every framework object is counted: it starts at 0, each
// CefRefPtr holds one reference, and the last Release deletes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

// Base of every counted framework object. Interfaces derive from it virtually, so
// an object that implements several interfaces has exactly one count.
class CefBaseRefCounted {
 public:
  void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Answers true when this was the last reference (the object is then gone).
  bool Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return true;
    }
    return false;
  }
  bool HasOneRef() const { return refs_.load(std::memory_order_acquire) == 1; }
  bool HasAtLeastOneRef() const { return refs_.load(std::memory_order_acquire) >= 1; }

 protected:
  CefBaseRefCounted() = default;
  CefBaseRefCounted(const CefBaseRefCounted&) = delete;
  CefBaseRefCounted& operator=(const CefBaseRefCounted&) = delete;
  virtual ~CefBaseRefCounted() = default;

 private:
  mutable std::atomic<int> refs_{0};
};

// Intrusive smart pointer over any counted object.
template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr_) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  CefRefPtr(CefRefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }
  CefRefPtr& operator=(CefRefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator==(const CefRefPtr& other) const { return ptr_ == other.ptr_; }
  bool operator!=(const CefRefPtr& other) const { return ptr_ != other.ptr_; }
  bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }
  bool operator!=(std::nullptr_t) const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Text as the framework hands it around: built from and converted to UTF-8 narrow
// strings or wide strings.
class CefString {
 public:
  CefString() = default;
  CefString(const std::wstring& text) : text_(text) {}
  CefString(const wchar_t* text) : text_(text ? text : L"") {}
  CefString(const std::string& utf8);
  CefString(const char* utf8) : CefString(std::string(utf8 ? utf8 : "")) {}

  std::string ToString() const;
  const std::wstring& ToWString() const { return text_; }
  operator std::wstring() const { return text_; }
  operator std::string() const { return ToString(); }
  bool empty() const { return text_.empty(); }
  size_t length() const { return text_.size(); }
  const wchar_t* c_str() const { return text_.c_str(); }
  bool operator==(const CefString& other) const { return text_ == other.text_; }
  bool operator!=(const CefString& other) const { return text_ != other.text_; }
  bool operator<(const CefString& other) const { return text_ < other.text_; }

 private:
  std::wstring text_;
};

typedef uint32_t cef_color_t;

constexpr cef_color_t CefColorSetARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint32_t CefColorGetA(cef_color_t c) {
  return (c >> 24) & 0xFF;
}
constexpr uint32_t CefColorGetR(cef_color_t c) {
  return (c >> 16) & 0xFF;
}
constexpr uint32_t CefColorGetG(cef_color_t c) {
  return (c >> 8) & 0xFF;
}
constexpr uint32_t CefColorGetB(cef_color_t c) {
  return c & 0xFF;
}

// The framework's named threads. In the browser process UI, IO and FILE are
// threads of their own (UI is the caller's thread without the multi-threaded
// message loop); in a renderer TID_RENDERER is its main thread.
enum cef_thread_id_t { TID_UI = 0, TID_FILE = 1, TID_IO = 2, TID_RENDERER = 3 };
typedef cef_thread_id_t CefThreadId;

enum cef_process_id_t { PID_BROWSER = 0, PID_RENDERER = 1 };
typedef cef_process_id_t CefProcessId;
