#include "kivsql/sql.h"

#include "sqlclass/catalogue.h"
#include "sqlclass/statement.h"

#include "core/text.h"
#include "core/text_table.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"
#include "sqltab/sqltab.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace kiv {

namespace {

constexpr std::string_view kMessageWindowName = "_KIV_BRIXSQL_";
constexpr std::string_view kMessageLabel = "Message";
constexpr std::string_view kStopButton = "Cancel";
constexpr const char* kTraceFile = "trace.log";

// Catalogue entries by role.
enum Entry : int {
    kConnecting = 1,
    kConnectionFailed = 2,
    kProcessing = 3,
    kColumnKind = 4,
    kInsertTable = 5,
    kInsertMap = 6,
    kDeleteTable = 7,
    kDeleteWhere = 8,
    kUpdateTable = 9,
    kUpdateWhere = 10,
    kUpdateMap = 11,
    kExecUndefined = 12,
    kBoxTitle = 13,
    kShowMessageKind = 14,
};

// The one progress window of the process, shared by every object: the first
// New defines it, later ones find it by name and leave it where it is.
void ensureMessageWindow(std::string_view name)
{
    if (gui::isWindowDefined(name))
        return;
    const gui::Rgb white{255, 255, 255};
    gui::defineWindow(name, gui::WindowKind::Popup, "", {0, 0, 400, 40}, white);
    gui::defineLabel(name, kMessageLabel, "", {3, 10, 380, 25}, /*bold=*/true, /*centred=*/true, white);
    // Offered below the text, the window growing to hold it, while a read
    // can be stopped.
    gui::defineButton(name, kStopButton, text(TextId::CancelCaption), {42, 150, 100, 26}, gui::Font{},
                      [] { sqltab::stopRead(); });
    gui::endDefinition(name);
    gui::setVisible(name, kStopButton, false);
    gui::center(name);
}

// The progress window of the Select in progress, with what it said when the
// read began; none while no Select shows one.
struct ReadShown {
    std::string window;
    std::string text;
    bool offered = false; // the rows and the stop button are shown
    std::uint64_t rowsShown = 0;
};
std::optional<ReadShown>& readShown()
{
    static std::optional<ReadShown> shown;
    return shown;
}

// A read that takes longer than this offers its rows so far and a way to
// stop it.
constexpr std::chrono::milliseconds kReadOffersStopAfter{500};

// The driver's waits give the windows their turn here. While a Select that
// shows its progress window has read for a moment, the window shows the rows
// received so far and offers its stop button, whose click is then taken.
void whileWaiting()
{
    std::optional<ReadShown>& shown = readShown();
    const sqltab::ReadProgress read = sqltab::readProgress();
    if (!shown || !read.open || !gui::isWindowDefined(shown->window)
        || std::chrono::steady_clock::now() - read.since < kReadOffersStopAfter) {
        gui::processPendingEvents();
        return;
    }
    if (!shown->offered) {
        shown->offered = true;
        shown->rowsShown = read.rows + 1; // written below
        gui::resize(shown->window, 400, 78);
        gui::setVisible(shown->window, kStopButton, true);
    }
    if (read.rows != shown->rowsShown) {
        shown->rowsShown = read.rows;
        gui::setLabelValue(shown->window, kMessageLabel,
                           Value(shown->text + " " + text(TextId::RowsReceived, digitGroups(read.rows))));
    }
    gui::processPendingEvents(shown->window, kStopButton);
}

// Shows the progress of the Select in progress in `window` for the life of
// the object, and leaves the window as it was afterwards.
class ShowingRead {
public:
    ShowingRead(std::string window, std::string text) { readShown() = ReadShown{std::move(window), std::move(text)}; }
    ~ShowingRead()
    {
        const std::optional<ReadShown> shown = std::exchange(readShown(), std::nullopt);
        if (shown && shown->offered && gui::isWindowDefined(shown->window)) {
            gui::setVisible(shown->window, kStopButton, false);
            gui::resize(shown->window, 400, 40);
            gui::setLabelValue(shown->window, kMessageLabel, Value(shown->text));
        }
    }
    ShowingRead(const ShowingRead&) = delete;
    ShowingRead& operator=(const ShowingRead&) = delete;
};

// The process-wide hooks, the same for every object: registered by the first
// New. While the driver waits on the server, the windows repaint and the
// progress window can be seen; closing the main window ends the program, and
// no work area stays open.
void registerHooksOnce()
{
    static const bool registered = [] {
        sqltab::setIdleHook(&whileWaiting);
        gui::setMainWindowClosedHook([] { sqltab::closeAllAreas(); });
        return true;
    }();
    (void)registered;
}

// How the session of that connection (0: the driver's current one) reads a
// backslash inside a quoted text at this moment. A text without one is
// written alike in either mode, so the session is not asked for it.
statement::Backslashes backslashesOf(int connection, std::string_view text)
{
    if (text.find('\\') == std::string_view::npos)
        return statement::Backslashes::Escape;
    return sqltab::backslashesAreLiteral(connection) ? statement::Backslashes::Literal : statement::Backslashes::Escape;
}

// Whether a text among the values holds a backslash: the one character
// written differently depending on the session's mode.
bool holdsBackslash(const ColumnMap& columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (const Value& value = columns.value(i); value.isText() && value.text().find('\\') != std::string::npos)
            return true;
    return false;
}

// Whether a statement given as text only reads (its first word is one of
// the server's reading statements), so that the line under a refusal speaks
// of answering rather than of changes.
bool onlyReads(std::string_view statement)
{
    const std::string_view text = strippedView(statement);
    const std::size_t end = text.find_first_of(" \t\r\n(");
    const std::string_view first = text.substr(0, end);
    for (std::string_view reading : {"SELECT", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "WITH", "VALUES", "TABLE"})
        if (sameName(first, reading))
            return true;
    return false;
}

} // namespace

