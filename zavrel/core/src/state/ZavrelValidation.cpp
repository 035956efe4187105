// ZavrelValidation.cpp — install-type options, the product model, and the 32-bit/64-bit
// variants of the target state's DUs.
#include <zavrel/core/state/ZavrelValidation.h>

#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/IRequiredDUData.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>

#include <map>
#include <set>
#include <vector>

namespace ZavrelValidation {

namespace {

/// The assertion line of a failed input check, then an orderly end of the run.
void Require(bool condition, const char* expression, int line, const std::wstring& message = L"") {
    if (condition) return;
    std::wstring text = L"Assert(" + std::wstring(expression, expression + std::char_traits<char>::length(expression)) +
                        L") failed in file ZavrelValidation line " + std::to_wstring(line);
    if (!message.empty()) text += L": " + message;
    InstallLog::Error(text);
    throw InstallValidationException();
}

// Names a DU by its RefID alone. CheckTargetStateVariants pairs the variants by RefID, so the text
// of the 32-bit DU can stand for both in a message.
std::wstring RefText(const InstallModel::IDeploymentUnit& du) { return du.getId().GetRefID().w_str(); }

// Reduces a child list to the elements that count in the comparison, in their original order. Null
// elements, elements of other types and references without children are dropped, so a variant that
// has such an element extra still matches. A declaration, an empty reference and another
// declaration become a list of two. A null list gives an empty result.
std::vector<std::shared_ptr<InstallModel::IDUSeedElement>> SequenceElements(
    const std::shared_ptr<const InstallModel::DUSeedElementList>& list) {
    std::vector<std::shared_ptr<InstallModel::IDUSeedElement>> kept;
    if (!list) return kept;
    for (const auto& element : *list) {
        if (!element) continue;
        if (element->GetType() == InstallModel::SeedElementType::SequenceDeclaration) {
            kept.push_back(element);
        } else if (element->GetType() == InstallModel::SeedElementType::SequenceRef) {
            const auto ref = std::dynamic_pointer_cast<InstallModel::ISequenceRef>(element);
            // A reference that fails the cast is handled like one without children and is dropped.
            // Each reference that is kept has therefore passed the cast, which the comparison
            // relies on when it casts again.
            const auto children = ref ? ref->getChildElements() : nullptr;
            if (children && !children->empty()) kept.push_back(element);
        }
    }
    return kept;
}

// A missing root sequence gives a null list, which SequenceElements turns into an empty one. A
// variant without the sequence thus matches a variant whose sequence has no elements that count.
std::shared_ptr<const InstallModel::DUSeedElementList> ChildrenOf(
    const std::shared_ptr<InstallModel::IRootSequence>& sequence) {
    return sequence ? sequence->getChildElements() : nullptr;
}

const InstallModel::IAFData& AFData(const InstallModel::IDeploymentUnit& du) {
    // Static, so that the returned reference stays valid after the call. A DU without data is then
    // compared as one with no actions, no properties and no sequences.
    static const InstallModel::IAFData empty{};
    const auto data = du.getIAFData();
    return data ? *data : empty;
}

}  // namespace

// Counts how many of the four install-type options are present. None or one passes; install
// together with repair counts two and ends the run through Require.
void ValidateInstallTypeArgs(const CommandLineParser& commandLine) {
    int given = 0;
    for (const OptionIds id : {DO_INSTALL, DO_UNINSTALL, DO_REPAIR, DO_RESUME}) {
        if (commandLine.FindOption(id)) ++given;
    }
    Require(given <= 1, "NoInstallTypeArg || OnlyOneInstallTypeArg", 47);
}

// The order of the checks matters, because each pointer is tested before a later line uses it. The
// sequence list may be empty and may hold up to three entries; a fourth fails the check.
void ValidateProductModel(const std::shared_ptr<InstallModel::IProduct>& product) {
    Require(product != nullptr, "product", 27, L"Failed to get valid product model...");
    const auto sequences = product->getRootProductSequences();
    Require(sequences != nullptr, "product->getRootProductSequences()", 28);
    Require(sequences->size() <= 3u, "product->getRootProductSequences()->size() <= 3", 29);
    Require(product->getRootFeature() != nullptr, "product->getRootFeature()", 30);
}

// Finds the RefIDs present in both object models and compares each pair in full. With A and B as
// 32-bit and B and C as 64-bit, only B is compared. Without a pair the answer is true.
bool CheckTargetStateVariants(const std::shared_ptr<IProcessedInstallState>& target) {
    std::set<RefID> refs32, refs64;
    const auto ids = target->GetRevisionedDUIds();
    // IDs of any other object model are left out. The sets also merge several revisions of one DU
    // into a single RefID, so each pair is looked at once.
    for (const auto& id : *ids) {
        if (id.ObjectModel() == L"32") refs32.insert(id.GetRefID());
        if (id.ObjectModel() == L"64") refs64.insert(id.GetRefID());
    }
    InstallLog::Info(L"DUs where both a 32-bit and 64-bit variant exist in the target install state:");
    std::vector<RefID> both;
    for (const auto& ref : refs32) {
        if (refs64.count(ref) == 0) continue;
        both.push_back(ref);
        InstallLog::Info(L"  " + ref.w_str());
    }
    if (both.empty()) InstallLog::Info(L"  <none>");

    bool result = true;
    const auto index = target->GetDUIndex();
    for (const auto& ref : both) {
        const ResolvedID id32(ref, L"32"), id64(ref, L"64");
        const auto du32 = index ? index->getDeploymentUnit(id32) : nullptr;
        const auto du64 = index ? index->getDeploymentUnit(id64) : nullptr;
        // A pair that lacks a variant in the index cannot be compared: it is logged and the result
        // stays as it was. When both are missing, or there is no index, the message names the
        // 32-bit ID.
        if (!du32 || !du64) {
            InstallLog::Error(L"DU unexpectedly missing from target install state du index: " +
                              (du32 ? id64 : id32).w_str());
            continue;
        }
        // The call stands to the left of the && so that it runs even after an earlier pair has
        // failed. Swapping the operands would stop the comparison, and its log lines, at the first
        // failure.
        result = CheckVariantsMatch(du32, du64) && result;
    }
    return result;
}

bool CheckVariantsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                        const std::shared_ptr<InstallModel::IDeploymentUnit>& du64) {
    // A difference in DU references is only a note: it never fails the check.
    CheckDURefsMatch(du32, du64);
    // The three results are stored before they are combined, so one run logs the mismatches of
    // actions, properties and sequences together. Joining the calls with && directly would skip
    // the later ones.
    const bool actions = CheckActionDeclarationsMatch(du32, du64);
    const bool properties = CheckPropertyDeclarationsMatch(du32, du64);
    const bool sequences = CheckSequencesMatch(du32, du64);
    return actions && properties && sequences;
}

