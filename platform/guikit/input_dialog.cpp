#include "guikit/input_dialog.h"

#include "core/text_table.h"
#include "guikit/kit_state.h"
#include "guikit/message_boxes.h"
#include "guikit/qt_text.h"
#include "guikit/window_loops.h"
#include "kivsql/process_language.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <functional>

namespace kiv::gui {

namespace {

constexpr int kLabelColumn = 10;
constexpr int kLabelWidth = 105;
constexpr int kFieldColumn = 120;
constexpr int kFieldWidth = 150;
constexpr int kRowHeight = 22;
constexpr int kFirstRow = 10;
constexpr int kRowStep = 30;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kNoLimit = 32767; // QLineEdit's own maximum

// Characters that a text entry takes when its format gives no limit: half
// the UTF-16 units QLineEdit holds, so that characters outside the basic
// plane (two units each) fit too.
constexpr int kNoCharacterLimit = kNoLimit / 2;

constexpr int kNoteWidth = InputDialog::kWidth - 2 * kLabelColumn;

// A length limit given as a number, in characters; none for anything else or
// a limit below 1.
int lengthLimit(const Value& format)
{
    if (!format.isNumber())
        return kNoCharacterLimit;
    const double limit = format.number().toDouble();
    return limit < 1 ? kNoCharacterLimit : static_cast<int>(std::min<double>(limit, kNoCharacterLimit));
}

bool isPair(const QString& text, qsizetype at)
{
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
}

// Characters as the table counts them: a surrogate pair is one, and so is
// half of one.
qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); at += isPair(text, at) ? 2 : 1)
        ++count;
    return count;
}

// What an entry takes. A change that does not fit (a key, a paste, a drop,
// an input method's text) is refused whole, never cut or filtered to what
// fits, and the entry's owner hears of it with the text that was refused.
class EntryRule : public QValidator {
public:
    using Refused = std::function<void(const QString& candidate)>;

    EntryRule(Refused refused, QObject* parent) : QValidator(parent), refused_(std::move(refused)) {}

    State validate(QString& input, int& pos) const override
    {
        if (accept(input, pos))
            return Acceptable;
        refused_(input);
        return Invalid;
    }

protected:
    // Whether the entry takes `input`; may rewrite it (and the cursor) to
    // what the entry shows for it.
    virtual bool accept(QString& input, int& pos) const = 0;

private:
    Refused refused_;
};

// A text entry of at most `limit` characters. QLineEdit's own limit counts
// UTF-16 units (a character outside the basic plane counts twice, and one
// that reaches the limit is cut in half) and cuts a paste to fit; this counts
// characters and refuses instead.
class TextRule : public EntryRule {
public:
    TextRule(int limit, Refused refused, QObject* parent) : EntryRule(std::move(refused), parent), limit_(limit) {}

protected:
    bool accept(QString& input, int&) const override { return characterCount(input) <= limit_; }

private:
    qsizetype limit_;
};

// A number entry: at most `integerDigits` digits, and with decimals a point
// and at most that many digits after it; a minus sign in front only where
// `negative`. The decimal comma the user's language writes is taken as the
// point, and a point or comma typed where the number has its point already
// moves the cursor behind it, into the decimals.
class NumberRule : public EntryRule {
public:
    NumberRule(int integerDigits, int decimals, bool negative, Refused refused, QObject* parent)
        : EntryRule(std::move(refused), parent)
    {
        QString pattern =
            QStringLiteral("%1[0-9]{0,%2}").arg(negative ? QStringLiteral("-?") : QString()).arg(integerDigits);
        if (decimals > 0)
            pattern += QStringLiteral("(\\.[0-9]{0,%1})?").arg(decimals);
        picture_ = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        decimals_ = decimals;
    }

protected:
    bool accept(QString& input, int& pos) const override
    {
        QString number = input;
        if (decimals_ > 0) {
            number.replace(QLatin1Char(','), QLatin1Char('.'));
            const bool typedPoint = pos > 0 && pos <= number.size() && number[pos - 1] == QLatin1Char('.');
            if (typedPoint && number.count(QLatin1Char('.')) == 2) {
                // Typed into the whole digits: the cursor goes behind the
                // point. Typed into the decimals, it has nowhere to go.
                const qsizetype point = number.indexOf(QLatin1Char('.'), pos);
                if (point < 0)
                    return false;
                number.remove(pos - 1, 1);
                if (!picture_.match(number).hasMatch())
                    return false;
                input = number;
                pos = static_cast<int>(point);
                return true;
            }
        }
        if (!picture_.match(number).hasMatch())
            return false;
        input = number;
        return true;
    }

private:
    QRegularExpression picture_;
    int decimals_ = 0;
};

