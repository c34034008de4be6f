/*
 * Builds the windows, buttons, labels and grids of the GUI kit as Qt widgets and lets callers
 * reach them later by window and control name. A window is defined first, since each control looks
 * up its window's entry, becomes a Qt child of that window and is then registered under its own
 * name. The later setters and readers go through the same registry, which is shared state held by
 * kitState(). Callbacks for clicks, keys and grid activation pass through runCallback, so an
 * exception from them ends in fatalError.
 */
#include "core/text_table.h"
#include "guikit/grid_model.h"
#include "guikit/grid_view.h"
#include "guikit/gui_kit_qt.h"
#include "guikit/kit_state.h"
#include "guikit/kit_window.h"
#include "guikit/qt_text.h"
#include "guikit/window_loops.h"
#include "kivsql/gui_kit.h"

#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include <exception>

namespace kiv::gui {

namespace {

WindowRegistry& registry() { return kitState().registry; }

QFont qFont(const Font& font)
{
    QFont result(qText(font.family), font.points);
    result.setBold(font.bold);
    return result;
}

// A child widget normally lets its parent's background show through, so the palette colour alone
// would not be painted on a label; auto fill makes Qt paint it.
void fillBackground(QWidget& widget, const Rgb& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(colour.red, colour.green, colour.blue));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

// Runs a callback that Qt's event loop has called, where no exception may travel on through Qt's
// own code. Either catch leads to fatalError, which ends the process, so nothing after a failed
// callback runs.
void runCallback(const std::function<void()>& callback)
{
    try {
        callback();
    } catch (const std::exception& error) {
        fatalError(text(TextId::UnhandledError, error.what()));
    } catch (...) {
        fatalError(text(TextId::UnhandledErrorOfUnknownKind));
    }
}

// Chains the controls in the order they are defined: for A, B and C the pairs set are A-B, then
// B-C. The first control only starts the chain. Labels are not passed here, so Tab skips them.
void addToTabOrder(WindowEntry& window, QWidget* control)
{
    if (window.lastInTabOrder)
        QWidget::setTabOrder(window.lastInTabOrder, control);
    window.lastInTabOrder = control;
}

QLabel& label(std::string_view window, std::string_view label)
{
    return *static_cast<QLabel*>(registry().control(window, label, ControlKind::Label).widget.data());
}

} // namespace

void defineWindow(std::string_view name, WindowKind kind, std::string_view caption, Place place,
                  std::optional<Rgb> background)
{
    // Both name checks come before the widget is created; fatalError does not return, so a
    // duplicate name or a second main window never reaches the registry.
    if (registry().findWindow(name))
        fatalError(text(TextId::WindowAlreadyDefined, name));
    KitWindow* main = registry().mainWindow();
    if (kind == WindowKind::Main && main)
        fatalError(text(TextId::SecondMainWindow, name));

    // Without a main window an owned window stands alone rather than failing.
    auto* window = new KitWindow(kind, kind == WindowKind::Main ? nullptr : main);
    window->setObjectName(qText(name));
    window->setWindowTitle(qText(caption));
    if (background)
        fillBackground(*window, *background);
    window->setOuterRect(QRect(place.column, place.row, place.width, place.height));
    window->setOnClosed([window] { windowClosed(*window); });
    registry().addWindow(name, window);
}

bool isWindowDefined(std::string_view name) { return registry().findWindow(name) != nullptr; }

void endDefinition(std::string_view window)
{
    // Controls are live as soon as they are defined; ending the definition
    // only checks the name, so a misspelt window is caught here too.
    registry().window(window);
}

void defineButton(std::string_view window, std::string_view name, std::string_view caption, Place place,
                  const Font& font, std::function<void()> onClick)
{
    WindowEntry& entry = registry().window(window);
    // The window is the Qt parent and so owns the button, which is deleted along with it.
    auto* button = new QPushButton(qText(caption), entry.window);
    button->setObjectName(qText(name));
    button->setGeometry(place.column, place.row, place.width, place.height);
    button->setFont(qFont(font));
    // Enter presses the focused button, as in a dialog.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, button, [button, onClick = std::move(onClick)] {
        // Some platforms, macOS among them, do not move the focus on a click. Setting it here
        // means the callback finds the focus on the button everywhere.
        button->setFocus(Qt::MouseFocusReason);
        // A copy: the callback may close the window and so end this lambda.
        const std::function<void()> callback = onClick;
        if (callback)
            runCallback(callback);
    });
    registry().addControl(entry, name, ControlKind::Button, button);
    addToTabOrder(entry, button);
    // Qt does not show a child added to a window that is already visible, so this call is needed
    // then. In a hidden window the control simply appears together with the window.
    button->show();
}

