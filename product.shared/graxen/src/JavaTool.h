// JavaTool.h — how the validators that run one of the product's Java archives find the Java
// runtime and the archive: shared by the agent lookup of Graxen and the logon check of
// GraxenOstriq, which builds this file too.
#pragma once

#include <zavrel/core/validation/ValidatorResult.h>

#include <string>

namespace graxen {

/// The folder under which "\jre\bin\java.exe" lies: the `JavaPath` argument when the context
/// answers it with a text (an empty one too), else the value of the Java runtime DU's folder
/// property `duFolderProperty`.
std::wstring JavaFolder(IValidatorContext& context, const std::wstring& duFolderProperty);

/// The Java program of a Java folder, between double quotes, as the first word of a command line.
std::wstring JavaProgram(const std::wstring& javaFolder);

/// The archive `archiveName` in the DU's actions folder: "$du.actionsdir", "$file.separator" and
/// the name, joined as they are.
std::wstring ActionsArchive(IValidatorContext& context, const std::wstring& archiveName);

}  // namespace graxen
