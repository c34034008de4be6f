// The settings dialog: what it shows, cancel, confirm and the files it writes.

#include "app.h"
#include "app_test_support.h"

#include "support/modal.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using apptest::readFile;
using apptest::writeFile;

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::startUpOnce();
        scratch_ = std::make_unique<apptest::ScratchDirectory>();
        kiv::app::connectionSettings() = {"old-host", "old-user", "old-db", "old-pw"};
        writeFile("sql.server.dat", "old-host\x1A");
        writeFile("sql.user.dat", "old-user");
        writeFile("sql.database.dat", "old-db");
        writeFile("sql.password.dat", "\x91\x94\x9C\xD3\x90\x89");
    }
    void TearDown() override
    {
        scratch_.reset();
        apptest::useTestServer();
    }

    std::unique_ptr<apptest::ScratchDirectory> scratch_;
};

mode_t permissions(const char* name)
{
    struct stat info {};
    EXPECT_EQ(::stat(name, &info), 0) << name;
    return info.st_mode & 07777;
}

TEST_F(SettingsDialogTest, ShowsTheCurrentSettingsAndCancelChangesNothing)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "closed with its close box" : "Cancelar");
        apptest::SeenDialog seen;
        {
            kivtest::ModalAnswerer answerer;
            answerer.then([&](QWidget* dialog) {
                seen = apptest::describeDialog(dialog);
                if (closeBox)
                    dialog->close();
                else
                    kivtest::pressButton(dialog, "Cancelar");
            });
            apptest::click("Main", "LOGIN");
        }
        EXPECT_EQ(seen.title, "Set Connection Params");
        EXPECT_EQ(seen.labels, (QStringList{"Server:", "User:", "Database", "Password"}));
        EXPECT_EQ(seen.values, (QStringList{"old-host", "old-user", "old-db", "old-pw"}));
        EXPECT_EQ(seen.maxLengths, (std::vector<int>{32, 32, 32, 32}));
        EXPECT_EQ(seen.masked, (std::vector<bool>{false, false, false, true}));
        EXPECT_EQ(seen.buttons, (QStringList{"Aceptar", "Cancelar"}));

        const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
        EXPECT_EQ(settings.server, "old-host");
        EXPECT_EQ(settings.password, "old-pw");
        EXPECT_EQ(readFile("sql.server.dat"), "old-host\x1A");
        EXPECT_EQ(readFile("sql.password.dat"), "\x91\x94\x9C\xD3\x90\x89");
    }
}

TEST_F(SettingsDialogTest, ConfirmKeepsValuesAsTypedAndRewritesAllFourFiles)
{
    ASSERT_EQ(::chmod("sql.password.dat", 0644), 0);
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* dialog) {
            apptest::fillAndAccept(dialog, {" new-host ", "new-user", "new-db", " p w "});
        });
        apptest::click("Main", "LOGIN");
    }
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    EXPECT_EQ(settings.server, " new-host ");
    EXPECT_EQ(settings.user, "new-user");
    EXPECT_EQ(settings.database, "new-db");
    EXPECT_EQ(settings.password, " p w ");

    EXPECT_EQ(readFile("sql.server.dat"), " new-host ");
    EXPECT_EQ(readFile("sql.user.dat"), "new-user");
    EXPECT_EQ(readFile("sql.database.dat"), "new-db");
    EXPECT_EQ(readFile("sql.password.dat"), "\xE0\x90\xE0\x89\xE0");
    EXPECT_EQ(permissions("sql.password.dat"), 0600u) << "was 0644 before";

    // What the next start makes of them: the blanks of the server go, those
    // of the password stay.
    EXPECT_EQ(kiv::app::readSettingFile("sql.server.dat", false), "new-host");
    EXPECT_EQ(kiv::app::readSettingFile("sql.password.dat", true), " p w ");
}

TEST_F(SettingsDialogTest, ConfirmWithoutChangesStillWritesEveryFile)
{
    for (const char* name : {"sql.server.dat", "sql.user.dat", "sql.database.dat", "sql.password.dat"})
        std::remove(name);
    kiv::app::connectionSettings().password = "";
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([](QWidget* dialog) { kivtest::pressButton(dialog, "Aceptar"); });
        apptest::click("Main", "LOGIN");
    }
    EXPECT_EQ(readFile("sql.server.dat"), "old-host");
    EXPECT_EQ(readFile("sql.user.dat"), "old-user");
    EXPECT_EQ(readFile("sql.database.dat"), "old-db");
    EXPECT_EQ(readFile("sql.password.dat"), "") << "an empty password gives an empty file";
    EXPECT_EQ(permissions("sql.password.dat"), 0600u);
}

TEST_F(SettingsDialogTest, AFileThatCannotBeWrittenIsSkippedSilently)
{
    std::remove("sql.user.dat");
    std::filesystem::create_directory("sql.user.dat");
    {
        kivtest::ModalAnswerer answerer; // no box may appear
        answerer.then([](QWidget* dialog) { apptest::fillAndAccept(dialog, {"h2", "u2", "d2", "p2"}); });
        apptest::click("Main", "LOGIN");
    }
    EXPECT_EQ(kiv::app::connectionSettings().user, "u2");
    EXPECT_EQ(readFile("sql.server.dat"), "h2");
    EXPECT_EQ(readFile("sql.database.dat"), "d2");
    EXPECT_EQ(kiv::app::readSettingFile("sql.password.dat", true), "p2");
}

// In a working directory where no file can be created the dialog still
// takes the new settings for the run, and reports nothing.
TEST_F(SettingsDialogTest, AnUnwritableDirectoryKeepsTheSettingsForTheRunSilently)
{
    const std::string parent = std::filesystem::path(scratch_->path()).parent_path().string();
    apptest::makeCurrentDirectoryUnwritable();
    {
        kivtest::ModalAnswerer answerer; // no box may appear
        answerer.then([](QWidget* dialog) { apptest::fillAndAccept(dialog, {"h3", "u3", "d3", "p3"}); });
        apptest::click("Main", "LOGIN");
    }
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    EXPECT_EQ(settings.server, "h3");
    EXPECT_EQ(settings.user, "u3");
    EXPECT_EQ(settings.database, "d3");
    EXPECT_EQ(settings.password, "p3");
    EXPECT_FALSE(std::filesystem::exists(parent + "/sql.server.dat")) << "written somewhere else";
}

} // namespace
