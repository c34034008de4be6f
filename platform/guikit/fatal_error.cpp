#include "guikit/fatal_error.h"

#include "core/text_table.h"
#include "guikit/kit_state.h"
#include "guikit/message_boxes.h"
#include "guikit/qt_text.h"
#include "kivsql/gui_kit.h"

#include <QApplication>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string_view>

namespace kiv::gui {

namespace {

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

// backtrace_symbols gives "module(mangled+0x1f) [0x4011d6]"; the mangled
// part is replaced by its demangled form when it has one.
std::string demangledFrame(const char* frame)
{
    std::string line(frame);
    const std::size_t open = line.find('(');
    const std::size_t plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
        return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, FreeDeleter> demangled(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status));
    if (status != 0 || !demangled)
        return line;
    return line.substr(0, open + 1) + demangled.get() + line.substr(plus);
}

std::string now()
{
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The part of callerChain's mangled name that backtrace_symbols shows
// whatever the standard library's tags after it.
constexpr std::string_view kOwnSymbol = "3kiv3gui11callerChain";

} // namespace

std::string callerChain(int skip)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char*, FreeDeleter> symbols(backtrace_symbols(frames, count));
    // Frame 0 is normally this function itself; under a sanitizer that wraps
    // backtrace() the wrapper comes first. The chain starts after the frame
    // of this function, wherever it is.
    int own = 0;
    for (int i = 0; symbols && i < count; ++i) {
        if (std::string_view(symbols.get()[i]).find(kOwnSymbol) != std::string_view::npos) {
            own = i;
            break;
        }
    }
    std::string chain;
    for (int i = own + 1 + skip; i < count; ++i) {
        chain += symbols ? demangledFrame(symbols.get()[i]) : std::string("?");
        chain += '\n';
    }
    return chain;
}

std::string htmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool appendErrorLogEntry(const std::string& path, std::string_view text, std::string_view callers)
{
    std::ofstream log(path, std::ios::app | std::ios::binary);
    if (!log)
        return false;
    log << "<div class=\"error\">\n"
        << "<p><b>" << now() << "</b></p>\n"
        << "<p>" << htmlEscaped(text) << "</p>\n"
        << "<pre>\n"
        << htmlEscaped(callers) << "</pre>\n"
        << "</div>\n<hr>\n";
    log.flush();
    return log.good();
}

void fatalError(std::string_view text)
{
    // The entry is written before the box is shown, so that it survives a
    // process killed while the box waits for the user.
    const std::string callers = callerChain(1);
    if (!appendErrorLogEntry(kErrorLogName, text, callers))
        std::fprintf(stderr, "cannot append to %s\n", kErrorLogName);
    std::fprintf(stderr, "Program Error: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);

    // A second fatal error, raised from the box's own event loop, ends the
    // process at once instead of stacking boxes.
    KitState& state = kitState();
    if (!state.fatalErrorBoxOpen && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.fatalErrorBoxOpen = true;
        runMessageBox(QMessageBox::Critical, qText(kiv::text(TextId::ProgramErrorTitle)), qText(text), QMessageBox::Ok);
    }
    std::_Exit(1);
}

} // namespace kiv::gui
