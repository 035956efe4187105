// Transformer.h — the base of the OEM tool's XML transforms: a map of DU renames and the
// operations that rewrite DU references in a document through it.
//
// A Transformer is both an ITransform (a product seed or product sequences file, result not
// reported) and an ISeedTransform (a DU seed; true when something changed). The two `apply`
// operations differ only in their result, so each is implemented through a part class of its
// own; callers reach them through the interface they hold.
#pragma once

#include <zavrel/tools/oemparser/ISeedTransform.h>
#include <zavrel/tools/oemparser/ITransform.h>

#include <zavrel/core/model/RefID.h>

#include <map>
#include <string>

namespace OemParser {

namespace transform_parts {

/// Implements ITransform::apply through applyToDocument.
class DocumentPart : public ITransform {
public:
    void apply(xercesc::DOMDocument* document) final { applyToDocument(document); }

protected:
    virtual void applyToDocument(xercesc::DOMDocument* document) = 0;
};

/// Implements ISeedTransform::apply through applyToSeed.
class SeedPart : public ISeedTransform {
public:
    bool apply(xercesc::DOMDocument* document) final { return applyToSeed(document); }

protected:
    virtual bool applyToSeed(xercesc::DOMDocument* document) = 0;
};

}  // namespace transform_parts

class Transformer : public transform_parts::DocumentPart, public transform_parts::SeedPart {
public:
    Transformer() = default;
    ~Transformer() override = default;

    /// Adds a rename; an entry already present for the source id stays.
    void addRename(const RefID& source, const RefID& target);
    /// The target of a source id; the empty id when there is none.
    RefID renameTarget(const RefID& source) const;

    /// Rewrites the attribute of every element of that name whose value, read as a DU reference
    /// id, is mapped. True when at least one attribute was rewritten; false, after an error
    /// line, when the document has no such element list.
    virtual bool renameDURefs(const XMLCh* elementName, const XMLCh* attributeName, xercesc::DOMDocument* document);
    /// Renames the DU ids of the seed's actions; here only renameActionDURefs.
    virtual bool transformActions(const XMLCh* elementName, const XMLCh* attributeName,
                                  xercesc::DOMDocument* document);
    /// As renameDURefs for attributes holding resolved ids: the reference part is looked up and
    /// the object model kept. A value that is not a four-part id is reported and skipped.
    virtual bool renameActionDURefs(const XMLCh* elementName, const XMLCh* attributeName,
                                    xercesc::DOMDocument* document);

protected:
    /// Traces the map, then renames the "ref" of every "deploymentUnitRef".
    void applyToDocument(xercesc::DOMDocument* document) override;
    /// Renames the "ref" of every "requiredDeploymentUnit" and the actions' "id" of every
    /// "deploymentUnit"; both always run.
    bool applyToSeed(xercesc::DOMDocument* document) override;

private:
    /// The map entry of a source id text, or null.
    const RefID* findTarget(const std::wstring& sourceText) const;

    // Keyed by the source id's text: plain, case-sensitive order of the id texts.
    std::map<std::wstring, RefID, std::less<>> renames_;
};

}  // namespace OemParser
