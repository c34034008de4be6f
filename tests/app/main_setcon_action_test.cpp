// The settings dialog: what it shows, cancel, confirm and the files it writes.

#include "app.h"
#include "app_test_support.h"

#include "core/text.h"
#include "sqltab/sqltab.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
        std::vector<int> held;
        {
            kivtest::ModalAnswerer answerer;
            answerer.then([&](QWidget* dialog) {
                seen = apptest::describeDialog(dialog);
                for (int field = 1; field <= 4; ++field) {
                    auto* entry = dialog->findChild<QLineEdit*>(QStringLiteral("field%1").arg(field));
                    entry->selectAll();
                    entry->insert(QString(300, QLatin1Char('x')));
                    held.push_back(static_cast<int>(entry->text().size()));
                }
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
        EXPECT_EQ(held, (std::vector<int>{255, 32, 32, 32})) << "characters each entry takes";
        EXPECT_EQ(seen.masked, (std::vector<bool>{false, false, false, true}));
        EXPECT_EQ(seen.buttons, (QStringList{"Aceptar", "Cancelar"}));

        const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
        EXPECT_EQ(settings.server, "old-host");
        EXPECT_EQ(settings.password, "old-pw");
        EXPECT_EQ(readFile("sql.server.dat"), "old-host\x1A");
        EXPECT_EQ(readFile("sql.password.dat"), "\x91\x94\x9C\xD3\x90\x89");
    }
}

TEST_F(SettingsDialogTest, AListOfServersIsKeptWhole)
{
    const std::string servers = "db1.shop.example:3307, db2.shop.example:3307, [2001:db8::7]:3306, 192.168.10.20";
    {
        kivtest::ModalAnswerer answerer;
        answerer.then([&](QWidget* dialog) {
            apptest::fillAndAccept(dialog, {QString::fromStdString(servers), "new-user", "new-db", "pw"});
        });
        apptest::click("Main", "LOGIN");
    }
    EXPECT_EQ(kiv::app::connectionSettings().server, servers);
    EXPECT_EQ(readFile("sql.server.dat"), servers);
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

// The box that tells which files could not be saved, one line each.
std::string notSaved(std::initializer_list<const char*> files, int error)
{
    std::string text;
    for (const char* file : files) {
        if (!text.empty())
            text += '\n';
        text += std::string("The setting could not be saved to ") + file + ": " + std::strerror(error);
    }
    return text;
}

// Accepts the settings dialog with four texts; the boxes that followed, each
// answered with "Aceptar".
std::vector<kivtest::SeenBox> confirm(const QStringList& texts, int boxes)
{
    kivtest::ModalAnswerer answerer;
    answerer.then([texts](QWidget* dialog) { apptest::fillAndAccept(dialog, texts); });
    for (int i = 0; i < boxes; ++i)
        answerer.thenBox("Aceptar");
    apptest::click("Main", "LOGIN");
    return answerer.seen();
}

std::vector<std::string> filesHere()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kSettingsFiles{"sql.database.dat", "sql.password.dat", "sql.server.dat", "sql.user.dat"};

// A directory is something that not even the superuser can replace by a
// file: the user is told, and the other three files are still written.
TEST_F(SettingsDialogTest, AFileThatCannotBeWrittenIsReportedAndTheOthersAreWritten)
{
    std::remove("sql.user.dat");
    std::filesystem::create_directory("sql.user.dat");
    writeFile("sql.user.dat/inside", "kept");
    const auto boxes = confirm({"h2", "u2", "d2", "p2"}, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), notSaved({"sql.user.dat"}, EISDIR));
    EXPECT_EQ(boxes[0].icon, "warning");
    EXPECT_EQ(kiv::app::connectionSettings().user, "u2");
    EXPECT_EQ(readFile("sql.server.dat"), "h2");
    EXPECT_EQ(readFile("sql.database.dat"), "d2");
    EXPECT_EQ(kiv::app::readSettingFile("sql.password.dat", true), "p2");
    EXPECT_EQ(readFile("sql.user.dat/inside"), "kept");
    EXPECT_EQ(filesHere(), kSettingsFiles) << "no temporary file left behind";
}

// In a working directory where no file can be created the dialog still
// takes the new settings for the run, and says that none could be saved.
// (It used to go on without a word, and the next start then used whatever
// the old files held.)
TEST_F(SettingsDialogTest, AnUnwritableDirectoryKeepsTheSettingsForTheRunAndSaysSo)
{
    const std::string parent = std::filesystem::path(scratch_->path()).parent_path().string();
    const int error = apptest::makeCurrentDirectoryUnwritable() == apptest::Unwritable::ReadOnly ? EACCES : ENOENT;
    const auto boxes = confirm({"h3", "u3", "d3", "p3"}, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(),
              notSaved({"sql.server.dat", "sql.user.dat", "sql.database.dat", "sql.password.dat"}, error));
    EXPECT_EQ(boxes[0].icon, "warning");
    const kiv::app::ConnectionSettings& settings = kiv::app::connectionSettings();
    EXPECT_EQ(settings.server, "h3");
    EXPECT_EQ(settings.user, "u3");
    EXPECT_EQ(settings.database, "d3");
    EXPECT_EQ(settings.password, "p3");
    EXPECT_FALSE(std::filesystem::exists(parent + "/sql.server.dat")) << "written somewhere else";
}

// Whatever stands under a settings file's name is replaced by the file
// itself: a FIFO is not waited on, a link is not followed into writing
// elsewhere, and another user's file does not keep its owner and wide mode.
TEST_F(SettingsDialogTest, WhatStandsUnderASettingsNameIsReplacedNotFollowed)
{
    struct Case {
        const char* what;
        std::function<void(const char*)> make;
        bool rootOnly = false;
    };
    const Case cases[] = {
        {"a FIFO without a reader", [](const char* name) { ASSERT_EQ(::mkfifo(name, 0600), 0); }},
        {"a link to a file elsewhere",
         [](const char* name) {
             writeFile("elsewhere", "not a setting");
             std::filesystem::create_symlink("elsewhere", name);
         }},
        {"a dangling link", [](const char* name) { std::filesystem::create_symlink("elsewhere", name); }},
        {"another user's file, mode 0666",
         [](const char* name) {
             writeFile(name, "theirs");
             ASSERT_EQ(::chown(name, 65534, 65534), 0);
             ASSERT_EQ(::chmod(name, 0666), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && ::geteuid() != 0)
            continue; // only the superuser can make a file of another user
        apptest::ScratchDirectory scratch;
        for (const char* name : {"sql.user.dat", "sql.password.dat"})
            c.make(name);
        const std::optional<std::string> elsewhere = readFile("elsewhere");
        confirm({"h4", "u4", "d4", "p4"}, 0);
        bool regular = true;
        for (const char* name : {"sql.user.dat", "sql.password.dat"}) {
            SCOPED_TRACE(name);
            struct stat info {};
            EXPECT_EQ(::lstat(name, &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_uid, ::geteuid());
            regular = regular && S_ISREG(info.st_mode);
        }
        if (!regular)
            continue; // reading a FIFO that is still there would wait for good
        EXPECT_EQ(readFile("sql.user.dat"), "u4");
        EXPECT_EQ(kiv::app::readSettingFile("sql.password.dat", true), "p4");
        EXPECT_EQ(permissions("sql.password.dat"), 0600u);
        EXPECT_EQ(readFile("elsewhere"), elsewhere) << "written through the link";
    }
}

// The files get the mode a new file gets; the password's is owner-only.
TEST_F(SettingsDialogTest, FilesTakeTheUmaskAndThePasswordStaysOwnerOnly)
{
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        const mode_t saved = ::umask(mask);
        confirm({"h5", "u5", "d5", "p5"}, 0);
        ::umask(saved);
        for (const char* name : {"sql.server.dat", "sql.user.dat", "sql.database.dat"})
            EXPECT_EQ(permissions(name), 0666u & ~mask) << name;
        EXPECT_EQ(permissions("sql.password.dat"), 0600u);
    }
}

// While the object lives, no file of this process may grow beyond `bytes`:
// a limit that the superuser is held to as well. A write past it fails with
// EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// The stored password is not lost when the new one cannot be written: the
// old file keeps every byte, and the next start still connects with it.
TEST_F(SettingsDialogTest, AFailedWriteKeepsTheOldPasswordWhole)
{
    const std::string stored = kiv::descend(kivtest::TestServer::password());
    writeFile("sql.password.dat", stored);
    ASSERT_GT(stored.size(), 4u);
    std::vector<kivtest::SeenBox> boxes;
    {
        FileSizeLimit limit(4);
        boxes = confirm({"h6", "u6", "d6", "a much longer password"}, 1);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), notSaved({"sql.password.dat"}, EFBIG));
    EXPECT_EQ(kiv::app::connectionSettings().password, "a much longer password") << "for this run";
    EXPECT_EQ(readFile("sql.server.dat"), "h6");
    EXPECT_EQ(readFile("sql.password.dat"), stored);
    EXPECT_EQ(filesHere(), kSettingsFiles) << "no temporary file left behind";

    const std::string password = kiv::app::readSettingFile("sql.password.dat", true);
    EXPECT_EQ(password, kivtest::TestServer::password());
    const int connection = kiv::sqltab::connect(kiv::sqltab::kBackendName, kivtest::TestServer::server(),
                                                kivtest::TestServer::user(), password, kivtest::TestServer::database());
    EXPECT_NE(connection, 0) << kiv::sqltab::lastErrorText();
    if (connection != 0)
        kiv::sqltab::disconnect(connection);
}

} // namespace
