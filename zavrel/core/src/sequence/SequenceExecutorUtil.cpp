// SequenceExecutorUtil.cpp — binding, logging and running one action.
#include <zavrel/core/sequence/SequenceExecutorUtil.h>

#include "sequence/ActionExecuteData.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/properties/IPropertyAttributeProvider.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyUtil.h>
#include <zavrel/core/seed/IDialogRef2.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/RawArgFormatter.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

namespace {

// Runs one action and prepares what its run needs. RunAction picks the entry point for a mode,
// packs the declaration's texts into ActionExecuteData, calls ExecuteAction and reports the
// result. The two Bind functions merge a reference's entries with the declaration's defaults, and
// LogActionRun prints an argument map together with the properties its values name. The Collect
// functions find bracketed names in argument texts. Unset seed texts are read as empty strings,
// and no state is kept between calls.
std::wstring textOf(const InstallModel::SeedText& text) { return text ? *text : std::wstring(); }

/// The entry point a mode uses, after its mode line; null when there is none.
InstallModel::SeedText pickEntryPoint(const InstallModel::IActionDeclaration& declaration, std::int32_t mode) {
    switch (mode) {
        case ActionRunMode::Execute:
            InstallLog::Info("Performing action in EXECUTE mode.");
            return declaration.getExecuteEntryPoint();
        case ActionRunMode::Rollback:
            InstallLog::Info("Performing action in ROLLBACK mode.");
            return declaration.getRollbackEntryPoint();
        case ActionRunMode::Cleanup: {
            auto entryPoint = declaration.getCleanupEntryPoint();
            if (entryPoint)
                InstallLog::Warn("Attempting cleanup (even though not quite implemented yet -- need to pass in cleanup data)");
            return entryPoint;
        }
        // Null sends RunAction down the same path as a declaration without an entry point: the
        // action is skipped and the result is Failed.
        default:
            InstallLog::Error("ExecuteAction: unrecognized entry point type");
            return nullptr;
    }
}

// Only logs: RunAction returns the code unchanged, including one that ends up in the default
// branch.
void reportResult(IActionContext& context, std::int32_t result) {
    switch (result) {
        case ActionResult::Success: context.LogMessage(Severity::Info, L"*** Action returned success."); return;
        case ActionResult::Failed: context.LogMessage(Severity::Error, L"*** Action failed."); return;
        case ActionResult::Rollback: context.LogMessage(Severity::Warning, L"*** Action result: rollback."); return;
        case ActionResult::UnsupportedType:
            context.LogMessage(Severity::Error, L"*** Action result: unsupported type.");
            return;
        default: context.LogMessage(Severity::Error, L"*** Action result: unknown."); return;
    }
}

/// "    " + name right-aligned in 10 bytes of its UTF-8 form + ": " + value: the text that
/// PocoWrapper::format(L"    %10s: %s", name, value) gives, made without a format parse per
/// line (an action run logs one such line per argument and property).
/// Like the format's conversion, each text ends at its first NUL.
/// The number of bytes of `text` in UTF-8 as PocoWrapper::toNarrow writes it (a surrogate pair is
/// one 4-byte character, any other value that is no Unicode scalar one 3-byte replacement
/// character), counted only up to `limit`: the width of a name needs no more.
std::size_t Utf8BytesUpTo(std::wstring_view text, std::size_t limit) {
    // The loop tests the limit before each character, so the count can pass it by up to 3: with 9
    // bytes counted and a limit of 10, a four-byte character gives 13. The result is exact only
    // while it is below the limit.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size() && bytes < limit; ++i) {
        // Where wchar_t is a signed 32-bit type, a negative value becomes a huge one here and is
        // counted as a replacement character. A surrogate without its partner reaches the same
        // three-byte branch.
        const auto c = static_cast<char32_t>(text[i]);
        if (c < 0x80) bytes += 1;
        else if (c < 0x800) bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && static_cast<char32_t>(text[i + 1]) >= 0xDC00 &&
                 static_cast<char32_t>(text[i + 1]) <= 0xDFFF) {
            bytes += 4;
            // Steps over the low surrogate, whose bytes are already in the 4 just added; otherwise
            // it would be counted again as a replacement character.
            ++i;
        } else if (c < 0x10000 || c > 0x10FFFF) bytes += 3;  // the BMP, or a replacement character
        else bytes += 4;
    }
    return bytes;
}

// The name "id" gets the 4 leading spaces and 8 more of padding, then "id: " and the value. A name
// of 10 bytes or more gets no padding and is not cut.
std::wstring NamedValueLine(const std::wstring& name, const std::wstring& value) {
    constexpr std::size_t kWidth = 10;
    // Building the views from c_str() is what ends them at the first NUL; a view of the string
    // itself would carry its full size.
    const std::wstring_view shownName(name.c_str());
    const std::wstring_view shownValue(value.c_str());
    const std::size_t bytes = Utf8BytesUpTo(shownName, kWidth);
    std::wstring line;
    line.reserve(4 + kWidth + shownName.size() + 2 + shownValue.size());
    line.append(4, L' ');
    if (bytes < kWidth) line.append(kWidth - bytes, L' ');
    line.append(shownName).append(L": ").append(shownValue);
    return line;
}

