// setenv for the program it is linked into: refuses, as a system out of
// memory does, to give a variable a value that starts with "refused:". Lets
// a test make the home guard's restore fail; every other call goes through.

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept {
  using Setenv = int (*)(const char*, const char*, int);
  static const auto next = reinterpret_cast<Setenv>(::dlsym(RTLD_NEXT, "setenv"));
  if (std::strncmp(value, "refused:", 8) == 0) {
    errno = ENOMEM;
    return -1;
  }
  return next(name, value, overwrite);
}
