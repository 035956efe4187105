// InstallDeltaTest.cpp — the install delta: twelve lists of four types, each made by name and
// handed out read only under its own name.
#include <zavrel/core/state/InstallDelta.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

template <class Pointer>
constexpr bool kReadOnly = std::is_const_v<typename Pointer::element_type>;

// No caller can change the lists of a delta it was handed.
static_assert(kReadOnly<decltype(std::declval<const IInstallDelta&>().GetDUsToInstall())>);
static_assert(kReadOnly<decltype(std::declval<const IInstallDelta&>().GetInstancesToInstall())>);
static_assert(kReadOnly<decltype(std::declval<const IInstallDelta&>().GetEnabledInstallEntriesToAdd())>);
static_assert(kReadOnly<decltype(std::declval<const IInstallDelta&>().GetInstallEntryDUsToAdd())>);
// The lists are given by name only: two lists of one type in a row do not make a delta.
static_assert(!std::is_constructible_v<InstallDelta, std::shared_ptr<RevisionedIDList>,
                                       std::shared_ptr<RevisionedIDList>>);

// Lists of one type could be wired to each other's getter without any compiler noticing.
TEST(InstallDeltaTest, EachListIsHandedOutUnderItsOwnName) {
    const InstallDelta::Fields fields{
        .dusToInstall = std::make_shared<const RevisionedIDList>(),
        .dusToUninstall = std::make_shared<const RevisionedIDList>(),
        .instancesToInstall = std::make_shared<const InstanceEntryPairList>(),
        .instancesToUninstall = std::make_shared<const InstanceEntryPairList>(),
        .enabledEntriesToAdd = std::make_shared<const InstallEntryList>(),
        .enabledEntriesToRemove = std::make_shared<const InstallEntryList>(),
        .disabledEntriesToAdd = std::make_shared<const InstallEntryList>(),
        .disabledEntriesToRemove = std::make_shared<const InstallEntryList>(),
        .entryDUsToAdd = std::make_shared<const InstallEntryDUPairList>(),
        .entryDUsToRemove = std::make_shared<const InstallEntryDUPairList>(),
        .allEntryDUsToAdd = std::make_shared<const RevisionedIDList>(),
        .allEntryDUsToRemove = std::make_shared<const RevisionedIDList>(),
    };
    const InstallDelta delta(fields);
    struct Case {
        const char* name;
        const void* handedOut;
        const void* given;
    };
    const Case cases[] = {
        {"DUs to install", delta.GetDUsToInstall().get(), fields.dusToInstall.get()},
        {"DUs to uninstall", delta.GetDUsToUninstall().get(), fields.dusToUninstall.get()},
        {"instances to install", delta.GetInstancesToInstall().get(), fields.instancesToInstall.get()},
        {"instances to uninstall", delta.GetInstancesToUninstall().get(), fields.instancesToUninstall.get()},
        {"enabled entries to add", delta.GetEnabledInstallEntriesToAdd().get(), fields.enabledEntriesToAdd.get()},
        {"enabled entries to remove", delta.GetEnabledInstallEntriesToRemove().get(),
         fields.enabledEntriesToRemove.get()},
        {"disabled entries to add", delta.GetDisabledInstallEntriesToAdd().get(), fields.disabledEntriesToAdd.get()},
        {"disabled entries to remove", delta.GetDisabledInstallEntriesToRemove().get(),
         fields.disabledEntriesToRemove.get()},
        {"entry DUs to add", delta.GetInstallEntryDUsToAdd().get(), fields.entryDUsToAdd.get()},
        {"entry DUs to remove", delta.GetInstallEntryDUsToRemove().get(), fields.entryDUsToRemove.get()},
        {"all entry DUs to add", delta.GetEntryDUsToAdd().get(), fields.allEntryDUsToAdd.get()},
        {"all entry DUs to remove", delta.GetEntryDUsToRemove().get(), fields.allEntryDUsToRemove.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.handedOut, c.given);
    }

    // A list left out stays null; it is not made up as an empty one.
    const InstallDelta partial(InstallDelta::Fields{.dusToInstall = fields.dusToInstall});
    EXPECT_EQ(partial.GetDUsToInstall(), fields.dusToInstall);
    EXPECT_EQ(partial.GetDUsToUninstall(), nullptr);
    EXPECT_EQ(partial.GetEntryDUsToRemove(), nullptr);
}

}  // namespace
