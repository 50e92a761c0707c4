// The application's modules (plugins/ModuleLoader.h): found through the test
// program's run path, and what the program does when one is missing.

#include "core/SecureStore.h"
#include "plugins/ModuleLoader.h"
#include "plugins/http/HttpModule.h"
#include "plugins/keychain/KeychainModule.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

TEST(AppModules, EachModuleOpensFromTheBuildFolder)
{
    const struct {
        const char *file;
        const char *entryPoint;
    } modules[] = {
        {httpmodule::kFileName, httpmodule::kEntryPoint},
        {keychainmodule::kFileName, keychainmodule::kEntryPoint},
    };
    // The EXPECT check lets the loop go on, so one module that fails to open does not hide the
    // result for the other; the text in why says what went wrong.
    for (const auto &module : modules) {
        QString why;
        EXPECT_NE(moduleEntryPoint(QString::fromLatin1(module.file), module.entryPoint, &why), nullptr)
            << module.file << ": " << why.toStdString();
    }
}

TEST(AppModules, KeychainStoreWithoutItsModuleKeepsSecretsForThisRunOnly)
{
    // The second argument names a module file that is not there, so the store has to work without
    // a keychain.
    KeychainSecureStore store(QStringLiteral("Kivo Revaz tests"), QStringLiteral("kivo-keychain-missing.so"));
    // Reading a key before it is written gives no value, not an error, even with the module
    // missing.
    EXPECT_EQ(await(store.read(QStringLiteral("token"))), std::nullopt);
    EXPECT_FALSE(store.keepsSecretsAcrossRestarts());

    // Write, read and remove must still work within this one store object.
    await(store.write(QStringLiteral("token"), QStringLiteral("secret")));
    EXPECT_EQ(await(store.read(QStringLiteral("token"))), std::optional<QString>(QStringLiteral("secret")));
    await(store.remove(QStringLiteral("token")));
    EXPECT_EQ(await(store.read(QStringLiteral("token"))), std::nullopt);
}
