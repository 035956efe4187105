// ResponseFilePropertyParser.cpp — name=value files into a property bank.
#include <zavrel/driver/ResponseFilePropertyParser.h>

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <fstream>

namespace {
// The codes an InstallException carries for a missing file of the run and for one that could
// not be read (the Windows numbers of both failures).
constexpr int kFileNotFoundCode = 2;
constexpr int kFileReadErrorCode = 30;
}  // namespace

FileNotFoundException::FileNotFoundException(std::wstring path)
    : InstallException(kFileNotFoundCode), path_(std::move(path)) {}

ResponseFileReadException::ResponseFileReadException(std::wstring path)
    : InstallException(kFileReadErrorCode), path_(std::move(path)) {}

ResponseFilePropertyParser::ResponseFilePropertyParser(const std::wstring& filePath)
    : filePath_(filePath), bank_(std::make_shared<BasicPropertyBank>()) {
    if (!PocoWrapper::File(filePath_).isFile()) throw FileNotFoundException(filePath_);
}

void ResponseFilePropertyParser::Parse() {
    std::ifstream in(platform::toHostPath(filePath_), std::ios::binary);
    if (!in) {
        // Gone since the check: missing; still there: it cannot be read.
        if (!PocoWrapper::File(filePath_).exists()) throw FileNotFoundException(filePath_);
        throw ResponseFileReadException(filePath_);
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;  // a bank id may not be empty
        const std::wstring name = PocoWrapper::toWide(line.substr(0, equals));
        if (line.compare(equals + 1, std::string::npos, kMaskedResponseValue) == 0) {
            InstallLog::Info(L"Response file value of " + name + L" is masked; the property counts as not given.");
            continue;
        }
        bank_->setValue(name, PocoWrapper::toWide(line.substr(equals + 1)));
    }
    // getline ends at the end of the file (eof) or on a read error (bad): only the first is done.
    if (in.bad()) throw ResponseFileReadException(filePath_);
}

std::shared_ptr<IPropertyBank> ResponseFilePropertyParser::GetPropertyBank() const { return bank_; }
