/*
 * Prints a one-shot description of the build, the platform and the compiler. The tag's separator
 * follows the first two parts but not the last. Sizes are converted from bytes to bits, so an
 * 8-byte pointer prints as 64.
 */
#include <tralvo/log/BuildTag.h>

#include <climits>
#include <ostream>

namespace Tralvo400 {

std::ostream& operator<<(std::ostream& os, const BuildTag& tag) {
    // This build carries neither a version nor a tag.
    os << "Build{release date='" << __DATE__ << "' time='" << __TIME__ << "'}" << tag.separator;
    os << "OS{MSWin32 ptr_bits=" << sizeof(void*) * CHAR_BIT << " int_bits=" << sizeof(int) * CHAR_BIT
       << " long_bits=" << sizeof(long) * CHAR_BIT << '}' << tag.separator;
#if defined(__clang__)
    os << "Compiler{clang " << __clang_major__ << '.' << __clang_minor__ << '.' << __clang_patchlevel__ << '}';
#elif defined(__GNUC__)
    os << "Compiler{g++ " << __GNUC__ << '.' << __GNUC_MINOR__ << '.' << __GNUC_PATCHLEVEL__ << '}';
#else
    os << "Compiler{unknown}";
#endif
    return os;
}

}  // namespace Tralvo400
