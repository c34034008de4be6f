/*
 * Builds the driver's messages from a constant table that holds each one in English and in
 * Spanish, and writes durations in a form that fits into them. A DriverText value serves directly
 * as the index into the table, so a check at compile time keeps table and enum in step. Both
 * public functions ask for the process language on each call and keep no state of their own. A
 * caller that passes the result of secondsText as the argument of driverText therefore gets
 * sentence and decimal sign in the same language, provided the language does not change between
 * the two calls.
 */
#include "sqltab/driver_texts.h"

#include "kivsql/process_language.h"

#include <iterator>
#include <string>

namespace kiv::sqltab {

namespace {

struct Texts {
    // Read only by inOrder(); the lookup goes by position and never compares it.
    DriverText text;
    std::string_view english;
    std::string_view spanish;
};

// In the order of DriverText.
constexpr Texts kTexts[] = {
    {DriverText::NoAnswerWithin, "No answer from the server within %1 s", "El servidor no ha respondido en %1 s"},
    {DriverText::StoppedAfter, "The server did not answer within %1 s; the operation was cancelled.",
     "El servidor no ha respondido en %1 s; la operaci\u00f3n se ha cancelado."},
    {DriverText::StatementStoppedAfter,
     "The server did not answer within %1 s; the statement was stopped on the server.",
     "El servidor no ha respondido en %1 s; se ha detenido la sentencia en el servidor."},
    {DriverText::MayStillRunAfter,
     "The server did not answer within %1 s and the statement could not be cancelled: it may still run when the "
     "server answers again.",
     "El servidor no ha respondido en %1 s y no se ha podido cancelar la sentencia: puede ejecutarse todav\u00eda "
     "cuando el servidor vuelva a responder."},
    {DriverText::NoTlsOffered, "The server offers no TLS, which the MySQL option files ask for; nothing was sent to it",
     "El servidor no ofrece TLS, que piden los ficheros de opciones de MySQL; no se le ha enviado nada"},
    {DriverText::OptionFilesAskFor, " (the MySQL option files ask for %1)",
     " (los ficheros de opciones de MySQL piden %1)"},
    {DriverText::SignedByCaFile, "a certificate signed by the CA in %1", "un certificado firmado por la CA de %1"},
    {DriverText::SignedByCaDirectory, "a certificate signed by a CA in %1", "un certificado firmado por una CA de %1"},
    {DriverText::SignedBySystemCa, "a certificate signed by a CA this system trusts",
     "un certificado firmado por una CA de confianza de este sistema"},
    {DriverText::IssuedForHost, ", issued for \"%1\"", ", emitido para \"%1\""},
    {DriverText::PasswordNeedsTls,
     "The server asked for a way of logging in that sends the password itself, which is refused on a connection "
     "without TLS; the password was not sent",
     "El servidor ha pedido un modo de inicio de sesi\u00f3n que env\u00eda la contrase\u00f1a misma, lo que no se "
     "admite en una conexi\u00f3n sin TLS; no se ha enviado la contrase\u00f1a"},
    {DriverText::NodeNotReady, "A cluster node that cannot take statements now (%1)",
     "Un nodo de cl\u00faster que ahora no puede aceptar sentencias (%1)"},
    {DriverText::SettingHoldsNul, "A connection setting holds a NUL byte",
     "Un par\u00e1metro de la conexi\u00f3n contiene un byte NUL"},
    {DriverText::OutOfMemory, "Out of memory", "Memoria agotada"},
    {DriverText::IllegalAlias, "Illegal characters in alias", "Alias con caracteres no v\u00e1lidos"},
    {DriverText::AliasInUse, "Alias already in use", "Alias actualmente en uso"},
    {DriverText::EmptyTlsFile,
     "%1 names no file: TLS/SSL error: No such file or directory (the MariaDB command-line client refuses it too)",
     "%1 no nombra ning\u00fan fichero: error de TLS/SSL: no existe el fichero o el directorio (el cliente de "
     "l\u00ednea "
     "de \u00f3rdenes de MariaDB tambi\u00e9n lo rechaza)"},
};

constexpr bool inOrder()
{
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (static_cast<std::size_t>(kTexts[i].text) != i)
            return false;
    // The loop alone would accept a table that lacks its last entries. This names the last
    // enumerator, so one added after EmptyTlsFile has to take its place here, or a missing entry
    // would go unnoticed and be read past the end.
    return std::size(kTexts) == static_cast<std::size_t>(DriverText::EmptyTlsFile) + 1;
}
static_assert(inOrder(), "one entry per text, in the order of DriverText");

bool spanish() { return isLanguage(processLanguage(), "ES"); }

} // namespace

std::string driverText(DriverText text, std::string_view argument)
{
    const Texts& texts = kTexts[static_cast<std::size_t>(text)];
    std::string result(spanish() ? texts.spanish : texts.english);
    // Only the first "%1" is replaced, and the inserted argument is not searched again, so a path
    // or server text that itself contains "%1" stays as it is. A text without the mark ignores the
    // argument; an empty argument just removes the mark.
    if (const std::size_t at = result.find("%1"); at != std::string::npos)
        result.replace(at, 2, argument);
    return result;
}

std::string secondsText(std::chrono::milliseconds duration)
{
    // Adding 99 before the integer division rounds up to the next tenth: 2401 ms gives 25, shown
    // as "2.5", and 1 ms gives 1, shown as "0.1" rather than "0".
    const long long tenths = (duration.count() + 99) / 100;
    std::string text = std::to_string(tenths / 10);
    // Whole seconds get no decimals, also when rounding led there: 1950 ms gives 20 tenths and is
    // shown as "2".
    if (tenths % 10 != 0)
        text += (spanish() ? "," : ".") + std::to_string(tenths % 10);
    return text;
}

} // namespace kiv::sqltab
