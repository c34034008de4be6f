#pragma once

// Every text the class, the driver, the kit and the program write for the
// user, in each language of the class's catalogue: one table keyed by text
// and language (text_table.cpp), English where an id names no language. A
// new language is a new block of that one file (and Qt's own .qm for the
// standard buttons of message boxes). The server's and the client library's
// words are never in it: they are shown as they come.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

enum class TextId {
    // The class's catalogue, entries 1 to 14 in this order: fixed texts of
    // the system, which some languages keep in English.
    CatalogueConnecting,
    CatalogueConnectionError,
    CatalogueProcessing,
    CatalogueColumnType,
    CatalogueInsertTable,
    CatalogueInsertHash,
    CatalogueDeleteTable,
    CatalogueDeleteWhere,
    CatalogueUpdateTable,
    CatalogueUpdateWhere,
    CatalogueUpdateHash,
    CatalogueExecUndefined,
    CatalogueSqlError,
    CatalogueShowMessageParam,

    // The class's lines under a server's error where the user can act on it.
    OutcomeUnknown,        // a write sent and not answered
    ChangeConflict,        // a deadlock or a cluster's certification conflict
    NotReadyForChanges,    // a cluster node that cannot take statements, after a write
    NotReadyForStatements, // the same, after a read

    // The driver's.
    NoAnswerWithin,        // %1: seconds
    StoppedAfter,          // %1: seconds
    StatementStoppedAfter, // %1: seconds
    MayStillRunAfter,      // %1: seconds
    NoTlsOffered,
    OptionFilesAskFor,   // %1: what (SignedBy... then IssuedForHost), after the library's reason
    SignedByCaFile,      // %1: path
    SignedByCaDirectory, // %1: path
    SignedBySystemCa,
    IssuedForHost, // %1: host name
    PasswordNeedsTls,
    NodeNotReady, // %1: what the node said
    SettingHoldsNul,
    ReadStoppedByUser, // a read the user cancelled, stopped on the server
    RowsReceived,      // %1: rows so far, as digitGroups() writes it
    CancelCaption,     // the button that stops a read
    ListNotReadAgain,  // %1: the count as listed before (ItemsListed...)
    OutOfMemory,
    IllegalAlias,
    AliasInUse,
    NotConnected,
    InvalidFieldType,
    NoFieldNumber,    // %1: number, %2: alias
    NoFieldNamed,     // %1: name, %2: alias
    NumberOutOfRange, // %1: the number as the server sent it, %2: field name
    RowTooBig,
    DecimalSign,           // the one character between whole seconds and tenths
    ServerBracketUnclosed, // %1: the server as written
    ServerNoAddress,       // %1: the server as written
    ServerOnlyPortAfter,   // %1: the server as written
    ServerNoHost,          // %1: the server as written
    ServerNotHost,         // %1: the server as written
    ServerPortRange,       // %1: the server as written
    ServerListEmptyEntry,
    EmptyTlsFile, // %1: the option's name

    // The driver's reasons for refusing the MySQL option files; option
    // names and values, paths and the system's own reasons stay as written.
    OptionAmbiguous,      // %1: name, %2: the options it could be
    OptionUnknown,        // %1: name
    OptionWithoutDashes,  // after OptionUnknown
    OptionTakesNoValue,   // %1: name
    OptionShowsAndStops,  // %1: name, %2: what the client would show
    OptionNeedsDebugging, // %1: name
    OptionNeedsValue,     // %1: name
    OptionProtocol,       // %1: name=value
    OptionPortRange,      // %1: name
    OptionWholeSeconds,   // %1: name
    OptionNotNumber,      // %1: name=value
    OptionNotSwitch,      // %1: name=value
    OptionFileLine,       // %1: path, %2: line number
    OptionFileNameTooLong,
    OptionFilesRepeat,    // %1: how many files
    OptionFileUnreadable, // %1: the system's reason
    OptionFileIsDirectory,
    OptionFileIsPipe,
    OptionFileTooBig,
    OptionFileWouldWait,
    OptionFilesTooMuch,
    OptionIncludeNamesNothing, // %1: include or includedir
    OptionGroupUnclosed,
    OptionBeforeGroup,
    OptionByteOrderMark,       // after OptionBeforeGroup
    OptionLinesRepeat,         // %1: how many lines
    OptionDirectoryUnreadable, // %1: path, %2: the system's reason

