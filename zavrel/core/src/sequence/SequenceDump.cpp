// SequenceDump.cpp — the sequence dump and the property scan of computed DU root sequences.
#include <zavrel/core/sequence/SequenceDump.h>

#include <zavrel/core/model/IPropertyElement.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/sequence/SequenceExecutorUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

using namespace InstallModel;

namespace SequenceDump {

namespace {

// Logs a computed root sequence as an indented tree, and gathers the property ids that its action
// arguments name. Both public functions hand the root's child list to a recursive helper, which
// reads GetType() and then casts to the matching interface. The dump walks a nested sequence as
// before, own and after elements under one running index, while the scan takes GetChildElements()
// as a single list. The scan adds to a set owned by the caller, so several roots can be gathered
// into one.
std::wstring text(const SeedText& value) { return value ? *value : std::wstring(); }

// A label is the parent's coordinates plus the element's position, and firstIndex lets several
// calls print one parent's children with continuous numbers. With prefix "0, 2" and firstIndex 3,
// the second element of the list gets <0, 2, 4>.
void DumpSequenceChildren(const std::shared_ptr<const DUSeedElementList>& childElements, const std::wstring& prefix,
                          int depth, int firstIndex) {
    INSTALL_ASSERT(childElements.get() != NULL);
    const std::wstring indent(static_cast<std::size_t>(depth) * 2, L' ');
    for (std::size_t i = 0; i < childElements->size(); ++i) {
        const std::shared_ptr<IDUSeedElement>& seedElement = (*childElements)[i];
        INSTALL_ASSERT(seedElement.get() != NULL);
        const std::wstring coords = prefix + L", " + std::to_wstring(static_cast<int>(i) + firstIndex);
        const std::wstring label = L" <" + coords + L">";
        switch (seedElement->GetType()) {
            case SeedElementType::PropertyElement: {
                const auto property = std::dynamic_pointer_cast<IPropertyElement>(seedElement);
                InstallLog::Info(indent + L"SetProperty.  Id: " + text(property->getId()) + L"   Value: " +
                                 text(property->getValue()) + label);
                break;
            }
            case SeedElementType::ResultAction: {
                const auto ref = std::dynamic_pointer_cast<IResultAction>(seedElement)->GetActionRef();
                InstallLog::Info(indent + L"ResultAction.  Id: " + text(ref->getId()) + L" (" +
                                 ref->getSourceDU()->w_str() + L")" + label);
                if (const auto args = ref->getArgs()) {
                    for (const auto& arg : *args) {
                        InstallLog::Info(indent + L"  Name: " + text(arg->getName()) + L"  Value: " + text(arg->getValue()));
                    }
                }
                break;
            }
            case SeedElementType::ResultSequence: {
                const auto sequence = std::dynamic_pointer_cast<IResultSequence>(seedElement);
                const auto before = sequence->GetBeforeElements();
                const auto own = sequence->GetOwnElements();
                // Before elements are printed ahead of their sequence's own line and at its depth,
                // yet their coordinates already lie beneath it.
                DumpSequenceChildren(before, coords, depth, 0);
                InstallLog::Info(indent + L"ResultSequence.  Id: " + *sequence->GetId() + label);
                // Numbering continues across the three lists: with 2 before and 3 own elements,
                // the own ones get 2 to 4 and the after ones start at 5. Just the own elements are
                // indented one level deeper.
                DumpSequenceChildren(own, coords, depth + 1, static_cast<int>(before->size()));
                DumpSequenceChildren(sequence->GetAfterElements(), coords, depth,
                                     static_cast<int>(before->size() + own->size()));
                break;
            }
            // An unhandled element still uses up its index, so the labels after it keep their true
            // positions.
            default: InstallLog::Error("DumpSequenceChildren: Unhandled seed element type."); break;
        }
    }
}

void VisitChildElements(std::set<std::wstring>& ids, const std::shared_ptr<const DUSeedElementList>& childElements,
                        const std::shared_ptr<IPropertyResolver>& resolver) {
    INSTALL_ASSERT(childElements.get() != NULL);
    for (const auto& seedElement : *childElements) {
        INSTALL_ASSERT(seedElement.get() != NULL);
        if (seedElement->GetType() == SeedElementType::ResultAction) {
            const auto ref = std::dynamic_pointer_cast<IResultAction>(seedElement)->GetActionRef();
            const std::wstring scope = ref->getSourceDU()->w_str();
            const auto names = SequenceExecutorUtil::CollectActionRefPropertyIds(ref);
            for (const std::wstring& id : *names) {
                // An id is resolved in the scope of the DU that the action comes from, so the same
                // bracket name in two DUs can give two entries. Ids that resolve to nothing are
                // dropped.
                const std::wstring qualified = resolver->ResolvePropertyId(id, scope);
                if (!qualified.empty()) ids.insert(StringUtil::ToLowerAscii(qualified));
            }
        } else if (seedElement->GetType() == SeedElementType::ResultSequence) {
            VisitChildElements(ids, std::dynamic_pointer_cast<IResultSequence>(seedElement)->GetChildElements(), resolver);
        }
    }
}

}  // namespace

void DumpSequence(const std::shared_ptr<IRootSequence>& root) {
    InstallLog::Info("*** SEQUENCE DUMP ***");
    InstallLog::Info("RootSequence <0>");
    // The prefix "0" matches the fixed root label above, so the first child is <0, 0>.
    DumpSequenceChildren(root->getChildElements(), L"0", 1, 0);
    InstallLog::Info("*** END SEQUENCE DUMP ***");
}

void VisitSequenceElements(std::set<std::wstring>& ids, const std::shared_ptr<IRootSequence>& root,
                           const std::shared_ptr<IPropertyResolver>& resolver) {
    VisitChildElements(ids, root->getChildElements(), resolver);
}

}  // namespace SequenceDump
