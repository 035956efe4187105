// LibAssert.h — the library's assertion reports at its call sites.
//
// Each site asks ShouldAssert first so that nothing is formatted while reports are off, then
// hands SAssert the expression text it checked; the code goes on after the report.
#pragma once

#include <corvak/SAssert.h>

#define CORVAK_REPORT(expressionText)                                                     \
    do {                                                                                  \
        if (::CORVAK_NAMESPACE::ShouldAssert())                                           \
            ::CORVAK_NAMESPACE::SAssert(__FILE__, __LINE__, expressionText);              \
    } while (0)

#define CORVAK_REPORT_MSG(expressionText, message)                                        \
    do {                                                                                  \
        if (::CORVAK_NAMESPACE::ShouldAssert())                                           \
            ::CORVAK_NAMESPACE::SAssert(__FILE__, __LINE__, expressionText, message);     \
    } while (0)
