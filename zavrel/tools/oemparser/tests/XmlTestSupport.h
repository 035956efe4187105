// XmlTestSupport.h — a temporary system root with XML files written into drive C, the console
// captured around a call, and the attribute values of a document's elements.
#pragma once

#include "OutputCapture.h"
#include "TempSystemRoot.h"

#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/DomWalk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

/// The attribute's value on every element of that name in the document, in document order.
inline std::vector<std::wstring> attributeValues(xercesc::DOMDocument* document, const std::wstring& element,
                                                 const std::wstring& attribute) {
    std::vector<std::wstring> values;
    const auto elements = OemParser::elementsNamed(element, document);
    for (auto* e : *elements) values.push_back(OemParser::attributeText(e, attribute));
    return values;
}
