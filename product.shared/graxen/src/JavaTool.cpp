// JavaTool.cpp — the Java runtime and archive paths of the validators that run Java tools.
#include "JavaTool.h"

#include "ValidatorFrame.h"

namespace graxen {

std::wstring JavaFolder(IValidatorContext& context, const std::wstring& duFolderProperty) {
    const std::shared_ptr<std::wstring> given = context.GetArgument(L"JavaPath");
    if (given) return *given;
    return Argument(context, duFolderProperty);
}

std::wstring JavaProgram(const std::wstring& javaFolder) { return L"\"" + javaFolder + L"\\jre\\bin\\java.exe\""; }

std::wstring ActionsArchive(IValidatorContext& context, const std::wstring& archiveName) {
    return Argument(context, L"$du.actionsdir") + Argument(context, L"$file.separator") + archiveName;
}

}  // namespace graxen