void defineLabel(std::string_view window, std::string_view name, std::string_view text, Place place, bool bold,
                 bool centred, std::optional<Rgb> background)
{
    WindowEntry& entry = registry().window(window);
    auto* label = new QLabel(qText(text), entry.window);
    label->setObjectName(qText(name));
    label->setGeometry(place.column, place.row, place.width, place.height);
    // Only the weight is chosen by the caller; family and size are the defaults of Font.
    label->setFont(qFont(Font{.bold = bold}));
    label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setFrameShape(QFrame::NoFrame);
    // With Qt's default of guessing the format, a text such as "<b>x</b>" would be rendered as
    // markup; here its characters are shown as they are.
    label->setTextFormat(Qt::PlainText);
    if (background)
        fillBackground(*label, *background);
    registry().addControl(entry, name, ControlKind::Label, label);
    label->show();
}

void defineGrid(std::string_view window, std::string_view name, Place place, const std::vector<GridColumn>& columns,
                const Font& font)
{
    WindowEntry& entry = registry().window(window);
    auto* view = new GridView(columns, entry.window);
    view->setObjectName(qText(name));
    view->setGeometry(place.column, place.row, place.width, place.height);
    view->setFont(qFont(font));

    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    // Tab leaves the grid for the next control instead of walking its cells.
    view->setTabKeyNavigation(false);

    // One fixed height for every row: no row is ever measured, which keeps a
    // million rows cheap to insert and to scroll to.
    QHeaderView* rows = view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    // Measured from the view's font, so setFont must come first: a font 16 pixels high gives rows
    // of 20.
    rows->setDefaultSectionSize(QFontMetrics(view->font()).height() + 4);
    rows->hide();

    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The last column keeps its defined width like the others, and spare room stays empty to its
    // right.
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    for (std::size_t i = 0; i < columns.size(); ++i)
        header->resizeSection(static_cast<int>(i), columns[i].width);

    // The selected row stays as visible as with the focus.
    QPalette palette = view->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);

    registry().addControl(entry, name, ControlKind::Grid, view);
    addToTabOrder(entry, view);
    view->show();
}

void setLabelValue(std::string_view window, std::string_view name, const Value& value)
{
    // A value that is not text empties the label instead of leaving the previous text standing.
    label(window, name).setText(value.isText() ? qText(value.text()) : QString());
}

std::string labelValue(std::string_view window, std::string_view name) { return utf8Text(label(window, name).text()); }

void defineKey(std::string_view window, std::string_view control, std::string_view key, std::function<void()> onKey)
{
    // An empty control name ties the key to the whole window. The shortcut is a child of its
    // target and goes away with it.
    QWidget* target =
        control.empty() ? registry().window(window).window.data() : registry().control(window, control).widget;
    auto* shortcut = new QShortcut(QKeySequence(qText(key)), target);
    // A window's key works wherever the focus is in that window, a control's key only while that
    // control has the focus.
    shortcut->setContext(control.empty() ? Qt::WindowShortcut : Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [onKey = std::move(onKey)] {
        // A copy: the callback may close the window and so end this lambda.
        const std::function<void()> callback = onKey;
        if (callback)
            runCallback(callback);
    });
}

void setGridOnActivate(std::string_view window, std::string_view grid, std::function<void()> onActivate)
{
    auto* view = static_cast<QTableView*>(registry().control(window, grid, ControlKind::Grid).widget.data());
    // Drops every earlier connection to this signal, so a new callback replaces the old one rather
    // than running after it. Passing an empty function leaves only the row selection.
    QObject::disconnect(view, &QAbstractItemView::activated, nullptr, nullptr);
    QObject::connect(view, &QAbstractItemView::activated, view,
                     [view, onActivate = std::move(onActivate)](const QModelIndex& index) {
                         // The row is selected before the callback runs, so code that reads the
                         // selection sees the activated row.
                         view->selectRow(index.row());
                         const std::function<void()> callback = onActivate;
                         if (callback)
                             runCallback(callback);
                     });
}

void setEnabled(std::string_view window, std::string_view control, bool enabled)
{
    registry().control(window, control).widget->setEnabled(enabled);
}

void setVisible(std::string_view window, std::string_view control, bool visible)
{
    // A control hidden explicitly stays hidden when its window is shown, until it is made visible
    // again.
    registry().control(window, control).widget->setVisible(visible);
}

void setFocus(std::string_view window, std::string_view control)
{
    // On a hidden window this makes the control the one that gets the focus
    // when the window is shown.
    registry().control(window, control).widget->setFocus(Qt::OtherFocusReason);
}

// An empty control name means the window itself, as in defineKey. An unknown name gives nullptr,
// which the caller must check for.
QWidget* widget(std::string_view window, std::string_view control)
{
    if (control.empty()) {
        WindowEntry* entry = registry().findWindow(window);
        return entry ? entry->window.data() : nullptr;
    }
    ControlEntry* entry = registry().findControl(window, control);
    return entry ? entry->widget.data() : nullptr;
}

} // namespace kiv::gui
