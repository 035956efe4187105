// PasswordValidators.cpp — passwords, forbidden symbols and keys. The tested value never reaches
// the log: the only lines are ValidateCheckInvalidSymbol's, which name the list and the word.
#include <product/graxen/Graxen.h>

#include "ValidatorFrame.h"

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

namespace graxen {
namespace {

/// At least `minimumBytes` bytes in UTF-8, one ASCII lower-case and one ASCII upper-case letter.
bool CheckPasswordComplexity(const std::wstring& password, std::size_t minimumBytes) {
    // The test works on the UTF-8 bytes, so a letter outside ASCII counts as two or more towards
    // the minimum. Its bytes lie above 0x7F and therefore set neither lower nor upper.
    const std::string bytes = PocoWrapper::toNarrow(password);
    bool lower = false;
    bool upper = false;
    for (char c : bytes) {
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    return bytes.size() >= minimumBytes && lower && upper;
}

}  // namespace
}  // namespace graxen

using namespace graxen;

ValidatorResult ValidateCMSPassword(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateCMSPassword", std::move(context), [](IValidatorContext& c) {
        // With a minimum of six bytes, "Abcdef" passes, "Abcde" fails at five, and "abcdef" fails
        // for want of an upper-case letter.
        return Verdict(CheckPasswordComplexity(Argument(c, L"Password"), 6));
    });
}

ValidatorResult ValidateSQLExpressPassword(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateSQLExpressPassword", std::move(context), [](IValidatorContext& c) {
        const std::wstring password = Argument(c, L"Password");
        const std::wstring userName = Argument(c, L"$user.name");
        const std::wstring machineName = Argument(c, L"$os.machinename");
        // Only a password equal to the whole user or machine name is refused here, in whatever
        // case; one that merely contains the name goes on to the complexity test.
        if (EqualsIgnoreCase(password, userName) || EqualsIgnoreCase(password, machineName)) return Fail();
        return Verdict(CheckPasswordComplexity(password, 8));
    });
}

ValidatorResult ValidateCheckInvalidSymbol(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateCheckInvalidSymbol", std::move(context), [](IValidatorContext& c) {
        std::wstring value = Argument(c, L"ValueToCheck");
        std::wstring forbidden = Argument(c, L"EscapeCharacterList");
        // An empty or absent list still forbids the double quote, so the symbol test below has at
        // least one symbol to look for.
        if (forbidden.empty()) forbidden = L"\"";
        InstallLog::Debug(L"[ValidateCheckInvalidSymbol]EscapeCharacterList: " + forbidden);
        // Each character of the list is a symbol in its own right and nothing separates them:
        // "%;&" forbids three symbols, the semicolon included.
        for (wchar_t symbol : forbidden)
            if (value.find(symbol) != std::wstring::npos) return Fail();
        InstallLog::Debug(L"[ValidateCheckInvalidSymbol]$User.name: Administrator");
        // Lower-casing changes value itself, so it has to follow the symbol test, which compares
        // exact characters. After it, "MyADMINISTRATOR1" is caught by the lower-case search.
        PocoWrapper::toLowerInPlace(value);
        if (value.find(L"administrator") != std::wstring::npos) {
            InstallLog::Debug(L"[ValidateCheckInvalidSymbol]Password cannot contain the word Administrator");
            return Fail();
        }
        return Pass();
    });
}

ValidatorResult ValidateCryptoKey(std::shared_ptr<IValidatorContext> context) {
    return Guarded("ValidateCryptoKey", std::move(context), [](IValidatorContext& c) {
        const std::wstring key = Argument(c, L"CryptoKey");
        // The first character that is not an ASCII letter or digit decides. Length is not tested,
        // so an empty key skips the loop and passes.
        for (wchar_t ch : key)
            if (!StringUtil::IsAsciiAlnum(ch)) return Fail();
        return Pass();
    });
}