// Compares the required DUs by RefID without regard to ASCII case or order. The counts are
// compared first; with distinct references, equal counts make the one-way lookup below sufficient.
// A missing list counts as zero, so it matches an empty one.
bool CheckDURefsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                      const std::shared_ptr<InstallModel::IDeploymentUnit>& du64) {
    const std::wstring warning = L"Note - DU refs don't match between 32-bit and 64-bit variants: " + RefText(*du32);
    const auto refs32 = du32->getRequiredDUs();
    const auto refs64 = du64->getRequiredDUs();
    const std::size_t count32 = refs32 ? refs32->size() : 0, count64 = refs64 ? refs64->size() : 0;
    if (count32 != count64) {
        InstallLog::Warn(warning);
        return false;
    }
    std::set<std::wstring> texts;
    if (refs32) {
        for (const auto& ref : *refs32) texts.insert(StringUtil::ToLowerAscii(ref->getRefId().w_str()));
    }
    if (refs64) {
        for (const auto& ref : *refs64) {
            if (texts.count(StringUtil::ToLowerAscii(ref->getRefId().w_str())) == 0) {
                InstallLog::Warn(warning);
                return false;
            }
        }
    }
    return true;
}

// Compares the actions by ID only, in any order; nothing else in the declaration is looked at. IDs
// are case-sensitive here, unlike the DU references, and a missing ID is treated as an empty text.
bool CheckActionDeclarationsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                                  const std::shared_ptr<InstallModel::IDeploymentUnit>& du64) {
    const std::wstring error = L"Action declarations don't match between 32-bit and 64-bit variants: " + RefText(*du32);
    const auto& actions32 = AFData(*du32).actionDeclarations;
    const auto& actions64 = AFData(*du64).actionDeclarations;
    std::set<std::wstring> ids;
    for (const auto& action : actions32) ids.insert(action->getId() ? *action->getId() : L"");
    if (actions32.size() != actions64.size()) {
        InstallLog::Error(error);
        return false;
    }
    for (const auto& action : actions64) {
        if (ids.count(action->getId() ? *action->getId() : L"") == 0) {
            InstallLog::Error(error);
            return false;
        }
    }
    return true;
}

// Pairs the declarations by ID through a map, so their order does not matter, then compares four
// attributes of each pair. The first difference ends the check, so later properties are not
// reported in that run.
bool CheckPropertyDeclarationsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                                    const std::shared_ptr<InstallModel::IDeploymentUnit>& du64) {
    const std::wstring error =
        L"Property declarations don't match between 32-bit and 64-bit variants: " + RefText(*du32);
    const auto& declarations32 = AFData(*du32).propertyDeclarations;
    const auto& declarations64 = AFData(*du64).propertyDeclarations;
    std::map<std::wstring, std::shared_ptr<InstallModel::IPropertyDeclaration>> byId;
    for (const auto& declaration : declarations32) {
        byId[declaration->getId() ? *declaration->getId() : L""] = declaration;
    }
    if (declarations32.size() != declarations64.size()) {
        InstallLog::Error(error);
        return false;
    }
    for (const auto& d64 : declarations64) {
        const std::wstring id = d64->getId() ? *d64->getId() : L"";
        const auto found = byId.find(id);
        if (found == byId.end()) {
            InstallLog::Error(error);
            return false;
        }
        const auto& d32 = found->second;
        // An absent attribute equals an empty one. A default value that is missing on one side and
        // empty on the other matches, while a missing value against "1" does not. The values are
        // compared as text, so "True" and "true" differ.
        if (!SharedTextsEqual(d32->getHidden(), d64->getHidden()) ||
            !SharedTextsEqual(d32->getIsMutable(), d64->getIsMutable()) ||
            !SharedTextsEqual(d32->getLocal(), d64->getLocal()) ||
            !SharedTextsEqual(d32->getDefaultValue(), d64->getDefaultValue())) {
            InstallLog::Error(L"Property declaration attribute mismatch between 32-bit and 64-bit variants.  DU: " +
                              RefText(*du32) + L".  Property id: " + id);
            return false;
        }
    }
    return true;
}

