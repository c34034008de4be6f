#include "app.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// --help and --version are answered on the terminal, before anything needs a
// display: a user asks what the program is from a shell that may have none.
// Every other argument is Qt's (-platform, -style ...), for the kit.
bool answeredOnTheTerminal(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCoreApplication::setApplicationName(QStringLiteral("kivsqltest"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIV_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "KIV SQL Test: a stock list (code, description, location, stock, price) kept in the table kivtest of a\n"
        "MySQL or MariaDB database. It keeps its connection settings in sql.server.dat, sql.user.dat,\n"
        "sql.database.dat and sql.password.dat in the current directory; \"Set Connection Params\" writes them.\n"
        "Other arguments are the Qt toolkit's, such as -platform NAME. See kivsqltest(1)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's own options are not this parser's: they are left to the kit.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.parse(arguments);
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // Without an application object Qt cannot name the program itself.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), QStringLiteral("kivsqltest"));
        std::fputs(qPrintable(text), stdout);
        return true;
    }
    if (parser.isSet(version)) {
        std::printf("kivsqltest %s\n", KIV_VERSION);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredOnTheTerminal(argc, argv))
        return 0;
    return kiv::app::MAIN(argc, argv);
}
