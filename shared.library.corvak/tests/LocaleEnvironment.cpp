// LocaleEnvironment.cpp — every suite runs in the C library's C.UTF-8 locale, which the
// multibyte strings, collation and case mapping read.
#include <gtest/gtest.h>

#include <clocale>

namespace {

class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "C.UTF-8 locale missing"; }
};

const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

} // namespace
