// ActionClassPathTest.cpp — the class path of a Java action from its source name, and text
// crossing as UTF-16.
#include "ActionClassPath.h"
#include "JavaText.h"

#include <gtest/gtest.h>

namespace {

using siltor::resolveClassPath;

TEST(ActionClassPath, PiecesAreResolvedAgainstTheActionsFolderInOrder) {
    const std::wstring base = L"C:\\pkg\\dunit\\du-1.0\\actions\\";
    struct Case {
        const char* name;
        std::wstring sourceName;
        std::wstring classPath;
    } cases[] = {
        {"one archive", L"a.jar", base + L"a.jar"},
        {"colon-separated relative", L"lib/a.jar:lib/b.jar", base + L"lib/a.jar;" + base + L"lib/b.jar"},
        {"one absolute with a drive", L"C:\\x\\a.jar", L"C:\\x\\a.jar"},
        {"semicolons, absolute and relative mixed", L"C:\\x\\a.jar;b.jar;\\\\srv\\share\\c.jar;d\\e.jar",
         L"C:\\x\\a.jar;" + base + L"b.jar;\\\\srv\\share\\c.jar;" + base + L"d\\e.jar"},
        {"empty pieces dropped", L";;a.jar;;b.jar;", base + L"a.jar;" + base + L"b.jar"},
        {"one character", L"a", base + L"a"},
        {"empty", L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveClassPath(c.sourceName, base), c.classPath);
    }
}

TEST(ActionClassPath, TextCrossesAsUtf16WithNulAndCharactersBeyondTheBasicPlane) {
    const std::wstring text(L"a\0\u00fc\U0001F600z", 5);
    const std::u16string units = siltor::toUtf16(text);
    EXPECT_EQ(units, std::u16string(u"a\0\u00fc\U0001F600z", 6));  // the emoji is a surrogate pair
    EXPECT_EQ(siltor::fromUtf16(units.data(), units.size()), text);

    // What UTF-16 cannot carry, or a lone surrogate from Java, becomes U+FFFD.
    EXPECT_EQ(siltor::toUtf16(std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)}),
              u"\uFFFD\uFFFD");
    const char16_t lone[] = {0xDC00, u'x', 0xD83D};
    EXPECT_EQ(siltor::fromUtf16(lone, 3), L"\uFFFDx\uFFFD");
}

}  // namespace
