#pragma once

// The GUI kit: windows and controls defined and addressed by name (case
// ignored), modal windows with nested event loops, the multi-field input
// dialog, message boxes and the fatal-error path. GUI thread only.
//
// An undefined window or control name, a name defined twice, a control of
// another kind than the operation expects, or an AddItem row of the wrong
// width is fatal: see fatalError(). Tests reach the Qt widgets through
// gui_kit_qt.h.

#include "kivsql/export.h"
#include "kivsql/value.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::gui {

struct KIVSQL_EXPORT Font {
    std::string family = "Arial";
    int points = 9;
    bool bold = false;
};

struct KIVSQL_EXPORT Rgb {
    int red = 255;
    int green = 255;
    int blue = 255;
};

enum class WindowKind {
    Main,  // the one main window: caption, system menu, minimise, maximise, sizing border
    Modal, // owned by the main window: caption, close box, sizing border
    Popup, // owned by the main window: no caption, sizing frame, hidden until shown
};

enum class Align { Left = 0, Right = 1, Centre = 2 };

// What a grid column holds, for sorting and the type-ahead: numbers order by
// value, texts as the server's case- and accent-insensitive collations order
// them. A NULL cell, then an empty one, comes first either way.
enum class ColumnKind { Text, Number };

struct KIVSQL_EXPORT GridColumn {
    std::string header;
    int width = 0;
    Align align = Align::Left;
    ColumnKind kind = ColumnKind::Text;
};

// Starts the GUI kit (creates the application object when there is none).
// Call once, before anything else of the kit; a second call does nothing.
// Closing the last window does not end the run: only the main window does.
KIVSQL_EXPORT void start(int& argc, char** argv);

// The GUI kit's own language override ("  ": follow the process language),
// and loading of the kit's built-in texts (standard button captions such as
// "Sí"/"No") for the override, or the process language when it is blank.
// A language without texts (or "EN") gives the English captions.
KIVSQL_EXPORT void setLanguageOverride(std::string override);
KIVSQL_EXPORT void loadTexts();

// Where a window or control stands, in pixels, row (from the top) first as
// everywhere in the kit: a window's outer rectangle on the screen, a
// control's rectangle in its window's client area.
struct KIVSQL_EXPORT Place {
    int row = 0;
    int column = 0;
    int width = 0;
    int height = 0;
};

// Window definition. Its place is the outer rectangle on screen. Modal and
// popup windows are owned by the main window (they stand alone when none is
// defined yet). A second main window is fatal, as is a name in use.
KIVSQL_EXPORT void defineWindow(std::string_view name, WindowKind kind, std::string_view caption, Place place,
                                std::optional<Rgb> background = std::nullopt);
KIVSQL_EXPORT bool isWindowDefined(std::string_view name);
KIVSQL_EXPORT void endDefinition(std::string_view window);

// Controls: row and column in the window's client area. Tab order is the
// order of definition.
KIVSQL_EXPORT void defineButton(std::string_view window, std::string_view name, std::string_view caption, Place place,
                                const Font& font, std::function<void()> onClick);
KIVSQL_EXPORT void defineLabel(std::string_view window, std::string_view name, std::string_view text, Place place,
                               bool bold, bool centred, std::optional<Rgb> background);
// Single whole-row selection, grid lines, selection shown when unfocused.
//
// A click on a column's header sorts the list by that column, a second click
// the other way, and the header shows which; the sort is stable (rows that
// tie keep the order they were added in), keeps the selected row selected
// and in view, and holds for the rows added or taken later (a refresh's
// too) as long as the grid lives. Sorting changes only what is shown where: the grid's rows
// keep their numbers, the order they were added in, in every call below
// (gridValue, setGridValue, gridCell), so a program never sees the sort.
//
// Typing while the grid has the focus selects the first row, in the order
// shown, whose cell in the sorted column (the first column while unsorted)
// begins with what was typed, case and accents ignored; keys typed within a
// second of each other add up ("tor" finds "Tornillo"). In a column of
// numbers leading zeros count on neither side: "12" and "0012" find 0012,
// then 12, 120... as they are shown.
KIVSQL_EXPORT void defineGrid(std::string_view window, std::string_view name, Place place,
                              const std::vector<GridColumn>& columns, const Font& font);

