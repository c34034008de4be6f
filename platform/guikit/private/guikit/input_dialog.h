#pragma once

// The multi-field input dialog behind kiv::gui::inputDialog(): one row per
// field (label at column 10, entry at column 120, rows from 10 in steps of
// 30), the accept and cancel buttons below, fixed outer size 280 by
// 30 * rows + 90, centred on the screen; the rows are the fields' and, when a
// text is too long for its entry (which then shows it read-only), those of
// the note below them, named "note", that says so. The entries are named
// "field1" to "fieldN", their labels "label1" to "labelN", the buttons
// "accept" and "cancel". An entry refuses a change that does not fit it
// whole, with a beep and a note under the field, named "entryNote", that
// says what was not taken and why; a number entry selects its content when
// it gets the focus, so that typing replaces it.

#include "guikit/outer_geometry.h"
#include "kivsql/gui_kit.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;

namespace kiv::gui {

class InputDialog : public QDialog {
public:
    InputDialog(std::string_view title, const std::vector<InputField>& fields, InputCheck check = {},
                QWidget* parent = nullptr);

    // The values as the entries hold them now: texts as typed (an entry left
    // as it was shown gives back the bytes it was given), numbers with the
    // decimals of their picture (an empty entry gives 0), and the absent
    // value for an entry that had none and is still empty.
    std::vector<Value> values() const;

    static constexpr int kWidth = 280;
    // The outer height for that many rows (fields, and the note's rows).
    static int heightFor(int rows) { return 30 * rows + 90; }

    // Accepts unless the check finds a value that cannot work; then it shows
    // why and the dialog stays open with what was typed.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    enum class EntryKind { Text, Number };
    struct Entry {
        QLineEdit* edit = nullptr;
        EntryKind kind = EntryKind::Text;
        int limit = 0;         // a text entry's characters
        int integerDigits = 0; // a number entry's picture
        int decimals = 0;
        bool absentWhenEmpty = false;
        bool masked = false;
        QString shown;        // the entry's text as it was first shown
        std::string original; // the text value's own bytes
        QString taken;        // what the entry holds now, as its rule took it
    };

    // Tells the user, with a beep and a note under the field, that a change
    // to it was not taken, and why.
    void refuse(std::size_t field, const QString& candidate);
    void showNote(std::size_t field, const QString& text);
    void hideNote();

    std::vector<Entry> entries_;
    InputCheck check_;
    QLabel* note_ = nullptr;
    const QLineEdit* noteField_ = nullptr; // the entry the note speaks of
    OuterPlacement placement_{OuterPlacement::Sizing::Fixed};
};

} // namespace kiv::gui
