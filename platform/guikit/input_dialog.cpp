#include "guikit/input_dialog.h"

#include "core/text_table.h"
#include "guikit/kit_state.h"
#include "guikit/qt_text.h"
#include "guikit/window_loops.h"
#include "kivsql/process_language.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QValidator>

#include <algorithm>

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

// Characters that a text entry takes when its format gives no limit: the
// entry holds twice as many UTF-16 units (see CharacterLimit).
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

// Where the character that ends at `end` begins.
qsizetype characterStart(const QString& text, qsizetype end)
{
    return end >= 2 && isPair(text, end - 2) ? end - 2 : end - 1;
}

// A text entry's limit in characters. QLineEdit's own limit counts UTF-16
// units: a character outside the basic plane counts twice there, and one that
// reaches the limit is cut in half, which the server stores as "?". The entry
// gets twice as many units as characters, and this cuts what goes beyond the
// characters, whole characters only.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}

    State validate(QString& input, int& pos) const override
    {
        qsizetype excess = characterCount(input) - limit_;
        if (excess <= 0)
            return Acceptable;
        // What is too much is what was just typed or pasted, which ends at the
        // cursor; QLineEdit's own limit cuts a paste the same way. Half a pair
        // left there by the limit in units is the first to go.
        qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
        if (end > 0 && end < input.size() && isPair(input, end - 1))
            ++end;
        qsizetype start = end;
        for (; excess > 0 && start > 0; --excess)
            start = characterStart(input, start);
        input.remove(start, end - start);
        pos = static_cast<int>(start);
        for (; excess > 0 && !input.isEmpty(); --excess)
            input.truncate(characterStart(input, input.size()));
        pos = std::min(pos, static_cast<int>(input.size()));
        return Acceptable;
    }

private:
    qsizetype limit_;
};

// What a numeric entry accepts, from its picture: "9999" is a whole number
// of at most four digits, "999999.99" up to six digits, a point and two.
struct NumberFormat {
    int integerDigits = kNoLimit;
    int decimals = 0;
    int maxLength = kNoLimit;
};

NumberFormat numberFormat(const Value& format, const Decimal& initial)
{
    NumberFormat result;
    if (format.isText()) {
        const std::string& picture = format.text();
        const std::size_t point = picture.find('.');
        result.maxLength = std::max<int>(1, static_cast<int>(picture.size()));
        if (point == std::string::npos) {
            result.integerDigits = result.maxLength;
        } else {
            result.integerDigits = static_cast<int>(point);
            result.decimals = static_cast<int>(picture.size() - point - 1);
        }
    } else {
        // No picture: the number keeps its own decimals.
        result.decimals = initial.decimals();
        result.maxLength = lengthLimit(format);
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

} // namespace

InputDialog::InputDialog(std::string_view title, const std::vector<InputField>& fields, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(qText(title));
    setModal(true);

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
            format.maxLength = std::max(format.maxLength, static_cast<int>(shown.size()));
            QString pattern = QStringLiteral("%1[0-9]{0,%2}")
                                  .arg(initial.isNegative() ? QStringLiteral("-?") : QString())
                                  .arg(format.integerDigits);
            if (format.decimals > 0)
                pattern += QStringLiteral("(\\.[0-9]{0,%1})?").arg(format.decimals);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
            edit->setMaxLength(format.maxLength);
            edit->setText(shown);
            entry.kind = EntryKind::Number;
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
                edit->setValidator(new CharacterLimit(limit, edit));
                edit->setMaxLength(static_cast<int>(std::min<qsizetype>(qsizetype{2} * limit, kNoLimit)));
                edit->setText(shown);
            }
            if (field.masked)
                edit->setEchoMode(QLineEdit::Password);
        }
        // What the entry holds, which is what a later edit is compared with.
        entry.shown = edit->text();
        entries_.push_back(std::move(entry));
    }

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
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The frame is known only once the platform window exists.
    create();
    placement_.place(*this, centredOnScreen(*this, QSize(kWidth, heightFor(rows))));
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

std::vector<Value> inputDialog(std::string_view title, const std::vector<InputField>& fields)
{
    // Not on the stack: the dialog's parent may go while the dialog waits,
    // taking its children with it.
    const QPointer<InputDialog> dialog = new InputDialog(title, fields, kitState().registry.dialogParent());
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    std::vector<Value> values = accepted ? dialog->values() : std::vector<Value>(fields.size());
    deleteAfterLoop(dialog);
    return values;
}

} // namespace kiv::gui
