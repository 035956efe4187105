// Debug.h — the trace library's switches for reporting on itself.
//
// The library reports on its own working on standard output at four nested levels:
// error < warn < info < echo. Turning a level on turns on every lower level; turning a level
// off turns off every higher one. The switches may be called at any time, also before the
// library has read its settings; each returns the previous value of its own flag.
#pragma once

#include <tralvo/TralvoExport.h>

namespace Tralvo400::Debug {

TRALVO_API bool set_error(bool v);
TRALVO_API bool set_warn(bool v);
TRALVO_API bool set_info(bool v);
TRALVO_API bool set_echo(bool v);

/// The current flags. The first reader makes the library read its settings (Settings.h),
/// which may turn levels on from the environment.
TRALVO_API bool is_error();
TRALVO_API bool is_warn();
TRALVO_API bool is_info();
TRALVO_API bool is_echo();
/// Qo_TRACE_ASSERT: assertion texts are printed.
TRALVO_API bool is_assert();
/// Qo_TRACE_TEST_FREEVARS: configuration setters store values without clamping.
TRALVO_API bool is_test_freevars();
/// Qo_TRACE_AT_FORMAT is "Java": source positions print in the Java form.
TRALVO_API bool is_java_at_format();
/// Qo_TRACE_TAG_FILES is "cxx" or "both": log file names carry the "_cxx" tag.
TRALVO_API bool is_tag_files();

}  // namespace Tralvo400::Debug