SQL& SQL::New()
{
    cMsgLang = processLanguage();
    aMsgs.emplace();
    aWorkAreas.emplace();
    nErrorNumber_ = 0;
    cCommandBuffer.emplace();
    cCommandWhere.emplace();
    nConnHandle = 0;
    lError_ = false;
    cErrorDesc_.clear();
    lShowMsgs = true;
    cMessageWindowName = std::string(kMessageWindowName);
    lTrace = false;
    cNoQuoteChar = "@";
    destroyed_ = false;

    for (std::string_view text : catalogue::textsOrEnglish(cMsgLang))
        aMsgs->emplace_back(text);
    notesLanguage_ = cMsgLang;

    ensureMessageWindow(*cMessageWindowName);
    registerHooksOnce();
    return *this;
}

bool SQL::Connect(std::string_view server, std::string_view user, std::string_view password, std::string_view database)
{
    if (!ready())
        return false;
    // The error state is reset only through ShowMessage: with lShowMsgs off
    // an earlier failure of this object still stands afterwards.
    if (lShowMsgs)
        ShowMessage(msg(kConnecting));
    nConnHandle = sqltab::connect(sqltab::kBackendName, server, user, password, database);
    cErrorDetail_.clear();
    if (*nConnHandle == 0) {
        lError_ = true;
        lOutcomeUnknown_ = false;
        cErrorDesc_ = msg(kConnectionFailed);
        nErrorNumber_ = sqltab::lastErrorNumber();
        cErrorDetail_ = sqltab::lastErrorText();
    }
    if (lShowMsgs)
        HideMessage();
    if (lError_ && lShowMsgs)
        showErrorBox(cErrorDetail_);
    return !lError_;
}

bool SQL::Select(std::string_view query, std::string_view alias)
{
    if (!ready())
        return false;
    clearError();
    if (lShowMsgs)
        ShowMessage(msg(kProcessing));
    if (lTrace)
        writeTrace(query);
    try {
        std::optional<ShowingRead> showing;
        if (lShowMsgs)
            showing.emplace(*cMessageWindowName, msg(kProcessing));
        sqltab::openQuery(query, alias, *nConnHandle);
    } catch (const sqltab::OpenError& error) {
        // The driver's one raised error; it leaves no area open.
        lError_ = true;
        nErrorNumber_ = error.number();
        lStoppedByUser_ = error.stoppedByUser();
        cErrorDesc_ = lStoppedByUser_ ? std::string(error.description())
                                      : withNote(error.description(), nErrorNumber_, false, /*read=*/true);
    } catch (const std::exception& error) {
        // Anything else raised while opening (memory for the alias or the
        // driver's tables) is trapped and reported the same way: the driver
        // adds the area last, so none is left open.
        lError_ = true;
        cErrorDesc_ = error.what();
        nErrorNumber_ = 0;
    }
    if (lShowMsgs)
        HideMessage();
    // The user asked for the stop: it needs no box.
    if (lError_ && lShowMsgs && !lStoppedByUser_)
        showErrorBox();
    if (!lError_)
        aWorkAreas->push_back(OpenedArea{std::string(alias), sqltab::areaSerial(sqltab::currentAreaNumber())});
    return !lError_;
}

bool SQL::Insert(const Value& cTable, const Value& aHash)
{
    if (!ready())
        return false;
    if (!cTable.isText())
        return fail(msg(kInsertTable));
    if (!aHash.isMap())
        return fail(msg(kInsertMap));
    clearError();
    cCommandWhere->clear();
    *cCommandBuffer = statement::insertHead(cTable.text());
    return fieldsThenExec(aHash.map());
}

