// DynamicSpecialPropertyBank.cpp — "$env$" ids answered from the process environment.
#include <zavrel/core/special/DynamicSpecialPropertyBank.h>

#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>

#include "ReadOnlySpecialPropertyBank.h"
#include <zavrel/shared/InstallLog.h>

#include <platform/Environment.h>

#include <map>

namespace {

const std::wstring kEnvPrefix = L"$env$";

class DynamicSpecialPropertyBank final : public ReadOnlySpecialPropertyBank<> {
public:
    DynamicSpecialPropertyBank() : ReadOnlySpecialPropertyBank(L"DynamicSpecialPropertyBank") {}

    std::shared_ptr<Property> getProperty(const std::wstring& id) override {
        const std::wstring lowered = PocoWrapper::toLower(id);
        if (lowered.size() <= kEnvPrefix.size() || lowered.compare(0, kEnvPrefix.size(), kEnvPrefix) != 0) return nullptr;
        // The variable's name is taken from the id as asked: the lookup ignores case anyway.
        const auto value = platform::getEnvironmentVariable(id.substr(kEnvPrefix.size()));
        if (!value) return nullptr;
        return std::make_shared<Property>(id, *value);
    }

    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override {
        auto ids = std::make_shared<std::vector<std::wstring>>();
        for (const auto& entry : getEnvMap()) ids->push_back(PocoWrapper::toLower(kEnvPrefix + entry.first));
        return ids;
    }

private:
    /// The environment's variables by name as spelled; a later entry replaces an earlier one
    /// of the same name, and the per-drive folder entries (names starting with "=") are left out.
    static std::map<std::wstring, std::wstring> getEnvMap() {
        std::map<std::wstring, std::wstring> variables;
        int errorCode = 0;
        const auto block = platform::environmentBlock(errorCode);
        if (!block) {
            InstallLog::Error("DynamicSpecialPropertyBank::getEnvMap() failed (" + std::to_string(errorCode) + ")");
            return variables;
        }
        for (const std::wstring& entry : *block) {
            if (entry.empty() || entry.front() == L'=') continue;
            const std::size_t equals = entry.find(L'=', 1);
            if (equals == std::wstring::npos) continue;
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        return variables;
    }
};

}  // namespace

std::shared_ptr<IPropertyBank> CreateDynamicSpecialPropertyBank() { return std::make_shared<DynamicSpecialPropertyBank>(); }
