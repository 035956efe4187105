// ValueAndTextValidatorsTest.cpp — the validators that judge a text by itself: value lists,
// ranges, lengths, patterns, language-pack selections, passwords, symbols, keys and host names;
// the frame's number rules and its guard against exceptions.
#include "GraxenTestSupport.h"
#include "ValidatorFrame.h"

#include <LogCapture.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using graxentest::Call;
using graxentest::Validator;

// One row of a test table. An argument left out of values is not passed to the validator at all,
// and the validator then reads it as empty text, so a row with {} checks the behaviour for empty
// input.
struct Case {
    const char* name;
    Validator validator;
    std::map<std::wstring, std::wstring> values;
    int code;
};

// Runs each row through Call. The checks are EXPECT and not ASSERT, so a wrong row is reported
// under its name and the remaining rows still run.
void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ValidatorResult result = Call(c.validator, c.values);
        EXPECT_EQ(result.code, c.code);
        // A validator decides by its code alone. Severity, message and message arguments must stay
        // empty for accepted and rejected input alike, because they are left to the declaration.
        EXPECT_EQ(result.severity, L"");
        EXPECT_EQ(result.message, L"");
        EXPECT_TRUE(result.messageArguments.empty());
    }
}

// A semicolon anywhere in a list makes it the only separator: "a,b;c" holds the tokens "a,b" and
// "c". Without one the comma separates, and "a, b ,c" yields "b" after trimming. The value is not
// trimmed, so " a" misses "a". An empty value matches only an empty token, as in "a;;b". An empty
// list matches nothing, so the accepting check refuses "x" and the unaccepting one lets it pass.
TEST(GraxenValueValidators, ListsRangesLengthsAndPatterns) {
    // A single number is an exact range, ";12" starts at 0, and "6;" ends at a default of 9999, so
    // 9999 units pass and 10000 fail. U+1F600 is two UTF-16 units even where one wchar_t holds it,
    // so the range "2" accepts it. Numeric values take digits only and an empty one counts as 0.
    // The lower bound "-5" turns into a huge number, which refuses 7. A pattern has to match the
    // whole value, and an empty value fails even against "[0-9]*".
    RunCases({
        {"accepted ignores case", ValidateAcceptedValues, {{L"valueToCheck", L"ABC"}, {L"delimitedOkayValues", L"abc;def"}}, 0},
        {"match is exact", ValidateMatchString, {{L"valueToCheck", L"ABC"}, {L"delimitedOkayValues", L"abc;def"}}, 1},
        {"comma list trimmed", ValidateMatchString, {{L"valueToCheck", L"b"}, {L"delimitedOkayValues", L"a, b ,c"}}, 0},
        {"a semicolon makes commas part of tokens", ValidateMatchString,
         {{L"valueToCheck", L"a,b"}, {L"delimitedOkayValues", L"a,b;c"}}, 0},
        {"the value is not trimmed", ValidateAcceptedValues, {{L"valueToCheck", L" a"}, {L"delimitedOkayValues", L"a"}}, 1},
        {"empty token matches empty value", ValidateAcceptedValues, {{L"delimitedOkayValues", L"a;;b"}}, 0},
        {"no empty token", ValidateAcceptedValues, {{L"delimitedOkayValues", L"a;b"}}, 1},
        {"empty list accepts nothing", ValidateAcceptedValues, {{L"valueToCheck", L"x"}}, 1},
        {"empty list refuses nothing", ValidateUnacceptedValues, {{L"valueToCheck", L"x"}}, 0},
        {"unaccepted ignores case", ValidateUnacceptedValues, {{L"valueToCheck", L"DEF"}, {L"delimitedOkayValues", L"abc;def"}}, 1},
        {"length exact 8", ValidateLengthChecking, {{L"ValueToCheck", L"12345678"}, {L"Range", L"8"}}, 0},
        {"length exact 8, 7 given", ValidateLengthChecking, {{L"ValueToCheck", L"1234567"}, {L"Range", L"8"}}, 1},
        {"length up to 12", ValidateLengthChecking, {{L"ValueToCheck", L""}, {L"Range", L";12"}}, 0},
        {"length 13 over 12", ValidateLengthChecking, {{L"ValueToCheck", L"1234567890123"}, {L"Range", L";12"}}, 1},
        {"length from 6", ValidateLengthChecking, {{L"ValueToCheck", std::wstring(9999, L'x')}, {L"Range", L"6;"}}, 0},
        {"length above the default", ValidateLengthChecking, {{L"ValueToCheck", std::wstring(10000, L'x')}, {L"Range", L"6;"}}, 1},
        {"empty range takes only empty", ValidateLengthChecking, {{L"ValueToCheck", L"a"}}, 1},
        {"length counts UTF-16 units", ValidateLengthChecking, {{L"ValueToCheck", L"\U0001F600"}, {L"Range", L"2"}}, 0},
        {"port range", ValidateNumbersRange, {{L"ValueToCheck", L"8080"}, {L"Range", L"1024;65535"}}, 0},
        {"below range", ValidateNumbersRange, {{L"ValueToCheck", L"80"}, {L"Range", L"1024;65535"}}, 1},
        {"not all digits", ValidateNumbersRange, {{L"ValueToCheck", L"8080a"}, {L"Range", L"1024;65535"}}, 1},
        {"group separator", ValidateNumbersRange, {{L"ValueToCheck", L"8,080"}, {L"Range", L"1024;65535"}}, 1},
        {"sign", ValidateNumbersRange, {{L"ValueToCheck", L"-1"}, {L"Range", L"1024;65535"}}, 1},
        {"exact with leading zero", ValidateNumbersRange, {{L"ValueToCheck", L"05"}, {L"Range", L"5"}}, 0},
        {"empty value is 0", ValidateNumbersRange, {{L"Range", L"0;1"}}, 0},
        {"negative lower bound is huge", ValidateNumbersRange, {{L"ValueToCheck", L"7"}, {L"Range", L"-5;10"}}, 1},
        {"huge value", ValidateNumbersRange, {{L"ValueToCheck", L"99999999999999999999"}}, 1},
        {"pattern covers all", ValidateRegularExpression, {{L"ValueToCheck", L"123"}, {L"RegEx", L"[0-9]+"}}, 0},
        {"pattern must cover all", ValidateRegularExpression, {{L"ValueToCheck", L"123a"}, {L"RegEx", L"[0-9]+"}}, 1},
        {"pattern never matches empty", ValidateRegularExpression, {{L"RegEx", L"[0-9]*"}}, 1},
    });
}

