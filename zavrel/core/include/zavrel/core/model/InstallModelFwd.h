// InstallModelFwd.h — forward declarations of the install model's element and data types
// whose full definitions live with their own readers (product sequences, pages of the new
// kind, validators, DU seeds). Containers of shared pointers to these types can be declared
// and passed around without the definitions.
#pragma once

/// Extra disk cost a DU declares: a root folder property and a cost (a plain record).
struct ExtraDiskCostInfo;

namespace InstallModel {

// Seed elements that only one seed kind has, and the sequences the executors compute.
class IRootSequence;
class ISequenceDeclaration;
class ISequenceRef;
class IResultAction;
class IResultSequence;
class IBranch;
class IDialogRef;
class IProductSequence;
class IDialogDeclaration2;
class IValidatorDeclaration;
class IValidatorRef;
class IDialogRef2;

// Declaration and data classes of the product and DU seeds.
class IPropertyDeclarationRef;
class IRequiredDUData;
/// A DU's action-framework data (a plain record).
struct IAFData;

}  // namespace InstallModel
