// zelvo_open with each allocation the library itself makes failing in turn: every failure
// gives 0, leaves no application object and no window, and (under the sanitizers) leaks
// nothing; once no allocation fails, the window opens and works. Allocations made by the
// platform's code are left alone: how the platform copes is its own affair.
#include <Application.h>
#include <zelvo.h>

#include <dlfcn.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "child.h"

namespace {

// When 0 or more on a thread: the number of the library's allocations on that thread still
// to succeed.
thread_local long tAllocationsLeft = -1;

// Whether the code at `address` is part of the library's shared library (whose internal
// symbols are hidden, so no other module's code runs from it).
bool in_the_system(const void* address) {
  static const void* const base = [] {
    Dl_info system = {};
    dladdr(reinterpret_cast<const void*>(&zelvo_open), &system);
    return system.dli_fbase;
  }();
  Dl_info info = {};
  return dladdr(address, &info) != 0 && info.dli_fbase == base;
}

void* allocate(size_t size, const void* caller) {
  if (tAllocationsLeft >= 0 && in_the_system(caller) && tAllocationsLeft-- == 0)
    throw std::bad_alloc();
  void* p = malloc(size != 0 ? size : 1);
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}

void* allocate_or_null(size_t size, const void* caller) noexcept {
  try {
    return allocate(size, caller);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

#define CALLER __builtin_return_address(0)
void* operator new(size_t size) {
  return allocate(size, CALLER);
}
void* operator new[](size_t size) {
  return allocate(size, CALLER);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, CALLER);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, CALLER);
}
void operator delete(void* p) noexcept {
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  free(p);
}

namespace {

using ZelvoOpenAllocation = ChildTest;

TEST_F(ZelvoOpenAllocation, FailureAtAnyPointLeavesNothingBehind) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    long failures = 0;
    for (long n = 0;; n++) {
      tAllocationsLeft = n;
      const int32_t opened = zelvo_open("allocation", 320, 200);
      const bool failed = tAllocationsLeft < 0;
      tAllocationsLeft = -1;
      const std::string when = "allocation " + std::to_string(n) + " failing";
      if (opened == 1) {
        require(!failed, when + ": zelvo_open returned 1");
        break;
      }
      require(failed, when + ": zelvo_open returned 0 without a failure");
      require(be_app == nullptr, when + ": be_app is unset");
      require(standin::app_windows().empty(), when + ": no window is left");
      failures++;
    }
    require(failures >= 6, "the application, window, view, message and two locks failed in turn");

    const std::vector<uint32_t> picture(320 * 200);
    require(zelvo_update(picture.data()) == 1, "the window opened at last works");
    zelvo_close();
  });
}

}  // namespace
