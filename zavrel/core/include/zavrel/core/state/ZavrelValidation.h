// ZavrelValidation.h — checks of the engine's input before it relies on it: at most one
// install-type option, a usable product model, and DUs whose 32-bit and 64-bit variants in the
// target state declare the same things.
//
// The first two are broken by the command line or the package, not by the program: the failed
// condition is logged as an assertion line and the run ends in order with
// InstallValidationException. The variant check only reports (logs, returns false).
#pragma once

#include <zavrel/core/CommandLineParser.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ISeedElement.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/shared/InstallException.h>

#include <memory>
#include <string>

class InstallValidationException : public InstallException {
public:
    static constexpr int Code = 2321;
    InstallValidationException() noexcept : InstallException(Code) {}
};

namespace ZavrelValidation {

/// None or one of `i`, `u`, `repair` and `resume`.
void ValidateInstallTypeArgs(const CommandLineParser& commandLine);
/// A product with a root feature and at most three root product sequences.
void ValidateProductModel(const std::shared_ptr<InstallModel::IProduct>& product);

/// True when no DU of the target state differs between its 32-bit and 64-bit variants.
bool CheckTargetStateVariants(const std::shared_ptr<IProcessedInstallState>& target);
bool CheckVariantsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                        const std::shared_ptr<InstallModel::IDeploymentUnit>& du64);
bool CheckDURefsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                      const std::shared_ptr<InstallModel::IDeploymentUnit>& du64);
bool CheckActionDeclarationsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                                  const std::shared_ptr<InstallModel::IDeploymentUnit>& du64);
bool CheckPropertyDeclarationsMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                                    const std::shared_ptr<InstallModel::IDeploymentUnit>& du64);
bool CheckSequencesMatch(const std::shared_ptr<InstallModel::IDeploymentUnit>& du32,
                         const std::shared_ptr<InstallModel::IDeploymentUnit>& du64);
/// The sequence declarations and non-empty sequence references of both lists, pairwise.
bool CheckSequenceDeclarationsMatchHelper(const std::shared_ptr<const InstallModel::DUSeedElementList>& list32,
                                          const std::shared_ptr<const InstallModel::DUSeedElementList>& list64);
/// Equal texts, a null pointer counting as the empty text.
bool SharedTextsEqual(const InstallModel::SeedText& a, const InstallModel::SeedText& b);

}  // namespace ZavrelValidation
