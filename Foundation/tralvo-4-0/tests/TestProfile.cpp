// TestProfile.cpp — the test program poses as a user with a fixed profile folder, so the
// settings the library reads on first use never depend on, or create folders below, the
// real user's home.
#include <cstdlib>

namespace {

const bool profileSet = (::setenv("ZAVREL_OS_USER_PROFILE", "C:\\Users\\tester", 0), true);

}  // namespace
