#include "guikit/qt_text.h"

#include <QByteArray>
#include <QStringDecoder>

namespace kiv::gui {

QString qText(std::string_view utf8)
{
    // Stateless: a stateful decoder would keep an incomplete character at
    // the end for a next call that never comes, and show nothing of it.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string utf8Text(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace kiv::gui