/// Whether the log shows a property's value. A value declared hidden (or named as a password)
/// is never shown, special ids included; other specials are shown; any other property is shown
/// only when it is declared and not hidden.
bool isMasked(const std::wstring& id, const std::shared_ptr<IPropertyAttributeProvider>& attributes) {
    // This test must stay ahead of the "$" test, or a special id that counts as secret would be
    // shown.
    if (PropertyUtil::IsSecret(id, attributes)) return true;
    if (!id.empty() && id[0] == L'$') return false;
    return PropertyUtil::IsPropertyHidden(attributes, id);
}

// Adds the trimmed, lower-cased text of each bracket pair: "[Dir]/[ Name ]" gives "dir" and
// "name". An opening bracket without a closing one ends the scan, and names found before it stay
// in the set. In "[[]" the name is "[", a literal bracket, which is kept only when
// keepLiteralBracket is set.
void collectBracketNames(const std::wstring& value, bool keepLiteralBracket, SequenceExecutorUtil::IdSet& ids) {
    for (std::size_t open = value.find(L'['); open != std::wstring::npos;) {
        const std::size_t close = value.find(L']', open + 1);
        if (close == std::wstring::npos) return;
        const std::wstring name = value.substr(open + 1, close - open - 1);
        if (keepLiteralBracket || name != L"[") ids.insert(StringUtil::ToLowerAscii(StringUtil::Trim(name)));
        // The search resumes at the closing bracket, so an opening bracket inside a name does not
        // start a second name.
        open = value.find(L'[', close);
    }
}

}  // namespace

