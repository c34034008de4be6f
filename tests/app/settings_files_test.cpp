// The settings files as start-up reads them.

#include "app_test_support.h"
#include "settings_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
