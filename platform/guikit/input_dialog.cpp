#include "guikit/input_dialog.h"

#include "core/process_language.h"
#include "guikit/outer_geometry.h"
#include "guikit/window_registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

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

bool spanish() { return processLanguage().rfind("ES", 0) == 0; }

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A length limit given as a number; none for anything else or a limit below 1.
int lengthLimit(const Value& format)
{
    if (!format.isNumber())
        return kNoLimit;
    const double limit = format.number().toDouble();
    return limit < 1 ? kNoLimit : static_cast<int>(std::min<double>(limit, kNoLimit));
}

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

} // namespace

InputDialog::InputDialog(std::string_view title, const std::vector<InputField>& fields, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setWindowTitle(qText(title));
    setModal(true);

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

        if (field.value.isNumber()) {
            const Decimal& initial = field.value.number();
            NumberFormat format = numberFormat(field.format, initial);
            const QString shown = QString::fromStdString(initial.withDecimals(format.decimals).toText());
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
            entries_.push_back(Entry{edit, EntryKind::Number, format.decimals});
        } else {
            QString shown;
            if (field.value.isText())
                shown = qText(field.value.text());
            else if (field.value.kind() == Kind::LongText)
                shown = qText(field.value.longText().text);
            // A text longer than the limit is shown whole for the same reason.
            edit->setMaxLength(std::max(lengthLimit(field.format), static_cast<int>(shown.size())));
            edit->setText(shown);
            if (field.masked)
                edit->setEchoMode(QLineEdit::Password);
            entries_.push_back(Entry{edit, EntryKind::Text, 0});
        }
    }

    const int buttonRow = kFirstRow + kRowStep * static_cast<int>(fields.size()) + 5;
    auto* accept = new QPushButton(spanish() ? QStringLiteral("Aceptar") : QStringLiteral("Ok"), this);
    accept->setObjectName(QStringLiteral("accept"));
    accept->setGeometry(kWidth / 2 - kButtonWidth - 10, buttonRow, kButtonWidth, kButtonHeight);
    accept->setDefault(true);
    auto* cancel = new QPushButton(spanish() ? QStringLiteral("Cancelar") : QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(kWidth / 2 + 10, buttonRow, kButtonWidth, kButtonHeight);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    outer_ = QRect(0, 0, kWidth, heightFor(static_cast<int>(fields.size())));
    placeOnScreen();
}

void InputDialog::placeOnScreen()
{
    if (!windowHandle())
        create();
    const QMargins margins = frameMarginsOf(*this);
    outer_ = centredOnScreen(*this, outer_.size());
    const QRect client = outer_.marginsRemoved(margins);
    setFixedSize(client.size());
    setGeometry(client);
    appliedMargins_ = margins;
}

void InputDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (frameMarginsOf(*this) != appliedMargins_)
        placeOnScreen();
}

void InputDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The frame of a real window manager is known only after mapping.
    if (isVisible() && frameMarginsOf(*this) != appliedMargins_)
        placeOnScreen();
}

std::vector<Value> InputDialog::values() const
{
    std::vector<Value> result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        const QByteArray typed = entry.edit->text().toUtf8();
        const std::string text(typed.constData(), static_cast<std::size_t>(typed.size()));
        switch (entry.kind) {
        case EntryKind::Text: result.emplace_back(text); break;
        case EntryKind::Number: {
            const std::optional<Decimal> number = Decimal::parse(text);
            result.emplace_back((number ? *number : Decimal()).withDecimals(entry.decimals));
            break;
        }
        }
    }
    return result;
}

std::vector<Value> inputDialog(std::string_view title, const std::vector<InputField>& fields)
{
    InputDialog dialog(title, fields, WindowRegistry::instance().dialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return std::vector<Value>(fields.size());
    return dialog.values();
}

} // namespace kiv::gui