// Grid "Value": the selected row from 1, 0 when none. Setting n selects row n
// and scrolls it into view; 0 or a row out of range clears the selection.
KIVSQL_EXPORT int gridValue(std::string_view window, std::string_view grid);
KIVSQL_EXPORT void setGridValue(std::string_view window, std::string_view grid, int row);
KIVSQL_EXPORT int gridItemCount(std::string_view window, std::string_view grid);
KIVSQL_EXPORT std::string gridCell(std::string_view window, std::string_view grid, int row, int column);
// Appends a row of texts (one per column). The list form allocates nothing,
// which matters when a refresh adds a million rows.
KIVSQL_EXPORT void gridAddItem(std::string_view window, std::string_view grid,
                               std::initializer_list<std::string_view> texts);
KIVSQL_EXPORT void gridAddItem(std::string_view window, std::string_view grid,
                               const std::vector<std::string_view>& texts);
KIVSQL_EXPORT void gridDeleteAllItems(std::string_view window, std::string_view grid);

// The grid's find line: a bar at the foot of the grid (the grid gives up
// the room while it is open) where what is typed is looked for in the cells
// of `columns` (from 1; every column when none are given), anywhere in the
// cell's text, case and accents ignored. As the text changes, the first row
// that holds it from the selected row on is selected; Enter goes to the next
// such row, Shift+Enter to the one before, both round the ends of the list,
// in the order shown. Beside the text: which of how many rows ("3 of 17", in
// the process language), how many when the selected row holds none of it,
// or that none does. Escape closes the bar and gives the focus back to
// the grid. The bar follows the grid's rows as they change.
KIVSQL_EXPORT void setGridFind(std::string_view window, std::string_view grid, const std::vector<int>& columns);
// Opens the bar (over the columns setGridFind gave, or every column) with the
// focus in its text, which is selected; on an open bar, does just that.
// A column out of range given to setGridFind is fatal.
KIVSQL_EXPORT void openGridFind(std::string_view window, std::string_view grid);

// Label "Value": a non-text value empties it.
KIVSQL_EXPORT void setLabelValue(std::string_view window, std::string_view label, const Value& value);
KIVSQL_EXPORT std::string labelValue(std::string_view window, std::string_view label);

// A key that runs a callback, as a click on a button does: on the control
// while it has the focus, or anywhere in the window for an empty control.
// `key` is written as a menu shows it: "F5", "Delete", "Ctrl+F".
KIVSQL_EXPORT void defineKey(std::string_view window, std::string_view control, std::string_view key,
                             std::function<void()> onKey);
// What a double click on a grid's row, or Enter on its selected row, runs
// (the row is selected first). None at definition.
KIVSQL_EXPORT void setGridOnActivate(std::string_view window, std::string_view grid, std::function<void()> onActivate);
// A control that is not enabled is shown greyed and takes no input.
KIVSQL_EXPORT void setEnabled(std::string_view window, std::string_view control, bool enabled);
// A hidden control is not shown and takes no input; controls are shown when
// defined.
KIVSQL_EXPORT void setVisible(std::string_view window, std::string_view control, bool visible);
// A new size for a window's inside; its top-left corner stays where it is.
KIVSQL_EXPORT void resize(std::string_view window, int width, int height);

KIVSQL_EXPORT void setFocus(std::string_view window, std::string_view control);
KIVSQL_EXPORT void center(std::string_view window);
KIVSQL_EXPORT void show(std::string_view window); // returns once painted
KIVSQL_EXPORT void hide(std::string_view window);
KIVSQL_EXPORT bool isVisible(std::string_view window);
// Shows the window and runs an event loop until it closes; other windows take
// no input while a modal window is open. Closing a window destroys it and its
// controls, and its name is free again at once. For the main window this is
// the application's event loop: closing it runs the main-window-closed hook,
// then activate returns (and the program's MAIN ends with exit code 0).
KIVSQL_EXPORT void activate(std::string_view window);
// Closes a window as its close box would.
KIVSQL_EXPORT void close(std::string_view window);