TEST(GraxenLanguagePackValidators, SelectionsAgainstEnglishTheSystemLanguageAndTheOffer) {
    // The environment variable stands in for the system language and has to be set before the rows
    // run. The last argument, 1, replaces a value that is already there.
    setenv("ZAVREL_UI_LANGUAGE", "de", 1);
    // Codes are compared without regard to case and trimmed, and a trailing separator does no
    // harm. With "de" as the system language, "en;DE" passes. If the offer is only "en;fr",
    // English takes the place of German and "en" is enough. An empty selection is refused by all
    // three validators.
    RunCases({
        {"EN in any case", ValidateSelectedLangPacksHasEN, {{L"SelectedLanguagePacks", L"EN;de"}}, 0},
        {"blanks trimmed", ValidateSelectedLangPacksHasEN, {{L"SelectedLanguagePacks", L" en ; fr"}}, 0},
        {"trailing separator", ValidateSelectedLangPacksHasEN, {{L"SelectedLanguagePacks", L"en;"}}, 0},
        {"no English", ValidateSelectedLangPacksHasEN, {{L"SelectedLanguagePacks", L"de;fr"}}, 1},
        {"empty selection", ValidateSelectedLangPacksHasEN, {}, 1},
        {"system language chosen", ValidateSelectedLangPacksHasSystemLocale,
         {{L"SelectedLanguagePacks", L"en;DE"}, {L"availableLangPacks", L"en;de;fr"}}, 0},
        {"system language missing", ValidateSelectedLangPacksHasSystemLocale,
         {{L"SelectedLanguagePacks", L"en;fr"}, {L"availableLangPacks", L"en;de;fr"}}, 1},
        {"system language not offered falls back to en", ValidateSelectedLangPacksHasSystemLocale,
         {{L"SelectedLanguagePacks", L"en"}, {L"availableLangPacks", L"en;fr"}}, 0},
        {"empty selection, system language", ValidateSelectedLangPacksHasSystemLocale, {{L"availableLangPacks", L"en"}}, 1},
        {"subset", ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks,
         {{L"SelectedLanguagePacks", L"DE;en"}, {L"availableLangPacks", L"en;de;fr"}}, 0},
        {"not a subset", ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks,
         {{L"SelectedLanguagePacks", L"de;xx;yy"}, {L"availableLangPacks", L"en;de;fr"}}, 1},
        {"empty is no subset", ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks, {{L"availableLangPacks", L"en"}}, 1},
    });
    // The variable belongs to the whole process, so it is removed before later tests run. A failed
    // EXPECT in RunCases does not skip this line.
    unsetenv("ZAVREL_UI_LANGUAGE");
}