bool SQL::Update(const Value& cTable, const Value& cWhere, const Value& aHash)
{
    if (!ready())
        return false;
    if (!cTable.isText())
        return fail(msg(kUpdateTable));
    if (!cWhere.isText())
        return fail(msg(kUpdateWhere));
    if (!aHash.isMap())
        return fail(msg(kUpdateMap));
    // No reset here: each Field resets the state, so with an empty map a
    // failure from before decides and nothing is sent.
    *cCommandWhere = cWhere.text();
    *cCommandBuffer = statement::updateHead(cTable.text());
    return fieldsThenExec(aHash.map());
}

bool SQL::fieldsThenExec(const ColumnMap& columns)
{
    // Asked once for the whole statement: the session's mode cannot change
    // while it is being built. The statement goes to the connection it is
    // built for (0: the driver's current one). Without an open connection
    // the default form is written; the statement then fails without
    // reaching any server. Only a backslash is written differently in the
    // two modes: without one the question (maybe a round trip) is not asked.
    backslashesLiteral_ = holdsBackslash(columns) && sqltab::backslashesAreLiteral(*nConnHandle);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!Field(columns.key(i), columns.value(i)))
            break;
    if (!lError_)
        Exec();
    return !lError_;
}

bool SQL::Delete(const Value& cTable, const Value& cWhere)
{
    if (!ready())
        return false;
    if (!cTable.isText())
        return fail(msg(kDeleteTable));
    if (!cWhere.isText())
        return fail(msg(kDeleteWhere));
    cCommandWhere->clear();
    *cCommandBuffer = statement::deleteStatement(cTable.text(), cWhere.text());
    Exec();
    return !lError_;
}

bool SQL::Exec()
{
    if (!ready())
        return false;
    if (lShowMsgs)
        ShowMessage(msg(kProcessing));
    statement::finishStatement(*cCommandBuffer, *cCommandWhere);
    return run(*cCommandBuffer);
}

bool SQL::Exec(std::string_view statement)
{
    if (!ready())
        return false;
    if (lShowMsgs)
        ShowMessage(msg(kProcessing));
    return run(statement);
}

bool SQL::run(std::string_view statement)
{
    lError_ = !sqltab::execute(statement, *nConnHandle);
    // Read at the point of failure, before anything else reaches the driver.
    const std::string driverText = lError_ ? sqltab::lastErrorText() : std::string();
    nErrorNumber_ = lError_ ? sqltab::lastErrorNumber() : 0;
    lOutcomeUnknown_ = lError_ && sqltab::lastOutcomeUnknown();
    if (lTrace)
        writeTrace(statement);
    if (!lError_)
        cErrorDesc_.clear();
    else
        cErrorDesc_ = withNote(isBlank(driverText) ? msg(kExecUndefined) : driverText, nErrorNumber_, lOutcomeUnknown_,
                               onlyReads(statement));
    // `statement` may view the buffer: empty it only now.
    cCommandBuffer->clear();
    if (lShowMsgs)
        HideMessage();
    if (lError_ && lShowMsgs)
        showErrorBox();
    return !lError_;
}

std::uint64_t SQL::AffectedRows()
{
    if (!ready())
        return 0;
    clearError();
    return sqltab::affectedRows();
}

void SQL::SetWaitLimit(std::chrono::milliseconds limit) { sqltab::setWaitLimit(limit); }

std::uint64_t SQL::MatchedRows()
{
    if (!ready())
        return 0;
    clearError();
    return sqltab::matchedRows();
}

std::string SQL::EscapeText(std::string_view text, char quote) const
{
    return statement::escapedText(text, quote, backslashesOf(nConnHandle.value_or(0), text));
}

void SQL::Disconnect()
{
    if (!ready())
        return;
    clearError();
    // Refused by the driver while a work area of the connection is open;
    // nConnHandle keeps its number either way.
    sqltab::disconnect(*nConnHandle);
}

int SQL::CloseAreas()
{
    if (!ready())
        return 0;
    int count = 0;
    // Only the names count: an alias listed twice is closed at its first
    // turn, and an area that other code opened under a listed alias is closed too.
    for (const OpenedArea& opened : *aWorkAreas) {
        if (const int areaNumber = sqltab::areaOfAlias(opened.alias); areaNumber != 0 && sqltab::closeArea(areaNumber))
            ++count;
    }
    return count;
}

SQL::~SQL()
{
    try {
        Destroy();
    } catch (...) { // NOLINT(bugprone-empty-catch): a destructor never throws; the process goes on
    }
}