    // The kit's.
    ButtonAccept,
    ButtonCancel,
    KeptTooLongOne,  // %1: the field's label
    KeptTooLongMany, // %1: the fields' labels, joined by ", "
    ProgramErrorTitle,
    UnhandledError, // %1: what the exception said
    UnhandledErrorOfUnknownKind,
    // What a program did wrong in defining or using its windows: names stay as written.
    WindowAlreadyDefined,  // %1: window
    SecondMainWindow,      // %1: window
    WindowNotDefined,      // %1: window
    ControlNotDefined,     // %1: control, %2: window
    ControlAlreadyDefined, // %1: control, %2: window
    ControlOfOtherKind,    // %1: control, %2: window, %3: its kind, %4: the kind asked for
    KindButton,
    KindLabel,
    KindGrid,
    GridItemCount, // %1: grid, %2: window, %3: texts given, %4: columns
    GridNoColumn,  // %1: grid, %2: window, %3: the column asked for
    GridWithoutFormat,
    GridTooManyRows,
    // A grid's find line.
    FindPrompt,    // in the empty line
    FindRowOf,     // %1: which row found, %2: of how many, as digitGroups() writes them
    FindRowsFound, // %1: rows found, the selected row not among them
    FindNoRows,

    // The program's.
    ItemHasNoCode,
    ItemNotFound,
    SettingNotSavedTo, // %1: file name, %2: reason
    UnknownError,
    LinkToDirectory,
    LinkToFifo,
    LinkToSocket,
    LinkToDevice,
    LinkToNoFile,
    EntryWholeNumber,   // %1: what was typed, %2: digits
    EntryDecimalNumber, // %1: what was typed, %2: digits, %3: decimals
    EntryTooLong,       // %1: what was typed, %2: characters
    CreateTableLoses,
    DeleteLoses, // %1: code, %2: description
    TableMissing,
    NoSettings,
    SettingsNotSaved,    // %1: reason
    ItemsListedOne,      // %1: the count (1), as digitGroups() writes it
    ItemsListedMany,     // %1: the count, as digitGroups() writes it
    DigitGroupSeparator, // between groups of three digits of a count

    Count // not a text: the number of them
};

inline constexpr std::size_t kTextCount = static_cast<std::size_t>(TextId::Count);

// The language codes of the table, in the order in which they are tried;
// English first.
std::span<const std::string_view> textLanguages();

// The code among textLanguages() that `language` begins with (compared byte
// by byte and case-sensitively, as isLanguage does: only the first two
// letters of a longer id count), the first that matches; "" when none does.
std::string_view textLanguageOf(std::string_view language);

// The text in `language`, chosen as textLanguageOf does; the English text
// when no code matches. Placeholders (%1, %2, ...) are left in.
std::string_view textIn(TextId id, std::string_view language);

// `pattern` with %1 replaced by the first argument, %2 by the second and so
// on, in one pass (an argument's own "%2" stays as it is); a placeholder
// without an argument is left in.
std::string filledText(std::string_view pattern, std::initializer_list<std::string_view> arguments);

// The text in the process language, placeholders filled.
std::string text(TextId id, std::initializer_list<std::string_view> arguments = {});

// A count with its digits in groups of three, as the process language
// writes them: 1,000,002 in English, 1.000.002 in Spanish.
std::string digitGroups(std::uint64_t count);

// The same, with arguments of any type a std::string_view is made from.
template <typename... Arguments>
requires(sizeof...(Arguments) > 0) std::string text(TextId id, const Arguments&... arguments)
{
    return text(id, {std::string_view(arguments)...});
}

} // namespace kiv