TEST(GraxenLanguagePackValidators, OnlyTheFirstUnofferedCodeIsLogged) {
    // The capture has to exist before the call, or the line that the validator writes would be
    // missed.
    testsupport::LogCapture log;
    EXPECT_EQ(Call(ValidateSelectedLangPacksIsSubsetOfAvaiableLangPacks,
                   {{L"SelectedLanguagePacks", L"de;xx;yy"}, {L"availableLangPacks", L"en;de;fr"}})
                  .code,
              1);
    const std::string text = log.text();
    EXPECT_NE(text.find("  Item 'xx' is not in availableLangPacks"), std::string::npos);
    // "yy" is not offered either, so its absence shows that the report ends with the first miss,
    // "xx".
    EXPECT_EQ(text.find("'yy'"), std::string::npos);
}

TEST(GraxenPasswordValidators, ComplexityNamesSymbolsAndKeys) {
    const std::wstring user = L"Builder";
    const std::wstring machine = L"BuildHost01";
    // Gives a row its password together with the user and machine names, which the SQL check reads
    // under their "$" names. The CMS rows need neither.
    auto sql = [&](const std::wstring& password) {
        return std::map<std::wstring, std::wstring>{
            {L"Password", password}, {L"$user.name", user}, {L"$os.machinename", machine}};
    };
    // The CMS rule counts UTF-8 bytes but takes only ASCII letters as upper or lower case. "aB"
    // with two accented letters is four characters and six bytes, so it passes, while six accented
    // letters fail for want of an ASCII letter. The quote is forbidden only while no symbol list
    // is given: the list ";&" refuses "&" and lets the quote through. "Administrator" is found in
    // any case and inside longer words, but "Admin1" passes.
    RunCases({
        {"six mixed", ValidateCMSPassword, {{L"Password", L"abcDef"}}, 0},
        {"six lower", ValidateCMSPassword, {{L"Password", L"abcdef"}}, 1},
        {"six upper", ValidateCMSPassword, {{L"Password", L"ABCDEF"}}, 1},
        {"five mixed", ValidateCMSPassword, {{L"Password", L"abcDe"}}, 1},
        {"non-ASCII letters count bytes only", ValidateCMSPassword, {{L"Password", L"aB\u00e9\u00e9"}}, 0},
        {"non-ASCII is no letter", ValidateCMSPassword, {{L"Password", L"\u00e9\u00e9\u00e9\u00c9\u00c9\u00c9"}}, 1},
        {"eight mixed", ValidateSQLExpressPassword, sql(L"abcdEFGH"), 0},
        {"seven mixed", ValidateSQLExpressPassword, sql(L"abcdEFG"), 1},
        {"user name in other case", ValidateSQLExpressPassword, sql(L"bUILDER"), 1},
        {"machine name", ValidateSQLExpressPassword, sql(L"buildhost01"), 1},
        {"quote by default", ValidateCheckInvalidSymbol, {{L"ValueToCheck", L"a\"b"}}, 1},
        {"listed symbol", ValidateCheckInvalidSymbol, {{L"ValueToCheck", L"a&b"}, {L"EscapeCharacterList", L";&"}}, 1},
        {"quote allowed by a list", ValidateCheckInvalidSymbol, {{L"ValueToCheck", L"a\"b"}, {L"EscapeCharacterList", L";&"}}, 0},
        {"the word inside another", ValidateCheckInvalidSymbol, {{L"ValueToCheck", L"myADMINISTRATORs"}}, 1},
        {"first five letters only", ValidateCheckInvalidSymbol, {{L"ValueToCheck", L"Admin1"}}, 0},
        {"key of letters and digits", ValidateCryptoKey, {{L"CryptoKey", L"Ab12Cd"}}, 0},
        {"key with a hyphen", ValidateCryptoKey, {{L"CryptoKey", L"Ab-12"}}, 1},
        {"key with a blank", ValidateCryptoKey, {{L"CryptoKey", L"Ab 12"}}, 1},
        {"empty key", ValidateCryptoKey, {}, 0},
    });
}