void SQL::Destroy()
{
    if (!ready())
        return;
    CloseAreas();
    // The object's areas are closed by now, so the driver closes the connection.
    Disconnect();
    aMsgs.reset();
    aWorkAreas.reset();
    nErrorNumber_ = 0;
    cCommandBuffer.reset();
    cCommandWhere.reset();
    nConnHandle.reset();
    lError_ = false;
    cErrorDesc_.clear();
    cMessageWindowName.reset();
    destroyed_ = true;
}

bool SQL::lError() const { return lError_; }

unsigned SQL::nErrorNumber() const { return nErrorNumber_; }

const std::string& SQL::cErrorDetail() const { return cErrorDetail_; }

WorkArea* SQL::Area(std::string_view alias) const
{
    if (!ready())
        return nullptr;
    const int number = sqltab::areaOfAlias(alias);
    const std::uint64_t serial = sqltab::areaSerial(number);
    if (serial == 0)
        return nullptr;
    for (const OpenedArea& opened : *aWorkAreas)
        if (opened.serial == serial && sameName(opened.alias, alias))
            return sqltab::area(number);
    return nullptr;
}

const std::string& SQL::cErrorDesc() const { return cErrorDesc_; }

bool SQL::Field(const std::string& column, const Value& value)
{
    clearError();
    const auto written = statement::writtenForm(
        value, cNoQuoteChar, backslashesLiteral_ ? statement::Backslashes::Literal : statement::Backslashes::Escape);
    if (!written)
        return fail(msg(kColumnKind));
    *cCommandBuffer += statement::assignmentPiece(column, *written);
    return true;
}

bool SQL::ShowMessage(const Value& cMessage)
{
    if (!ready())
        return false;
    if (cMessage.isText())
        clearError();
    else {
        lError_ = true;
        cErrorDesc_ = msg(kShowMessageKind);
    }
    gui::setLabelValue(*cMessageWindowName, kMessageLabel, cMessage);
    gui::show(*cMessageWindowName);
    // Titled with its own entry, not with the usual box title.
    if (lError_ && lShowMsgs)
        gui::showExclamation(Value(cErrorDesc_), Value(msg(kShowMessageKind)));
    return !lError_;
}

void SQL::HideMessage()
{
    if (ready())
        gui::hide(*cMessageWindowName);
}

bool SQL::fail(std::string description)
{
    lError_ = true;
    lOutcomeUnknown_ = false;
    cErrorDesc_ = std::move(description);
    nErrorNumber_ = 0;
    if (lShowMsgs)
        showErrorBox();
    return false;
}

void SQL::clearError()
{
    lError_ = false;
    lOutcomeUnknown_ = false;
    lStoppedByUser_ = false;
    cErrorDesc_.clear();
    nErrorNumber_ = 0;
}

void SQL::showErrorBox(std::string_view detail) const
{
    std::string text = detail.empty() ? cErrorDesc_ : cErrorDesc_ + "\n" + std::string(detail);
    auto hint = errorHints_.find(nErrorNumber_);
    if (hint == errorHints_.end())
        hint = errorHints_.find(0);
    if (hint != errorHints_.end())
        text.append("\n").append(hint->second);
    gui::showExclamation(Value(text), Value(msg(kBoxTitle)));
}

void SQL::SetErrorHint(unsigned nNumber, std::string cLine) { errorHints_[nNumber] = std::move(cLine); }

std::string SQL::ServerSettingError(std::string_view cServer) { return sqltab::serverSettingError(cServer); }

std::string SQL::withNote(std::string description, unsigned number, bool outcomeUnknown, bool read) const
{
    // The server's numbers: a deadlock, which is also how a cluster reports a
    // certification conflict (rolled back either way), and a cluster node
    // that is not ready for statements. A node without quorum says so only
    // in the text, in the provider's words.
    constexpr unsigned kDeadlock = 1213;
    constexpr unsigned kNodeNotReady = 1047;
    const catalogue::Notes& notes = catalogue::notesOrEnglish(notesLanguage_);
    std::string_view note;
    if (outcomeUnknown)
        note = notes.outcomeUnknown;
    else if (number == kDeadlock)
        note = notes.conflict;
    else if (number == kNodeNotReady || description.find("Primary Component") != std::string::npos)
        note = read ? notes.notAnswering : notes.notReady;
    if (!note.empty())
        description.append("\n").append(note);
    return description;
}

const std::string& SQL::msg(int entry) const { return aMsgs->at(static_cast<std::size_t>(entry - 1)); }

void SQL::writeTrace(std::string_view statement) const
{
    // A failure to write is not reported: the trace is a debugging aid.
    std::ofstream trace(kTraceFile, std::ios::binary | std::ios::trunc);
    trace.write(statement.data(), static_cast<std::streamsize>(statement.size()));
}

} // namespace kiv
