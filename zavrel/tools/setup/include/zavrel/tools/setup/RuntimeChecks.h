// RuntimeChecks.h — whether the private runtime folders must travel with the engine copy: the
// 2005 runtime redistributables as the machine's installed-product records know them.
#pragma once

namespace setuptool {

class BootstrapLog;

/// Product code of the 32-bit runtime redistributable.
inline constexpr const wchar_t* kVcRedist32ProductCode = L"{710f4c1c-cc18-4c49-8cbf-51240c89a1a2}";
/// Product code of the 64-bit runtime redistributable.
inline constexpr const wchar_t* kVcRedist64ProductCode = L"{ad8a2fa1-06e7-4b0d-927d-6e54b3d31028}";

/// True when the 32-bit redistributable is installed (for this user or another one).
bool Is32BitVCRedistInstalled();

/// True when the 64-bit runtime folders must travel with the copy: a 64-bit Windows without the
/// 64-bit redistributable, or a machine that cannot answer the question (logged). A 32-bit
/// Windows answers false without asking for the product.
bool Is64BitVCRedistMissing(BootstrapLog& log);

}  // namespace setuptool
