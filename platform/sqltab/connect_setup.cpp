#include "sqltab/connect_setup.h"

#include <mysql.h>

#include <fcntl.h>

namespace kiv::sqltab {

namespace {

const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

} // namespace

void prepareHandle(MYSQL* mysql, const Login& login)
{
    mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr);
    // LOAD DATA LOCAL lets the server name any file for the client to send,
    // in answer to any statement: a rogue server could read the password
    // file. Nothing here loads local files.
    const unsigned int noLocalFiles = 0;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    // Results and statements travel in utf8mb4, so that every text a user
    // types (accents, emoji) reaches the server unchanged.
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned int timeout = static_cast<unsigned int>(login.connectTimeout().count());
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (login.port != 0) {
        // "localhost:3307" means that port, not the local socket.
        const unsigned int tcp = MYSQL_PROTOCOL_TCP;
        mysql_options(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    }
    if (!login.encryptsWhenOffered())
        return;
    const ClientOptions& options = login.options;
    // The certificate is checked as the option files ask: a CA given, its
    // chain; ssl-verify-server-cert, the host name too. A server that offers
    // no TLS where they ask for it is refused before the library answers its
    // greeting (connect_attempt.cpp).
    mysql_ssl_set(mysql, orNull(options.sslKey), orNull(options.sslCert), orNull(options.sslCa),
                  orNull(options.sslCapath), orNull(options.sslCipher));
    if (!options.sslCrl.empty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CRL, options.sslCrl.c_str());
    if (!options.sslCrlpath.empty())
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CRLPATH, options.sslCrlpath.c_str());
    if (!options.tlsVersion.empty())
        mysql_optionsv(mysql, MARIADB_OPT_TLS_VERSION, options.tlsVersion.c_str());
    const my_bool verify = options.verifyServerCert ? 1 : 0;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
}

int startConnect(MYSQL** connected, MYSQL* mysql, const Login& login)
{
    const unsigned port = login.port != 0 ? login.port : login.options.port.value_or(0);
    const char* socket = login.options.socket ? login.options.socket->c_str() : nullptr;
    return mysql_real_connect_start(connected, mysql, login.host.c_str(), login.user.c_str(), login.password.c_str(),
                                    login.database.c_str(), port, socket, 0);
}

void keepNonBlocking(MYSQL* mysql)
{
    const int socket = static_cast<int>(mysql_get_socket(mysql));
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK))
        ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

} // namespace kiv::sqltab
