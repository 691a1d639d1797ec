#include <kel_test/FailingThreadStarts.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> g_failing{false};
std::atomic<uint64_t> g_refused{0};

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

PthreadCreate NextPthreadCreate() {
  static const PthreadCreate next =
      reinterpret_cast<PthreadCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
  return next;
}

}  // namespace

// The program's own pthread_create comes first in every lookup; the next one is the sanitizer's
// or the C library's.
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  if (g_failing.load()) {
    ++g_refused;
    return EAGAIN;
  }
  const PthreadCreate next = NextPthreadCreate();
  return next ? next(thread, attributes, start, argument) : EAGAIN;
}

namespace kel_test {

FailingThreadStarts::FailingThreadStarts() : m_nRefusedBefore(g_refused.load()) {
  NextPthreadCreate();  // looked up before anything fails
  g_failing = true;
}

FailingThreadStarts::~FailingThreadStarts() {
  g_failing = false;
}

uint64_t FailingThreadStarts::Refused() const {
  return g_refused.load() - m_nRefusedBefore;
}

}  // namespace kel_test