// What closing the main window does before its activate() returns; the SQL
// class closes every open work area there. None at first.
KIVSQL_EXPORT void setMainWindowClosedHook(std::function<void()> hook);

// Lets the windows repaint while the program waits for something else (the
// database server): painting, the window system's housekeeping and timers
// run; the user's clicks and keys wait until the program is free again, and
// a close box pressed meanwhile is ignored, so that no action starts or ends
// in the middle of another.
KIVSQL_EXPORT void processPendingEvents();
// The same while a shown window offers one button that stops the wait (a
// progress window's "Cancel"): a click on that button is taken and runs its
// callback, even when the window stands above a modal one; any other click
// or key meanwhile is dropped.
KIVSQL_EXPORT void processPendingEvents(std::string_view window, std::string_view stopButton);

// One field of the input dialog. `format`: for a text value, a number giving
// the most characters (code points: a character outside the basic plane counts
// once, and none is ever cut in half); for a number value, a picture text such
// as "9999" (whole number of at most 4 characters) or "999999.99" (decimal
// field with two decimals). An absent value gives the entry its format asks
// for (a number: a text entry; a picture: a number entry), shown empty.
struct KIVSQL_EXPORT InputField {
    std::string label;
    Value value;
    Value format;
    bool masked = false;
};

// Modal, fixed size, 280 wide and 30 per field plus 90 high, centred.
// Accept gives one value per field (texts as typed, numbers as numbers with
// the picture's decimals, an empty number 0); Cancel, Esc or closing gives
// absent values. `masked` hides the characters of a text field. An initial
// value longer than its field's limit is shown whole, and a text entry left
// as it was shown gives back its initial text byte for byte (even bytes that
// are no UTF-8), so that accepting the dialog unchanged gives every value
// back unchanged. A field whose value was absent and whose entry is still
// empty gives the absent value on accept too. A text longer than any entry
// holds (32,767 UTF-16 units) is shown from its beginning, cannot be edited
// and is given back as it came; a note below the fields (more rows of 30)
// names those fields, in the process language.
//
// An entry takes a change only when all of it fits (a key, a paste, a drop);
// otherwise it beeps, keeps what it held and says under the field what was
// not taken and why. A text entry takes at most its limit of characters, a
// number entry what its picture allows; there the decimal comma is the
// point, and a number entry's content is selected when it gets the focus.
//
// `check`, when given, is asked on accept with the values the dialog would
// give: an empty text closes the dialog; any other is shown in an
// exclamation box and the dialog stays open, holding what was typed, with
// the focus on field `field` (from 0).
using InputCheck = std::function<std::string(const std::vector<Value>& values, std::size_t& field)>;
KIVSQL_EXPORT std::vector<Value> inputDialog(std::string_view title, const std::vector<InputField>& fields,
                                             const InputCheck& check = {});

// Which button Enter (and a box closed by Esc, for No) answers in a yes/no
// box. A question whose Yes destroys data keeps the default No.
enum class DefaultAnswer { No, Yes };

// Modal message boxes; an absent or non-text text or title shows empty.
// askYesNo: question icon; true only for Yes.
KIVSQL_EXPORT bool askYesNo(const Value& text, const Value& title, DefaultAnswer answer = DefaultAnswer::No);
KIVSQL_EXPORT void showInfo(const Value& text, const Value& title);
KIVSQL_EXPORT void showExclamation(const Value& text, const Value& title);

// Appends an entry (date, time, error text, chain of callers) to
// "ErrorLog.Htm" in the current directory, shows a box titled "Program Error"
// with the text, and when it is closed ends the process with exit code 1.
[[noreturn]] KIVSQL_EXPORT void fatalError(std::string_view text);

} // namespace kiv::gui
