// ProgressMonitor.h — the exported factory of the library's progress windows.
#pragma once

#include <zavrel/dialogs/FrollinExport.h>

#include <zavrel/core/progress/IProgressMonitor.h>

#include <memory>
#include <string>

class IStringResolver;

/// A progress monitor without its window yet (beginTask makes it): with `style` 1 the small
/// window (task name and a wait animation, no cancel; only `caption` is kept), with any other
/// style the full window (template 4521: banner "<imageFolder><imageFile>", task and sub-task
/// names, a smoothed bar and a Cancel button that asks the confirmation with the last four
/// texts). `keepAlive` is kept for the monitor's life and not used. beginTask and done run on
/// the thread that pumps the window's messages (the engine's UI thread); the other operations
/// may come from any thread. No exception leaves it: a failure is logged and the answer is null.
extern "C" FROLLIN_API std::shared_ptr<IProgressMonitor> GetProgressMonitor(
    const std::wstring& caption, const std::wstring& imageFolder, const std::wstring& imageFile,
    const std::wstring& cancelText, const std::wstring& confirmationCaption, const std::wstring& confirmationMessage,
    const std::wstring& resumeText, const std::wstring& exitText, std::shared_ptr<IStringResolver> keepAlive,
    int style) noexcept;
