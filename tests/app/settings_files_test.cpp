// The settings files as start-up reads them.

#include "app_test_support.h"
#include "settings_files.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using apptest::ScratchDirectory;
using apptest::writeFile;

struct ReadCase {
    const char* name;
    std::optional<std::string> content; // nothing: no file
    bool isPassword;
    std::string expected;
};

std::string allBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

const ReadCase kReadCases[] = {
    {"missing file", std::nullopt, false, ""},
    {"missing password file", std::nullopt, true, ""},
    {"empty file", std::string(), false, ""},
    {"empty password file", std::string(), true, ""},
    {"plain host", std::string("db.example.org"), false, "db.example.org"},
    {"one final 0x1A dropped", std::string("host\x1A"), false, "host"},
    {"only one 0x1A dropped", std::string("host\x1A\x1A"), false, "host\x1A"},
    {"0x1A inside kept", std::string("ho\x1Ast"), false, "ho\x1Ast"},
    {"two blanks around a host", std::string("  host  "), false, "host"},
    {"host with CR LF keeps them", std::string("host\r\n"), false, "host\r\n"},
    {"trailing tab kept", std::string("host\t"), false, "host\t"},
    {"leading tab CR LF blank dropped", std::string("\t\r\n host"), false, "host"},
    {"blanks before the 0x1A trimmed", std::string(" host  \x1A"), false, "host"},
    {"password stored descended", std::string("\x9F\x9E\x9D"), true, "abc"},
    // The stored form is trimmed before the transform is undone.
    {"password: stored 0x1A, blanks, tab, CR, LF removed", std::string("\x20\x09\x0D\x0A\x9F\x9E\x9D\x20\x20\x1A"),
     true, "abc"},
    {"password: inner and final blanks survive (stored 0xE0)", std::string("\x9F\xE0\x9E\xE0"), true, "a b "},
    {"password: a stored leading blank is trimmed away", std::string("\x20\x9F"), true, "a"},
    {"password: trailing stored CR LF stay", std::string("\x9F\x0D\x0A"), true, "a\xF3\xF6"},
    {"password: zero byte stays zero", std::string("\x9F\x00\x9E", 3), true, std::string("a\0b", 3)},
    {"binary: every byte value, kept whole", allBytes(), false, allBytes()},
    {"the largest file that can hold a setting", std::string(std::size_t{64} * 1024, 'h'), false,
     std::string(std::size_t{64} * 1024, 'h')},
    {"one byte more is no settings file", std::string(64 * 1024 + 1, 'h'), false, ""},
};

TEST(SettingsFileRead, FollowsEveryRule)
{
    for (const ReadCase& test : kReadCases) {
        SCOPED_TRACE(test.name);
        ScratchDirectory scratch;
        const std::string name = test.isPassword ? "sql.password.dat" : "sql.server.dat";
        if (test.content)
            writeFile(name, *test.content);
        EXPECT_EQ(kiv::app::readSettingFile(name, test.isPassword), test.expected);
    }
}

TEST(SettingsFileRead, WhatIsNoReadableFileGivesEmpty)
{
    for (const apptest::OddFile& odd : apptest::oddFiles()) {
        SCOPED_TRACE(odd.name);
        ScratchDirectory scratch;
        odd.make("sql.user.dat");
        EXPECT_EQ(kiv::app::readSettingFile("sql.user.dat", false), "");
        EXPECT_EQ(kiv::app::readSettingFile("sql.user.dat", true), "");
    }
    // Without read permission: unreadable, except for the superuser, who
    // reads it like any file.
    ScratchDirectory scratch;
    writeFile("sql.user.dat", "someone");
    ASSERT_EQ(::chmod("sql.user.dat", 0), 0);
    EXPECT_EQ(kiv::app::readSettingFile("sql.user.dat", false), ::geteuid() == 0 ? "someone" : "");
}

// Another user can plant a link in a sticky directory that anyone may write
// to (/tmp), leading to a file of the user who runs the program. Saving
// through it follows it only where the kernel's protected_symlinks would: a
// link of the running user's or of the directory's owner, or any link
// outside such a directory; otherwise the save is refused, naming the link,
// and the file it leads to keeps its content.
TEST(SettingsFileWrite, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user's can only be made by root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr) << "no user nobody";
    const uid_t other = nobody->pw_uid;
    const uid_t self = ::geteuid();
    struct Case {
        const char* what;
        mode_t directoryMode;
        uid_t directoryOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky directory anyone may write to", 01777, self, other, false},
        {"the directory owner's link there", 01777, other, other, true},
        {"our own link there", 01777, other, self, true},
        {"another user's link in a directory anyone may write to, not sticky", 0777, self, other, true},
        {"another user's link in a sticky directory only its group may write to", 01775, self, other, true},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        writeFile("mine", "old");
        fs::create_directory("shared");
        ASSERT_EQ(::chmod("shared", c.directoryMode), 0);
        ASSERT_EQ(::chown("shared", c.directoryOwner, static_cast<gid_t>(-1)), 0);
        fs::create_symlink("../mine", "shared/sql.user.dat");
        ASSERT_EQ(::lchown("shared/sql.user.dat", c.linkOwner, static_cast<gid_t>(-1)), 0);
        // A link of ours in this directory leads to the planted one: each
        // link of the chain is judged where it sits.
        fs::create_symlink("shared/sql.user.dat", "sql.user.dat");

        std::string reason;
        const bool saved = kiv::app::writeSettingFile("sql.user.dat", "new", false, reason);
        EXPECT_EQ(saved, c.followed) << reason;
        EXPECT_EQ(apptest::readFile("mine"), c.followed ? "new" : "old");
        if (!c.followed) {
            EXPECT_NE(reason.find("The link shared/sql.user.dat "), std::string::npos) << reason;
        }
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("shared/sql.user.dat")));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("sql.user.dat")));
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3)
            << "no temporary file left behind";
    }
}

} // namespace