namespace SequenceExecutorUtil {

std::int32_t RunAction(const std::shared_ptr<InstallModel::IActionDeclaration>& actionDeclaration, std::int32_t mode,
                       const std::shared_ptr<IActionContext>& context) {
    INSTALL_ASSERT(actionDeclaration.get() != NULL);  // the expression is the fatal line's text
    const auto& declaration = actionDeclaration;
    const std::wstring id = textOf(declaration->getId());
    const InstallModel::SeedText entryPoint = pickEntryPoint(*declaration, mode);
    // The check comes before the entry point is dereferenced below. On this path neither the
    // description lines nor a result line is written.
    if (!entryPoint) {
        InstallLog::Info("No entry point - action skipped.");
        return ActionResult::Failed;
    }
    const std::wstring sourceName = textOf(declaration->getSourceName());
    const std::wstring sourceType = textOf(declaration->getSourceType());
    const std::wstring sourceFolder = textOf(declaration->getSourceDir());
    const auto sourceDU = declaration->getSourceDU();
    // A declaration without a source DU is run with an empty object model.
    const std::wstring objectModel = sourceDU ? sourceDU->ObjectModel() : std::wstring();
    auto data = std::make_shared<ActionExecuteData>(id, sourceType, sourceName, *entryPoint, objectModel);

    {
        // The inner block ends the run of lines before ExecuteAction is called, so whatever the
        // action logs itself lies outside it.
        const InstallLog::LineRun lines;  // the action's description, six lines in a row
        InstallLog::Info(L"  Action id:         " + id);
        InstallLog::Info(L"  Source name:       " + sourceName);
        InstallLog::Info(L"  Source type:       " + sourceType);
        InstallLog::Info(L"  Source entry pt:   " + *entryPoint);
        InstallLog::Info(L"  Action source dir: " + sourceFolder);
        InstallLog::Info(L"  Action model:      " + objectModel);
    }

    const std::int32_t result = ExecuteAction(context, data);
    reportResult(*context, result);
    return result;
}

// Arguments given by the reference win, and defaults fill the gaps. If the reference gives A=1 and
// the declaration has A with default 5, B with default 2 and C without a default, the map is A=1,
// B=2. C is logged as an error and stays out of the map. When the reference repeats a name, the
// last value stands.
std::shared_ptr<TextMap> BindActionArguments(const std::shared_ptr<InstallModel::IActionRef>& actionRef,
                                             const std::shared_ptr<InstallModel::IActionDeclaration>& declaration) {
    auto map = std::make_shared<TextMap>();
    if (const auto args = actionRef->getArgs())
        for (const auto& arg : *args) (*map)[textOf(arg->getName())] = textOf(arg->getValue());
    IdSet declared;
    if (const auto params = declaration->getParams()) {
        for (const auto& param : *params) {
            const std::wstring name = textOf(param->getName());
            declared.insert(name);
            // Presence is tested rather than content, so an argument given as empty text still
            // overrides the default.
            if (map->count(name) != 0) continue;
            if (const auto defaultValue = param->getDefault()) (*map)[name] = *defaultValue;
            else InstallLog::Error(L"No value or default for argument: " + name);
        }
    }
    // Undeclared arguments are reported but remain in the map. When the declaration has no
    // parameter list, this applies to every argument.
    for (const auto& entry : *map)
        if (declared.count(entry.first) == 0) InstallLog::Error(L"Extra arg found: " + entry.first);
    return map;
}

// The map goes from output id to the name of the property that receives it. As with arguments, the
// reference's entries take precedence and undeclared ones are logged but kept.
std::shared_ptr<TextMap> BindActionOutputs(const std::shared_ptr<InstallModel::IActionRef>& actionRef,
                                           const std::shared_ptr<InstallModel::IActionDeclaration>& declaration) {
    auto map = std::make_shared<TextMap>();
    if (const auto outputs = actionRef->getOutputs())
        for (const auto& output : *outputs) (*map)[textOf(output->getId())] = textOf(output->getProperty());
    // The seed reader gives no list for a declaration without "output" children: it declares
    // no outputs, like an empty list.
    const auto defaultDataList = declaration->getOutputs();
    IdSet declared;
    if (defaultDataList) {
        for (const auto& output : *defaultDataList) {
            const std::wstring id = textOf(output->getId());
            declared.insert(id);
            if (map->count(id) != 0) continue;
            // An output without a target, or with an empty one, is stored in a property named
            // after its own id. Unlike an argument, a declared output therefore always ends up
            // with an entry.
            const auto target = output->getProperty();
            (*map)[id] = target && !target->empty() ? *target : id;
        }
    }
    for (const auto& entry : *map)
        if (declared.count(entry.first) == 0) InstallLog::Error(L"Extra output id found: " + entry.first);
    return map;
}

void LogActionRun(const std::wstring& actionId, const std::wstring& scope, const TextMap& arguments,
                  const std::shared_ptr<const SeedElementCoordinates>& coordinates,
                  const std::shared_ptr<IPropertyProvider>& properties,
                  const std::shared_ptr<IPropertyResolver>& resolver,
                  const std::shared_ptr<IPropertyAttributeProvider>& attributes, const std::shared_ptr<ILogger>& logger) {
    const InstallLog::LineRun lines;  // the lines of one action run: only values are looked up in between
    const std::wstring scopePart = scope.empty() ? std::wstring() : L" (" + scope + L")";
    // Null coordinates still print an empty pair of angle brackets, so the line keeps its shape.
    const std::wstring coordinatesPart =
        L" <" + (coordinates ? JoinCoordinateIndices(*coordinates, L", ") : std::wstring()) + L">";
    logger->LogMessage(Severity::Info, L"Running action: " + actionId + scopePart + coordinatesPart);
    logger->LogMessage(Severity::Info, L"  Action args:");
    IdSet ids;
    for (const auto& [name, value] : arguments) {
        logger->LogMessage(Severity::Info, NamedValueLine(name, PropertyUtil::LoggedValue(value)));
        // Ids from all arguments go into one set, so a property named by several of them is
        // printed once in the list below.
        const auto named = RawArgFormatter::CollectPropertyIds(value, scope, resolver);
        ids.insert(named->begin(), named->end());
    }
    // Without any named property the "Action properties" heading is left out as well.
    if (ids.empty()) return;
    logger->LogMessage(Severity::Info, L"  Action properties:");
    for (const std::wstring& id : ids) {
        const auto property = properties->getProperty(id);
        // The missing case is tested first: it keeps GetValue() from being called on null, and a
        // masked id that does not exist is still reported as missing.
        const std::wstring shown = !property                ? std::wstring(L"*** DOES NOT EXIST ***")
                                   : isMasked(id, attributes) ? std::wstring(PropertyUtil::kMaskedValue)
                                                              : PropertyUtil::LoggedValue(property->GetValue());
        logger->LogMessage(Severity::Info, NamedValueLine(id, shown));
    }
}

// Null means the key is absent, while a key mapped to empty text gives a pointer to an empty
// string. The result is a copy, so changing it leaves the map alone.
std::shared_ptr<std::wstring> FindMappedValue(const TextMap& map, const std::wstring& key) {
    const auto found = map.find(key);
    return found != map.end() ? std::make_shared<std::wstring>(found->second) : nullptr;
}

// Passing false leaves out the literal bracket "[[]", so an argument "[[]x] [Dir]" yields just
// "dir". Without arguments the result is an empty set, not null, and callers can iterate over it
// directly.
std::shared_ptr<IdSet> CollectActionRefPropertyIds(const std::shared_ptr<InstallModel::IActionRef>& actionRef) {
    auto ids = std::make_shared<IdSet>();
    if (const auto args = actionRef->getArgs())
        for (const auto& arg : *args) collectBracketNames(textOf(arg->getValue()), false, *ids);
    return ids;
}

// Differs from the action variant in that "[[]" adds the id "[" to the set.
std::shared_ptr<IdSet> CollectDialogRefPropertyIds(const std::shared_ptr<InstallModel::IDialogRef2>& dialogRef) {
    auto ids = std::make_shared<IdSet>();
    if (const auto args = dialogRef->getArgs())
        for (const auto& arg : *args) collectBracketNames(textOf(arg->getValue()), true, *ids);
    return ids;
}

}  // namespace SequenceExecutorUtil
