#pragma once

// Every text the driver writes for the user, in English and Spanish, chosen
// by the process language when the text is made; and the one way the driver
// writes a number of seconds, so that no box says "2.5 s" in one sentence
// and "2,5 s" in the next.

#include <chrono>
#include <string>
#include <string_view>

namespace kiv::sqltab {

enum class DriverText {
    NoAnswerWithin,        // %1: seconds
    StoppedAfter,          // %1: seconds
    StatementStoppedAfter, // %1: seconds
    MayStillRunAfter,      // %1: seconds
    NoTlsOffered,          //
    OptionFilesAskFor,     // %1: what (one of the next four, joined)
    SignedByCaFile,        // %1: path
    SignedByCaDirectory,   // %1: path
    SignedBySystemCa,      //
    IssuedForHost,         // %1: host name
    PasswordNeedsTls,      //
    NodeNotReady,          // %1: what the node said
    SettingHoldsNul,       //
    OutOfMemory,           //
    IllegalAlias,          //
    AliasInUse,            //
    EmptyTlsFile,          // %1: the option's name
};

// The text in the process language, "%1" replaced by `argument`.
std::string driverText(DriverText text, std::string_view argument = {});

// A number of seconds as the texts above show it: whole seconds without
// decimals, otherwise rounded up to tenths with the language's decimal sign
// ("2.5" or "2,5").
std::string secondsText(std::chrono::milliseconds duration);

} // namespace kiv::sqltab