// No password or key reaches a log line, whether it is accepted or rejected.
TEST(GraxenPasswordValidators, SecretsNeverReachTheLog) {
    testsupport::LogCapture log;
    const std::wstring secret = L"Zq7secretVALUE";
    // Both password checks see the secret as it is, with a quote added, and in lower case. The
    // results are dropped because only the log matters here.
    for (Validator v : {ValidateCMSPassword, ValidateSQLExpressPassword})
        for (const std::wstring& password : {secret, secret + L"\"", std::wstring(L"zq7secretvalue")})
            (void)Call(v, {{L"Password", password}, {L"$user.name", L"u"}, {L"$os.machinename", L"m"}});
    (void)Call(ValidateCheckInvalidSymbol, {{L"ValueToCheck", secret + L"Administrator"}});
    (void)Call(ValidateCheckInvalidSymbol, {{L"ValueToCheck", secret + L"\""}});
    (void)Call(ValidateCryptoKey, {{L"CryptoKey", secret + L"-"}});
    const std::string text = log.text();
    // Every spelling used above keeps "secret" in lower case, so this one search covers all the
    // calls.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    // Shows that the capture did receive lines. With an empty log the search for the secret would
    // pass without proving anything.
    EXPECT_NE(text.find("[ValidateCheckInvalidSymbol]Password cannot contain the word Administrator"), std::string::npos);
}

TEST(GraxenHostNameValidator, NamesAndAddressesBySyntax) {
    // 63 characters is the longest label a host name may have. With ".com" added it passes, and
    // one more letter makes it fail.
    const std::wstring label63(63, L'a');
    struct HostCase {
        std::wstring name;
        int code;
    } cases[] = {
        // A name whose first label is all digits is read as an IPv4 address, so a lone digit is
        // no host name.
        {L"a", 0}, {L"7", 1}, {L"-", 1}, {L".", 1}, {L"", 1}, {L"host-", 1}, {L"host.", 1}, {L"-host", 1},
        {L".host", 1}, {L"a..b", 1}, {L"a_b", 1}, {L"a b", 1}, {L"h\u00f6st", 1}, {label63 + L".com", 0},
        {label63 + L"a.com", 1}, {L"192.168.0.1", 0}, {L"192.168.0", 1}, {L"192.168.0.1.5", 1}, {L"10.0.0.256", 1},
        {L"010.001.000.001", 0}, {L"123.example", 1}, {L"example.123", 0}, {L"a1.2.3", 0},
        {L"1.2.3.99999999999999999999", 1},
    };
    for (const auto& c : cases) {
        // Serves the failure message only: each wide character is cut to a single char here, while
        // the validator gets the name unchanged.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(Call(ValidateHostName, {{L"Hostname", c.name}}).code, c.code);
    }
}

TEST(GraxenFrame, WholeNumbersOnly) {
    EXPECT_EQ(graxen::ParseInt32(L"8080"), 8080);
    // The lowest value has no positive counterpart in 32 bits, so the sign has to be taken into
    // account before the range is judged.
    EXPECT_EQ(graxen::ParseInt32(L"-2147483648"), INT32_MIN);
    EXPECT_EQ(graxen::ParseInt32(L"+7"), 7);
    // The whole text must be one decimal number, so blanks, separators, exponents and hex prefixes
    // give no value. 2147483648 is one above the maximum, and U+0663 is a digit outside ASCII.
    for (const wchar_t* bad : {L"", L"+", L"8,080", L" 80", L"80 ", L"2147483648", L"1e3", L"0x10", L"\u0663"}) {
        // Only the length is traced, so " 80" and "80 " look alike in a failure message.
        SCOPED_TRACE(std::wstring(bad).size());
        EXPECT_FALSE(graxen::ParseInt32(bad).has_value());
    }
    EXPECT_EQ(graxen::ParseInt64(L"9223372036854775807"), INT64_MAX);
    // One above the maximum gives no value instead of wrapping to a negative number.
    EXPECT_FALSE(graxen::ParseInt64(L"9223372036854775808").has_value());
}

// An exception inside a validator is logged with its name and rejects the input.
TEST(GraxenFrame, AnExceptionRejectsAndIsLogged) {
    testsupport::LogCapture log;
    // The pattern "([a-" closes neither its set nor its group, so building the expression throws,
    // whatever the value is.
    const ValidatorResult result = Call(ValidateRegularExpression, {{L"ValueToCheck", L"x"}, {L"RegEx", L"([a-"}});
    EXPECT_EQ(result.code, 1);
    // The search ends at the colon, so the wording that follows it is not compared.
    EXPECT_NE(log.text().find("ValidateRegularExpression could not check its input and rejects it: "), std::string::npos);
}

}  // namespace