// What a numeric entry accepts, from its picture: "9999" is a whole number
// of at most four digits, "999999.99" up to six digits, a point and two.
struct NumberFormat {
    int integerDigits = kNoLimit;
    int decimals = 0;
};

NumberFormat numberFormat(const Value& format, const Decimal& initial)
{
    NumberFormat result;
    if (format.isText()) {
        const std::string& picture = format.text();
        const std::size_t point = picture.find('.');
        if (point == std::string::npos) {
            result.integerDigits = std::max<int>(1, static_cast<int>(picture.size()));
        } else {
            result.integerDigits = static_cast<int>(point);
            result.decimals = static_cast<int>(picture.size() - point - 1);
        }
    } else {
        // No picture: the number keeps its own decimals, and the format, a
        // number, limits its digits.
        result.decimals = initial.decimals();
        result.integerDigits = lengthLimit(format);
    }
    return result;
}

// The beginning of a text that no entry can hold, as much of it as one
// holds, ending on a whole character.
QString beginningThatFits(const QString& text)
{
    qsizetype end = kNoLimit;
    if (text[end - 1].isHighSurrogate())
        --end;
    return text.left(end);
}

// A field's label as the note names it: without the colon that ends it.
QString fieldName(const std::string& label)
{
    QString name = qText(label).trimmed();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

// Tells the user why the entries of those fields take no typing and what
// becomes of their texts, in the language of the buttons beside it. Every
// language writes the labels first, then a colon and the reason (the table
// test holds it to that), so that without a label the reason stands alone.
QString tooLongNote(const QStringList& names)
{
    QStringList named = names;
    named.removeAll(QString());
    const std::string_view pattern =
        textIn(names.size() == 1 ? TextId::KeptTooLongOne : TextId::KeptTooLongMany, processLanguage());
    if (!named.isEmpty())
        return qText(filledText(pattern, {named.join(QStringLiteral(", ")).toStdString()}));
    const QString why = qText(pattern.substr(pattern.find(':') + 1)).trimmed();
    return why.left(1).toUpper() + why.mid(1);
}

// What a refused change would have put into the entry that held `taken`:
// the text between what the two have in common at their ends.
QString insertedPart(const QString& taken, const QString& candidate)
{
    qsizetype front = 0;
    while (front < taken.size() && front < candidate.size() && taken[front] == candidate[front])
        ++front;
    qsizetype back = 0;
    while (back < taken.size() - front && back < candidate.size() - front
           && taken[taken.size() - 1 - back] == candidate[candidate.size() - 1 - back])
        ++back;
    return candidate.mid(front, candidate.size() - front - back);
}

// The refused text as the note quotes it: a long paste by its beginning.
QString quotedForNote(const QString& text)
{
    constexpr qsizetype kShown = 24;
    QString shown = text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("\"") + shown + QStringLiteral("\"");
}

} // namespace

