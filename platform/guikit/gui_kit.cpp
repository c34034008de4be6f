#include "kivsql/gui_kit.h"

#include "core/text.h"
#include "guikit/grid_model.h"
#include "guikit/gui_kit_qt.h"
#include "guikit/kit_window.h"
#include "guikit/window_registry.h"
#include "kivsql/process_language.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTranslator>
#include <QWindow>

#include <exception>
#include <memory>

namespace kiv::gui {

namespace {

WindowRegistry& registry() { return WindowRegistry::instance(); }

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QFont qFont(const Font& font)
{
    QFont result(QString::fromStdString(font.family), font.points);
    result.setBold(font.bold);
    return result;
}

void fillBackground(QWidget& widget, const Rgb& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(colour.red, colour.green, colour.blue));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

std::function<void()>& mainWindowClosedHook()
{
    static std::function<void()> hook;
    return hook;
}

// The window whose activate() runs the application's own event loop.
QPointer<KitWindow>& applicationLoopWindow()
{
    static QPointer<KitWindow> window;
    return window;
}

void windowClosed(KitWindow* window)
{
    // The name is free as soon as the window closes, even while activate()
    // still has to return.
    registry().removeWindow(window);
    if (window->kind() == WindowKind::Main && mainWindowClosedHook())
        mainWindowClosedHook()();
    if (window == applicationLoopWindow())
        QCoreApplication::exit(0);
    else if (QEventLoop* loop = window->loop())
        loop->exit(0);
    else
        window->deleteLater(); // a button of this very window may still be on the stack
}

void runCallback(const std::function<void()>& callback)
{
    try {
        callback();
    } catch (const std::exception& error) {
        fatalError(std::string("Unhandled error: ") + error.what());
    } catch (...) {
        fatalError("Unhandled error of unknown kind");
    }
}

GridModel& gridModel(ControlEntry& grid)
{
    return *static_cast<GridModel*>(static_cast<QTableView*>(grid.widget.data())->model());
}

QTableView& gridView(ControlEntry& grid) { return *static_cast<QTableView*>(grid.widget.data()); }

// Rows appended since the last flush are announced before any grid operation
// so that every answer counts them.
ControlEntry& flushedGrid(std::string_view window, std::string_view grid)
{
    ControlEntry& entry = registry().control(window, grid, ControlKind::Grid);
    gridModel(entry).flush();
    return entry;
}

void addToTabOrder(WindowEntry& window, QWidget* control)
{
    if (window.lastInTabOrder)
        QWidget::setTabOrder(window.lastInTabOrder, control);
    window.lastInTabOrder = control;
}

// Shows the window and paints it before returning; grids announce their
// pending rows first so the paint shows them. Only the window system's
// housekeeping runs meanwhile: a click that waits in the queue must not start
// another action in the middle of the one that shows a progress window.
// The guard is taken by value: the registry entry that a caller may pass
// can go away while events run here.
void showAndPaint(QPointer<KitWindow> window) // NOLINT(performance-unnecessary-value-param)
{
    constexpr auto kNoInput = QEventLoop::ExcludeUserInputEvents;
    for (QTableView* view : window->findChildren<QTableView*>())
        if (auto* model = dynamic_cast<GridModel*>(view->model()))
            model->flush();
    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    if (window->kind() == WindowKind::Popup) {
        // Kept above the window the user works in, which may be a modal
        // window standing above the popup's owner.
        QWidget* above = previouslyActive ? previouslyActive->window() : nullptr;
        if (above && above != window && above->windowHandle()) {
            window->winId();
            window->windowHandle()->setTransientParent(above->windowHandle());
        }
    }
    window->show();
    if (window->kind() != WindowKind::Popup)
        window->activateWindow();
    QCoreApplication::processEvents(kNoInput);
    if (!window)
        return;
    // A popup must leave the focus where the user works. Window managers
    // honour WA_ShowWithoutActivating; platforms that activate every shown
    // window (the offscreen one does) get the previous window back.
    if (window->kind() == WindowKind::Popup && previouslyActive && previouslyActive != window
        && QApplication::activeWindow() == window) {
        previouslyActive->activateWindow();
        QCoreApplication::processEvents(kNoInput);
        if (!window)
            return;
    }
    window->reapplyIfFrameChanged();
    window->repaint();
}

std::unique_ptr<QTranslator>& translator()
{
    static std::unique_ptr<QTranslator> installed;
    return installed;
}

std::string& languageOverride()
{
    static std::string language;
    return language;
}

} // namespace

void start(int& argc, char** argv)
{
    if (!QCoreApplication::instance()) {
        // QApplication keeps references to argc and argv for its whole life,
        // which outlasts any caller's frame; it gets copies that live as long.
        static int storedArgc = argc;
        static std::vector<char*> storedArgv;
        storedArgv.assign(argv, argv + argc);
        storedArgv.push_back(nullptr);
        // Never deleted: windows and boxes may still exist while statics are
        // torn down at exit, and the process ends right after anyway.
        new QApplication(storedArgc, storedArgv.data());
    }
    // The main window's closing ends the run; other windows closing must not.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void setLanguageOverride(std::string override) { languageOverride() = std::move(override); }

void loadTexts()
{
    const std::string language = isBlank(languageOverride()) ? processLanguage() : trimmed(languageOverride());
    if (translator()) {
        QCoreApplication::removeTranslator(translator().get());
        translator().reset();
    }
    // Qt's own catalogue gives the standard buttons of message boxes
    // ("Sí"/"No" in Spanish); English needs none.
    QString code = QString::fromStdString(language.substr(0, 2)).toLower();
    if (code.size() != 2 || code == QLatin1String("en"))
        return;
    auto loaded = std::make_unique<QTranslator>();
    if (!loaded->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(loaded.get());
    translator() = std::move(loaded);
}

void defineWindow(std::string_view name, WindowKind kind, std::string_view caption, int column, int row, int width,
                  int height, std::optional<Rgb> background)
{
    if (registry().findWindow(name))
        fatalError("Window '" + std::string(name) + "' is already defined");
    KitWindow* main = registry().mainWindow();
    if (kind == WindowKind::Main && main)
        fatalError("Window '" + std::string(name) + "': there is already a main window");

    // Without a main window an owned window stands alone rather than failing.
    auto* window = new KitWindow(kind, kind == WindowKind::Main ? nullptr : main);
    window->setObjectName(qText(name));
    window->setWindowTitle(qText(caption));
    if (background)
        fillBackground(*window, *background);
    window->setOuterRect(QRect(column, row, width, height));
    window->setOnClosed([window] { windowClosed(window); });
    registry().addWindow(name, window);
}

bool isWindowDefined(std::string_view name) { return registry().findWindow(name) != nullptr; }

void endDefinition(std::string_view window)
{
    // Controls are live as soon as they are defined; ending the definition
    // only checks the name, so a misspelt window is caught here too.
    registry().window(window);
}

void defineButton(std::string_view window, std::string_view name, std::string_view caption, int row, int column,
                  int width, int height, const Font& font, std::function<void()> onClick)
{
    WindowEntry& entry = registry().window(window);
    auto* button = new QPushButton(qText(caption), entry.window);
    button->setObjectName(qText(name));
    button->setGeometry(column, row, width, height);
    button->setFont(qFont(font));
    // Enter presses the focused button, as in a dialog.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, button, [button, onClick = std::move(onClick)] {
        button->setFocus(Qt::MouseFocusReason);
        // A copy: the callback may close the window and so end this lambda.
        const std::function<void()> callback = onClick;
        if (callback)
            runCallback(callback);
    });
    registry().addControl(entry, name, ControlKind::Button, button);
    addToTabOrder(entry, button);
    button->show();
}

void defineLabel(std::string_view window, std::string_view name, std::string_view text, int row, int column, int width,
                 int height, bool bold, bool centred, std::optional<Rgb> background)
{
    WindowEntry& entry = registry().window(window);
    auto* label = new QLabel(qText(text), entry.window);
    label->setObjectName(qText(name));
    label->setGeometry(column, row, width, height);
    label->setFont(qFont(Font{.bold = bold}));
    label->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    label->setFrameShape(QFrame::NoFrame);
    label->setTextFormat(Qt::PlainText);
    if (background)
        fillBackground(*label, *background);
    registry().addControl(entry, name, ControlKind::Label, label);
    label->show();
}

void defineGrid(std::string_view window, std::string_view name, int row, int column, int width, int height,
                const std::vector<GridColumn>& columns, const Font& font)
{
    WindowEntry& entry = registry().window(window);
    auto* view = new QTableView(entry.window);
    view->setObjectName(qText(name));
    view->setGeometry(column, row, width, height);
    view->setFont(qFont(font));
    view->setModel(new GridModel(columns, view));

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
    rows->setDefaultSectionSize(QFontMetrics(view->font()).height() + 4);
    rows->hide();

    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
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

int gridValue(std::string_view window, std::string_view grid)
{
    ControlEntry& entry = flushedGrid(window, grid);
    const QModelIndexList selected = gridView(entry).selectionModel()->selectedRows();
    return selected.isEmpty() ? 0 : selected.first().row() + 1;
}

void setGridValue(std::string_view window, std::string_view grid, int row)
{
    ControlEntry& entry = flushedGrid(window, grid);
    QTableView& view = gridView(entry);
    GridModel& model = gridModel(entry);
    if (row < 1 || row > model.rowCount()) {
        view.selectionModel()->clear();
        return;
    }
    const QModelIndex index = model.index(row - 1, 0);
    view.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view.scrollTo(index);
}

int gridItemCount(std::string_view window, std::string_view grid)
{
    return gridModel(flushedGrid(window, grid)).rowCount();
}

std::string gridCell(std::string_view window, std::string_view grid, int row, int column)
{
    return gridModel(flushedGrid(window, grid)).cell(row - 1, column - 1);
}

namespace {

// The grid of the last AddItem: a refresh adds all its rows to one grid, and
// finding it by name for each of a million rows would cost more than
// storing them. Valid while the registry has not changed.
GridModel& addItemTarget(std::string_view window, std::string_view grid)
{
    struct Target {
        std::uint64_t generation = 0;
        std::string window;
        std::string grid;
        QPointer<GridModel> model;
    };
    static Target last;
    // The names come as the same constants row after row: an exact match
    // is the quick test, case-insensitive equality the complete one.
    const auto same = [](const std::string& known, std::string_view name) {
        return known == name || sameName(known, name);
    };
    if (last.model && last.generation == registry().generation() && same(last.window, window) && same(last.grid, grid))
        return *last.model;
    ControlEntry& entry = registry().control(window, grid, ControlKind::Grid);
    last = Target{registry().generation(), std::string(window), std::string(grid), &gridModel(entry)};
    return *last.model;
}

void addGridRow(std::string_view window, std::string_view grid, const std::string_view* texts, std::size_t count)
{
    // No flush here: announcing each row on its own is what makes long
    // fills slow; the model queues one announcement for all of them.
    GridModel& model = addItemTarget(window, grid);
    if (static_cast<int>(count) != model.columnCount())
        fatalError("AddItem on grid '" + std::string(grid) + "' of window '" + std::string(window) + "' with "
                   + std::to_string(count) + " texts for " + std::to_string(model.columnCount()) + " columns");
    model.appendRow(texts, count);
}

} // namespace

void gridAddItem(std::string_view window, std::string_view grid, std::initializer_list<std::string_view> texts)
{
    addGridRow(window, grid, texts.begin(), texts.size());
}

void gridAddItem(std::string_view window, std::string_view grid, const std::vector<std::string_view>& texts)
{
    addGridRow(window, grid, texts.data(), texts.size());
}

void gridDeleteAllItems(std::string_view window, std::string_view grid)
{
    gridModel(registry().control(window, grid, ControlKind::Grid)).clear();
}

void setLabelValue(std::string_view window, std::string_view label, const Value& value)
{
    auto* widget = static_cast<QLabel*>(registry().control(window, label, ControlKind::Label).widget.data());
    widget->setText(value.isText() ? qText(value.text()) : QString());
}

std::string labelValue(std::string_view window, std::string_view label)
{
    auto* widget = static_cast<QLabel*>(registry().control(window, label, ControlKind::Label).widget.data());
    return widget->text().toStdString();
}

void setFocus(std::string_view window, std::string_view control)
{
    // On a hidden window this makes the control the one that gets the focus
    // when the window is shown.
    registry().control(window, control).widget->setFocus(Qt::OtherFocusReason);
}

void center(std::string_view window) { registry().window(window).window->centreOnScreen(); }

void show(std::string_view window) { showAndPaint(registry().window(window).window); }

void hide(std::string_view window) { registry().window(window).window->hide(); }

void setMainWindowClosedHook(std::function<void()> hook) { mainWindowClosedHook() = std::move(hook); }

namespace {

// Swallows the close requests of the window system while the program waits.
class CloseGuard : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void processPendingEvents()
{
    static CloseGuard guard;
    static int depth = 0;
    // A timer's callback run from here may wait on the server itself; that
    // wait does not process events again, which could run the same callback
    // a second time inside the first.
    if (depth > 0 || !QCoreApplication::instance())
        return;
    ++depth;
    QCoreApplication::instance()->installEventFilter(&guard);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::instance()->removeEventFilter(&guard);
    --depth;
}

bool isVisible(std::string_view window) { return registry().window(window).window->isVisible(); }

void close(std::string_view window) { registry().window(window).window->close(); }

void activate(std::string_view name)
{
    QPointer<KitWindow> window = registry().window(name).window;
    if (window->loop() || window == applicationLoopWindow()) {
        showAndPaint(window); // already waited for further down the stack
        return;
    }
    // The main window runs the application's loop unless some loop already
    // runs (a test, or a program that started its own): then a nested one.
    const bool applicationLoop = window->kind() == WindowKind::Main && QThread::currentThread()->loopLevel() == 0;
    QEventLoop loop;
    if (applicationLoop)
        applicationLoopWindow() = window;
    else
        window->setLoop(&loop);
    // Closing during the first paint must not leave the loop waiting forever.
    showAndPaint(window);
    if (window && !window->hasClosed()) {
        if (applicationLoop)
            QApplication::exec();
        else
            loop.exec(QEventLoop::DialogExec);
    }
    if (applicationLoop)
        applicationLoopWindow() = nullptr;
    if (!window)
        return;
    window->setLoop(nullptr);
    // The loop can also end for the whole application; the window then
    // closes like any other.
    if (!window->hasClosed())
        window->close();
    delete window.data();
}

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
