// XmlTestSupport.h — a temporary system root with XML files written into drive C, and the
// console captured around a call.
#pragma once

#include "OutputCapture.h"
#include "TempSystemRoot.h"

#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class XmlFilesTest : public ::testing::Test {
protected:
    void SetUp() override { setConsoleLogLevel(L"trace"); }
    void TearDown() override { setConsoleLogLevel(L"info"); }

    /// Host path of a Windows path below C:\.
    std::filesystem::path host(const std::string& relative) const { return root_.path() / "drives" / "c" / relative; }
    /// Writes the file C:\<relative> and answers its Windows path.
    std::wstring plant(const std::string& relative, const std::string& bytes) const {
        testsupport::writeFile(host(relative), bytes);
        std::wstring windows = L"C:\\";
        for (const char c : relative) windows.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
        return windows;
    }
    std::string read(const std::string& relative) const { return testsupport::readFile(host(relative)); }

    testsupport::TempSystemRoot root_;
};

using testsupport::captureConsole;