InputDialog::InputDialog(std::string_view title, const std::vector<InputField>& fields, InputCheck check,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(qText(title));
    setModal(true);
    check_ = std::move(check);

    QStringList tooLong;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const InputField& field = fields[i];
        const int row = kFirstRow + kRowStep * static_cast<int>(i);
        const QString number = QString::number(i + 1);

        auto* label = new QLabel(qText(field.label), this);
        label->setObjectName(QStringLiteral("label") + number);
        label->setGeometry(kLabelColumn, row, kLabelWidth, kRowHeight);

        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("field") + number);
        edit->setGeometry(kFieldColumn, row, kFieldWidth, kRowHeight);

        // A field without a value gets the entry its format asks for, empty.
        const bool absent = field.value.isAbsent();
        Entry entry;
        entry.edit = edit;
        entry.absentWhenEmpty = absent;
        if (field.value.isNumber() || (absent && field.format.isText())) {
            const Decimal initial = absent ? Decimal() : field.value.number();
            NumberFormat format = numberFormat(field.format, initial);
            const QString shown = absent ? QString() : qText(initial.withDecimals(format.decimals).toText());
            // A value wider than its picture is shown whole, not cut to the
            // picture: accepting the dialog unchanged must not alter it.
            const qsizetype point = shown.indexOf(QLatin1Char('.'));
            const int shownDigits = static_cast<int>(point < 0 ? shown.size() : point) - (initial.isNegative() ? 1 : 0);
            format.integerDigits = std::max(format.integerDigits, shownDigits);
            const auto refused = [this, i](const QString& candidate) { refuse(i, candidate); };
            edit->setValidator(
                new NumberRule(format.integerDigits, format.decimals, initial.isNegative(), refused, edit));
            // The rule alone bounds what the entry takes: QLineEdit's limit
            // would cut a paste before the rule sees it.
            edit->setMaxLength(kNoLimit);
            edit->setText(shown);
            entry.kind = EntryKind::Number;
            entry.integerDigits = format.integerDigits;
            entry.decimals = format.decimals;
        } else {
            if (field.value.isText())
                entry.original = field.value.text();
            else if (field.value.kind() == Kind::LongText)
                entry.original = field.value.longText().text;
            const QString shown = qText(entry.original);
            if (shown.size() > kNoLimit) {
                // No entry holds it whole, and any edit would give back the
                // part it holds: the text is shown from its beginning, takes
                // no typing and goes back as it came.
                edit->setMaxLength(kNoLimit);
                edit->setText(beginningThatFits(shown));
                edit->setCursorPosition(0);
                edit->setReadOnly(true);
                tooLong << fieldName(field.label);
            } else {
                // A text longer than the limit is shown whole for the same reason.
                const int limit = std::max<int>(lengthLimit(field.format), static_cast<int>(characterCount(shown)));
                const auto refused = [this, i](const QString& candidate) { refuse(i, candidate); };
                edit->setValidator(new TextRule(limit, refused, edit));
                edit->setMaxLength(kNoLimit);
                edit->setText(shown);
                entry.limit = limit;
            }
            if (field.masked)
                edit->setEchoMode(QLineEdit::Password);
            entry.masked = field.masked;
        }
        // What the entry holds, which is what a later edit is compared with.
        entry.shown = edit->text();
        entry.taken = entry.shown;
        connect(edit, &QLineEdit::textChanged, this, [this, i](const QString& text) { entries_[i].taken = text; });
        edit->installEventFilter(this);
        entries_.push_back(std::move(entry));
    }

    // Over the rows below the field it speaks of, until the focus leaves
    // that field.
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("entryNote"));
    note_->setWordWrap(true);
    note_->setFrameShape(QFrame::Box);
    note_->setAutoFillBackground(true);
    note_->setBackgroundRole(QPalette::ToolTipBase);
    note_->setForegroundRole(QPalette::ToolTipText);
    note_->hide();

    // The note takes rows of its own below the fields, as many as its lines need.
    int rows = static_cast<int>(fields.size());
    if (!tooLong.isEmpty()) {
        auto* note = new QLabel(tooLongNote(tooLong), this);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        const int height = std::max(kRowHeight, note->heightForWidth(kNoteWidth));
        note->setGeometry(kLabelColumn, kFirstRow + kRowStep * rows, kNoteWidth, height);
        rows += (height + kRowStep - 1) / kRowStep;
    }

    const int buttonRow = kFirstRow + kRowStep * rows + 5;
    auto* accept = new QPushButton(qText(text(TextId::ButtonAccept)), this);
    accept->setObjectName(QStringLiteral("accept"));
    accept->setGeometry(kWidth / 2 - kButtonWidth - 10, buttonRow, kButtonWidth, kButtonHeight);
    accept->setDefault(true);
    auto* cancel = new QPushButton(qText(text(TextId::ButtonCancel)), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(kWidth / 2 + 10, buttonRow, kButtonWidth, kButtonHeight);
    connect(accept, &QPushButton::clicked, this, &InputDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The frame is known only once the platform window exists.
    create();
    placement_.place(*this, centredOver(*this, parent, QSize(kWidth, heightFor(rows))));
}

void InputDialog::refuse(std::size_t field, const QString& candidate)
{
    // An entry's first text always fits its rule; this is for a refusal
    // that would come before the entry is listed.
    if (field >= entries_.size())
        return;
    const Entry& entry = entries_[field];
    QString inserted = insertedPart(entry.taken, candidate);
    // A masked entry's characters are not shown in the note either.
    if (entry.masked)
        inserted = QString(inserted.size(), QChar(0x25CF));
    const QString refused = quotedForNote(inserted);
    std::string note;
    if (entry.kind == EntryKind::Text)
        note = text(TextId::EntryTooLong, utf8Text(refused), std::to_string(entry.limit));
    else if (entry.decimals == 0)
        note = text(TextId::EntryWholeNumber, utf8Text(refused), std::to_string(entry.integerDigits));
    else
        note = text(TextId::EntryDecimalNumber, utf8Text(refused), std::to_string(entry.integerDigits),
                    std::to_string(entry.decimals));
    QApplication::beep();
    showNote(field, qText(note));
}

void InputDialog::showNote(std::size_t field, const QString& text)
{
    const QLineEdit* edit = entries_[field].edit;
    note_->setText(text);
    const int top = edit->geometry().bottom() + 2;
    note_->setGeometry(kLabelColumn, top, kNoteWidth, std::max(kRowHeight, note_->heightForWidth(kNoteWidth)));
    note_->raise();
    note_->show();
    noteField_ = edit;
}

void InputDialog::hideNote()
{
    note_->hide();
    noteField_ = nullptr;
}

bool InputDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                        [watched](const Entry& candidate) { return candidate.edit == watched; });
        if (entry != entries_.end() && entry->edit != noteField_)
            hideNote();
        // Typing over a number replaces it, as it does in a spreadsheet: "7"
        // typed into the proposed "51" is 7, not 517. After the focus event:
        // a click that gave the focus places the cursor first, and the
        // selection must come after it.
        if (entry != entries_.end() && entry->kind == EntryKind::Number) {
            QLineEdit* edit = entry->edit;
            QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void InputDialog::accept()
{
    if (check_) {
        std::size_t field = 0;
        const std::string reason = check_(values(), field);
        if (!reason.empty()) {
            // The dialog stays open with what was typed; the box says why.
            runMessageBox(QMessageBox::Warning, QString(), qText(reason), QMessageBox::Ok);
            if (field < entries_.size()) {
                entries_[field].edit->setFocus(Qt::OtherFocusReason);
                entries_[field].edit->selectAll();
            }
            return;
        }
    }
    QDialog::accept();
}

void InputDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placement_.followFrame(*this);
}

void InputDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The frame of a real window manager is known only after mapping.
    if (isVisible())
        placement_.followFrame(*this);
}

std::vector<Value> InputDialog::values() const
{
    std::vector<Value> result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        // Only a text too long for its entry is read only.
        if (entry.edit->isReadOnly()) {
            result.emplace_back(entry.original);
            continue;
        }
        const QString typed = entry.edit->text();
        if (entry.absentWhenEmpty && typed.isEmpty()) {
            result.emplace_back();
            continue;
        }
        switch (entry.kind) {
        case EntryKind::Text:
            // Bytes that are no UTF-8 show as replacement characters; a text
            // the user left alone goes back as it came, not as those.
            result.emplace_back(typed == entry.shown ? entry.original : utf8Text(typed));
            break;
        case EntryKind::Number: {
            const std::optional<Decimal> number = Decimal::parse(utf8Text(typed));
            result.emplace_back((number ? *number : Decimal()).withDecimals(entry.decimals));
            break;
        }
        }
    }
    return result;
}

std::vector<Value> inputDialog(std::string_view title, const std::vector<InputField>& fields, const InputCheck& check)
{
    // Not on the stack: the dialog's parent may go while the dialog waits,
    // taking its children with it.
    const QPointer<InputDialog> dialog = new InputDialog(title, fields, check, kitState().registry.dialogParent());
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    std::vector<Value> values = accepted ? dialog->values() : std::vector<Value>(fields.size());
    deleteAfterLoop(dialog);
    return values;
}

} // namespace kiv::gui
