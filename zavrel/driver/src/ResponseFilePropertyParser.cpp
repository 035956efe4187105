// ResponseFilePropertyParser.cpp — name=value files into a property bank.
#include <zavrel/driver/ResponseFilePropertyParser.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <fstream>

namespace {
// The code an InstallException carries for a missing file of the run.
constexpr int kFileNotFoundCode = 2;
}  // namespace

FileNotFoundException::FileNotFoundException(std::wstring path)
    : InstallException(kFileNotFoundCode), path_(std::move(path)) {}

ResponseFilePropertyParser::ResponseFilePropertyParser(const std::wstring& filePath)
    : filePath_(filePath), bank_(std::make_shared<BasicPropertyBank>()) {
    if (!PocoWrapper::File(filePath_).isFile()) throw FileNotFoundException(filePath_);
}

void ResponseFilePropertyParser::Parse() {
    std::ifstream in(platform::toHostPath(filePath_), std::ios::binary);
    if (!in) throw FileNotFoundException(filePath_);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;  // a bank id may not be empty
        bank_->setValue(PocoWrapper::toWide(line.substr(0, equals)), PocoWrapper::toWide(line.substr(equals + 1)));
    }
}

std::shared_ptr<IPropertyBank> ResponseFilePropertyParser::GetPropertyBank() const { return bank_; }
