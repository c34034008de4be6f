#include "core/text.h"
#include "guikit/kit_state.h"
#include "guikit/qt_text.h"
#include "kivsql/gui_kit.h"
#include "kivsql/process_language.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace kiv::gui {

void start(int& argc, char** argv)
{
    if (!QCoreApplication::instance()) {
        KitState& state = kitState();
        state.argc = argc;
        state.argv.assign(argv, argv + argc);
        state.argv.push_back(nullptr);
        // Never deleted: windows and boxes may still exist while statics are
        // torn down at exit, and the process ends right after anyway.
        new QApplication(state.argc, state.argv.data());
    }
    // The main window's closing ends the run; other windows closing must not.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void setLanguageOverride(std::string override) { kitState().languageOverride = std::move(override); }

void loadTexts()
{
    KitState& state = kitState();
    const std::string language = isBlank(state.languageOverride) ? processLanguage() : trimmed(state.languageOverride);
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
    // Qt's own catalogue gives the standard buttons of message boxes
    // ("Sí"/"No" in Spanish); English needs none, and an id shorter than a
    // language code names none. Qt names its files in lower case.
    if (language.size() < 2 || isLanguage(language, "EN"))
        return;
    const QString code = qText(std::string_view(language).substr(0, 2)).toLower();
    auto loaded = std::make_unique<QTranslator>();
    if (!loaded->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(loaded.get());
    state.translator = std::move(loaded);
}

} // namespace kiv::gui