// Compares the install sequences and then the uninstall sequences. A mismatch in the first returns
// at once, so the second is not examined. The helper logs the detailed reason before the message
// here adds which sequence and which DU it concerns.
bool CheckSequencesMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                         const std::shared_ptr<InstallModel::IDeploymentUnit>& du64) {
    const auto& data32 = AFData(*du32);
    const auto& data64 = AFData(*du64);
    if (!CheckSequenceDeclarationsMatchHelper(ChildrenOf(data32.installRootSequence),
                                              ChildrenOf(data64.installRootSequence))) {
        InstallLog::Error(L"Install sequences don't match between 32-bit and 64-bit variants: " + RefText(*du32));
        return false;
    }
    if (!CheckSequenceDeclarationsMatchHelper(ChildrenOf(data32.uninstallRootSequence),
                                              ChildrenOf(data64.uninstallRootSequence))) {
        InstallLog::Error(L"Uninstall sequences don't match between 32-bit and 64-bit variants: " + RefText(*du32));
        return false;
    }
    return true;
}

// Walks both sequence trees in step, filtering each level through SequenceElements before
// comparing it. Order counts: a declaration and a reference against the same two reversed have
// equal sizes but differ in type at index 0, which is logged as an ordering mismatch. Two empty or
// missing lists match, which ends the recursion.
bool CheckSequenceDeclarationsMatchHelper(const std::shared_ptr<const InstallModel::DUSeedElementList>& list32,
                                          const std::shared_ptr<const InstallModel::DUSeedElementList>& list64) {
    const auto elements32 = SequenceElements(list32);
    const auto elements64 = SequenceElements(list64);
    if (elements32.size() != elements64.size()) {
        InstallLog::Error(L"CheckSequenceDeclarationsMatchHelper: mismatch in number of sequence elements.");
        return false;
    }
    // The sizes are equal at this point, so one index is valid for both lists.
    for (std::size_t i = 0; i < elements32.size(); ++i) {
        if (elements32[i]->GetType() != elements64[i]->GetType()) {
            InstallLog::Error(L"CheckSequenceDeclarationsMatchHelper: Sequence element ordering mismatch.");
            return false;
        }
        if (elements32[i]->GetType() == InstallModel::SeedElementType::SequenceRef) {
            const auto a = std::dynamic_pointer_cast<InstallModel::ISequenceRef>(elements32[i]);
            const auto b = std::dynamic_pointer_cast<InstallModel::ISequenceRef>(elements64[i]);
            if (!SharedTextsEqual(a->getRefId(), b->getRefId())) {
                InstallLog::Error(L"CheckSequenceDeclarationsMatchHelper: SequenceRef RefId mismatch.");
                return false;
            }
            // The nested call has already logged its own reason, so the failure is only passed
            // upwards.
            if (!CheckSequenceDeclarationsMatchHelper(a->getChildElements(), b->getChildElements())) return false;
        } else {
            const auto a = std::dynamic_pointer_cast<InstallModel::ISequenceDeclaration>(elements32[i]);
            const auto b = std::dynamic_pointer_cast<InstallModel::ISequenceDeclaration>(elements64[i]);
            if (!SharedTextsEqual(a->getId(), b->getId())) {
                InstallLog::Error(L"CheckSequenceDeclarationsMatchHelper: SequenceDeclaration id mismatch.");
                return false;
            }
            // The before and after references belong to the comparison as well, so declarations
            // with the same ID but a different placement do not match.
            if (!SharedTextsEqual(a->getBefore(), b->getBefore())) {
                InstallLog::Error(L"CheckSequenceDeclarationsMatchHelper: SequenceDeclaration before ref mismatch.");
                return false;
            }
            if (!SharedTextsEqual(a->getAfter(), b->getAfter())) {
                InstallLog::Error(L"CheckSequenceDeclarationsMatchHelper: SequenceDeclaration after ref mismatch.");
                return false;
            }
            if (!CheckSequenceDeclarationsMatchHelper(a->getChildElements(), b->getChildElements())) return false;
        }
    }
    return true;
}

// Treats a null text as an empty one on both sides, then compares exactly, with case. The property
// and sequence checks rely on this to accept an attribute that is left out in one variant and
// empty in the other.
bool SharedTextsEqual(const InstallModel::SeedText& a, const InstallModel::SeedText& b) {
    static const std::wstring empty;
    return (a ? *a : empty) == (b ? *b : empty);
}

}  // namespace ZavrelValidation
