// The settings dialog: what it shows, cancel, confirm and the files it writes.

#include "app.h"
#include "app_test_support.h"

#include "core/text.h"
#include "kivsql/sql.h"
#include "sqltab/sqltab.h"
#include "support/modal.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the server takes: user names of up to 128 characters and database
// names of up to 64 (MariaDB's limits), and passwords far longer than a
// generated one.
constexpr int kLimits[] = {255, 128, 64, 1024};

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
                    // A paste beyond the limit is refused whole, so the
                    // entry is filled to its limit and then given one more.
                    entry->selectAll();
                    entry->insert(QString(kLimits[field - 1], QLatin1Char('x')));
                    entry->end(false);
                    entry->insert(QStringLiteral("y"));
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
        EXPECT_EQ(held, (std::vector<int>(std::begin(kLimits), std::end(kLimits)))) << "characters each entry takes";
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

// A server setting that every connect would refuse is not saved: the
// dialog says why on "Aceptar" and stays open holding what was typed; the
// corrected setting is saved. The reasons are the connect's own.
TEST_F(SettingsDialogTest, AServerSettingThatCannotWorkIsRefusedAndKeptForCorrection)
{
    struct Case {
        const char* what;
        QString server;
    };
    const Case cases[] = {
        {"a letter in the port", "db:33o6"},
        {"a port past 65535", "db:70000"},
        {"an empty entry of a list", "db1,,db2"},
        {"no host before the port", ":3306"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<kivtest::SeenBox> reason;
        QStringList heldAfter;
        {
            kivtest::ModalAnswerer answerer;
            answerer
                .then([&](QWidget* dialog) {
                    QTimer::singleShot(0, [&, dialog] {
                        apptest::fillAndAccept(dialog, {c.server, "new-user", "new-db", "pw"});
                        // The box has been answered; the dialog is still open.
                        heldAfter = apptest::describeDialog(dialog).values;
                        apptest::fillAndAccept(dialog, {"db:3306", "new-user", "new-db", "pw"});
                    });
                })
                .then([&](QWidget* box) {
                    if (auto* messageBox = qobject_cast<QMessageBox*>(box))
                        reason = kivtest::describe(messageBox);
                    kivtest::pressButton(box, "Aceptar");
                });
            apptest::click("Main", "LOGIN");
            EXPECT_EQ(answerer.unexpected(), 0);
        }
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->icon, "warning");
        EXPECT_EQ(reason->text.toStdString(), kiv::SQL::ServerSettingError(c.server.toStdString()));
        EXPECT_FALSE(reason->text.isEmpty());
        EXPECT_EQ(heldAfter, (QStringList{c.server, "new-user", "new-db", "pw"}));
        EXPECT_EQ(kiv::app::connectionSettings().server, "db:3306");
        EXPECT_EQ(readFile("sql.server.dat"), "db:3306");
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

// The box that tells which files could not be saved, one line each.
std::string notSaved(std::initializer_list<const char*> files, const std::string& reason)
{
    std::string text;
    for (const char* file : files) {
        if (!text.empty())
            text += '\n';
        text += std::string("No se ha podido guardar el par\u00e1metro en ") + file + ": " + reason;
    }
    return text;
}

std::string notSaved(std::initializer_list<const char*> files, int error)
{
    return notSaved(files, std::string(std::strerror(error)));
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

// What stands under a settings file's own name is replaced by the file
// itself: a FIFO is not waited on, and another user's file does not keep its
// owner and wide mode.
TEST_F(SettingsDialogTest, AFifoOrAnotherUsersFileUnderASettingsNameIsReplaced)
{
    struct Case {
        const char* what;
        std::function<void(const char*)> make;
        bool rootOnly = false;
    };
    const Case cases[] = {
        {"a FIFO without a reader", [](const char* name) { ASSERT_EQ(::mkfifo(name, 0600), 0); }},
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
    }
}

// Everything below the current directory by relative path: what each entry
// is, with a file's bytes and a link's text. Links to directories are also
// walked into, links to anything else are not followed.
std::map<std::string, std::string> tree()
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(".", fs::directory_options::follow_directory_symlink)) {
        const std::string name = entry.path().lexically_relative(".").string();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            entries[name] = "file " + readFile(name).value_or("(unreadable)");
        else if (fs::is_directory(status))
            entries[name] = "directory";
        else if (fs::is_fifo(status))
            entries[name] = "FIFO";
        else
            entries[name] = "something else";
    }
    return entries;
}

// A fresh directory on another file system than the current directory's
// (the shared-memory one), removed again with the object; the path is empty
// when there is no such file system.
class ForeignDirectory {
public:
    ForeignDirectory()
    {
        char pattern[] = "/dev/shm/kivapp-store.XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        struct stat here {};
        struct stat there {};
        if (::stat(".", &here) == 0 && ::stat(pattern, &there) == 0 && here.st_dev != there.st_dev)
            path_ = pattern;
        else
            ::rmdir(pattern);
    }
    ~ForeignDirectory()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ForeignDirectory(const ForeignDirectory&) = delete;
    ForeignDirectory& operator=(const ForeignDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Users keep settings files elsewhere behind symbolic links. The file at the
// end of the chain takes the new value and the links stay as they were; an
// end that cannot be a settings file is left alone and named in the box, and
// the files that are not links are saved all the same.
TEST_F(SettingsDialogTest, ALinkIsWrittenThroughToTheFileItLeadsTo)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        // Makes the settings name `name` lead to `target`, below the current
        // directory in "store", or fail to.
        std::function<void(const std::string& name, const std::string& target)> make;
        std::string reason; // in the box; empty when the value reaches the target
        // "store" on another file system: a file renamed into it must have
        // been made there.
        bool foreignStore = false;
    };
    const Case cases[] = {
        {"a link to a file in another directory, by its full path",
         [](const std::string& name, const std::string& target) {
             writeFile(target, "old");
             fs::create_symlink(fs::absolute(target), name);
         },
         ""},
        {"a relative link",
         [](const std::string& name, const std::string& target) {
             writeFile(target, "old");
             fs::create_symlink(target, name);
         },
         ""},
        // Taken from the working directory, the second link would lead
        // outside this one, where there is no "store".
        {"a chain of two links, the second relative to the directory it sits in",
         [](const std::string& name, const std::string& target) {
             writeFile(target, "old");
             fs::create_directory("hops");
             fs::create_symlink("hops/" + name, name);
             fs::create_symlink("../" + target, "hops/" + name);
         },
         ""},
        {"a relative link into a directory on another file system",
         [](const std::string& name, const std::string& target) {
             writeFile(target, "old");
             fs::create_symlink(target, name);
         },
         "", true},
        {"a dangling link",
         [](const std::string& name, const std::string& target) { fs::create_symlink(target, name); }, ""},
        {"a dangling link into a directory that is not there",
         [](const std::string& name, const std::string&) { fs::create_symlink("missing/" + name, name); },
         std::strerror(ENOENT)},
        {"a link loop",
         [](const std::string& name, const std::string&) {
             fs::create_symlink(name + ".other", name);
             fs::create_symlink(name, name + ".other");
         },
         std::strerror(ELOOP)},
        {"a link to a directory",
         [](const std::string& name, const std::string& target) {
             fs::create_directory(target);
             writeFile(target + "/inside", "kept");
             fs::create_symlink(target, name);
         },
         "El enlace lleva a un directorio, no a un fichero"},
        {"a link to a FIFO without a reader",
         [](const std::string& name, const std::string& target) {
             ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
             fs::create_symlink(target, name);
         },
         "El enlace lleva a una FIFO, no a un fichero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::ScratchDirectory scratch;
        std::optional<ForeignDirectory> foreign;
        if (c.foreignStore) {
            foreign.emplace();
            if (foreign->path().empty())
                continue; // no second file system here
            fs::create_directory_symlink(foreign->path(), "store");
        } else {
            fs::create_directory("store");
        }
        for (const std::string name : {"sql.user.dat", "sql.password.dat"})
            c.make(name, "store/" + name);
        // A password kept where others may read it is made owner-only.
        if (fs::is_regular_file(fs::symlink_status("store/sql.password.dat"))) {
            ASSERT_EQ(::chmod("store/sql.password.dat", 0644), 0);
        }
        std::map<std::string, std::string> expected = tree();

        const auto boxes = confirm({"h7", "u7", "d7", "p7"}, c.reason.empty() ? 0 : 1);

        expected["sql.server.dat"] = "file h7";
        expected["sql.database.dat"] = "file d7";
        if (c.reason.empty()) {
            EXPECT_TRUE(boxes.empty());
            expected["store/sql.user.dat"] = "file u7";
            expected["store/sql.password.dat"] = "file " + kiv::descend("p7");
            EXPECT_EQ(permissions("store/sql.password.dat"), 0600u);
            // The next start reads them through the links.
            EXPECT_EQ(kiv::app::readSettingFile("sql.user.dat", false), "u7");
            EXPECT_EQ(kiv::app::readSettingFile("sql.password.dat", true), "p7");
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text.toStdString(), notSaved({"sql.user.dat", "sql.password.dat"}, c.reason));
            EXPECT_EQ(boxes[0].icon, "warning");
        }
        EXPECT_EQ(tree(), expected) << "links kept, nothing else touched, no temporary file left behind";
        EXPECT_EQ(kiv::app::connectionSettings().password, "p7");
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
// old file keeps every byte, kept under its own name or where a link leads,
// and the next start still connects with it.
TEST_F(SettingsDialogTest, AFailedWriteKeepsTheOldPasswordWhole)
{
    const std::string stored = kiv::descend(kivtest::TestServer::password());
    ASSERT_GT(stored.size(), 4u);
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "behind a link into another directory" : "under its own name");
        apptest::ScratchDirectory scratch;
        const std::string kept = throughLink ? "secrets/kiv.pw" : "sql.password.dat";
        if (throughLink) {
            std::filesystem::create_directory("secrets");
            std::filesystem::create_symlink(kept, "sql.password.dat");
        }
        writeFile(kept, stored);
        std::map<std::string, std::string> expected = tree();
        std::vector<kivtest::SeenBox> boxes;
        {
            FileSizeLimit limit(4);
            boxes = confirm({"h6", "u6", "d6", "a much longer password"}, 1);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.toStdString(), notSaved({"sql.password.dat"}, EFBIG));
        EXPECT_EQ(kiv::app::connectionSettings().password, "a much longer password") << "for this run";
        expected["sql.server.dat"] = "file h6";
        expected["sql.user.dat"] = "file u6";
        expected["sql.database.dat"] = "file d6";
        EXPECT_EQ(tree(), expected) << "the old password whole, no temporary file left behind";

        const std::string password = kiv::app::readSettingFile("sql.password.dat", true);
        EXPECT_EQ(password, kivtest::TestServer::password());
        const int connection =
            kiv::sqltab::connect(kiv::sqltab::kBackendName, kivtest::TestServer::server(), kivtest::TestServer::user(),
                                 password, kivtest::TestServer::database());
        EXPECT_NE(connection, 0) << kiv::sqltab::lastErrorText();
        if (connection != 0)
            kiv::sqltab::disconnect(connection);
    }
}

} // namespace
