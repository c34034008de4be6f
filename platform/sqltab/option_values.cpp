#include "sqltab/option_values.h"

#include "core/text.h"
#include "core/text_table.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace kiv::sqltab {

namespace {

// The client's own bound: it takes larger values as this, with a warning
// ("adjusted to 43200").
constexpr unsigned long long kMaxConnectTimeout = 43200;

// What a value must be for the client not to stop at the line.
enum class Takes {
    Nothing,      // no "=value"
    Switch,       // on/off; a word it does not know only earns a warning
    Text,         // a value is required, any text
    OptionalText, // with or without a value
    Number,       // a value is required, a number with an optional K..E suffix
    Protocol,     // TCP, SOCKET or PIPE, or a prefix of one; empty is allowed
    Debug,        // stops the client, which is built without it, unless loose-
    Stop,         // help and version: the client prints them and connects to nothing
};

struct KnownOption {
    std::string_view name;
    Takes takes;
};

// The long options of the mariadb command-line client 10.11, as it lists them
// under --help --verbose; a name in a file stands for the one it is a unique
// prefix of, so every name counts, used here or not.
constexpr KnownOption kClientOptions[] = {
    {"abort-source-on-error", Takes::Switch},
    {"auto-rehash", Takes::Switch},
    {"auto-vertical-output", Takes::Switch},
    {"batch", Takes::Nothing},
    {"binary-as-hex", Takes::Switch},
    {"binary-mode", Takes::Switch},
    {"character-sets-dir", Takes::Text},
    {"column-names", Takes::Switch},
    {"column-type-info", Takes::Switch},
    {"comments", Takes::Switch},
    {"compress", Takes::Switch},
    {"connect-expired-password", Takes::Switch},
    {"connect-timeout", Takes::Number},
    {"database", Takes::Text},
    {"debug", Takes::Debug},
    {"debug-check", Takes::Switch},
    {"debug-info", Takes::Switch},
    {"default-auth", Takes::Text},
    {"default-character-set", Takes::Text},
    {"delimiter", Takes::Text},
    {"enable-cleartext-plugin", Takes::Nothing},
    {"execute", Takes::Text},
    {"force", Takes::Switch},
    {"help", Takes::Stop},
    {"host", Takes::Text},
    {"html", Takes::Switch},
    {"i-am-a-dummy", Takes::Switch},
    {"ignore-spaces", Takes::Switch},
    {"init-command", Takes::Text},
    {"line-numbers", Takes::Switch},
    {"local-infile", Takes::Switch},
    {"max-allowed-packet", Takes::Number},
    {"max-join-size", Takes::Number},
    {"named-commands", Takes::Switch},
    {"net-buffer-length", Takes::Number},
    {"no-auto-rehash", Takes::Nothing},
    {"no-beep", Takes::Switch},
    {"one-database", Takes::Nothing},
    {"pager", Takes::OptionalText},
    {"password", Takes::OptionalText},
    {"plugin-dir", Takes::Text},
    {"port", Takes::Number},
    {"print-query-on-error", Takes::Switch},
    {"progress-reports", Takes::Switch},
    {"prompt", Takes::Text},
    {"protocol", Takes::Protocol},
    {"quick", Takes::Switch},
    {"quick-max-column-width", Takes::Number},
    {"raw", Takes::Switch},
    {"reconnect", Takes::Switch},
    {"safe-updates", Takes::Switch},
    {"sandbox", Takes::Switch},
    {"secure-auth", Takes::Switch},
    {"select-limit", Takes::Number},
    {"server-arg", Takes::Text},
    {"show-warnings", Takes::Switch},
    {"sigint-ignore", Takes::Switch},
    {"silent", Takes::Nothing},
    {"skip-column-names", Takes::Nothing},
    {"skip-line-numbers", Takes::Nothing},
    {"socket", Takes::Text},
    {"ssl", Takes::Switch},
    {"ssl-ca", Takes::Text},
    {"ssl-capath", Takes::Text},
    {"ssl-cert", Takes::Text},
    {"ssl-cipher", Takes::Text},
    {"ssl-crl", Takes::Text},
    {"ssl-crlpath", Takes::Text},
    {"ssl-key", Takes::Text},
    {"ssl-verify-server-cert", Takes::Switch},
    {"table", Takes::Switch},
    {"tee", Takes::Text},
    {"tls-version", Takes::Text},
    {"unbuffered", Takes::Switch},
    {"user", Takes::Text},
    {"verbose", Takes::Nothing},
    {"version", Takes::Stop},
    {"vertical", Takes::Switch},
    {"wait", Takes::Nothing},
    {"xml", Takes::Switch},
};

// The options that name a TLS file or cipher: each turns TLS on for the
// client, even after skip-ssl; tls-version does not.
constexpr std::pair<std::string_view, std::string ClientOptions::*> kTlsTexts[] = {
    {"ssl-ca", &ClientOptions::sslCa},           {"ssl-capath", &ClientOptions::sslCapath},
    {"ssl-cert", &ClientOptions::sslCert},       {"ssl-key", &ClientOptions::sslKey},
    {"ssl-cipher", &ClientOptions::sslCipher},   {"ssl-crl", &ClientOptions::sslCrl},
    {"ssl-crlpath", &ClientOptions::sslCrlpath},
};

enum class Prefix { None, Skip, Disable, Enable, Maximum, Loose };

// In the order the client tries them; after each one stripped it starts over,
// so "loose-skip-ssl" is skip-ssl, but "skip-loose-ssl" only ssl.
constexpr std::pair<std::string_view, Prefix> kPrefixes[] = {
    {"skip", Prefix::Skip},       {"disable", Prefix::Disable}, {"enable", Prefix::Enable},
    {"maximum", Prefix::Maximum}, {"loose", Prefix::Loose},
};

char foldedOptionChar(char c)
{
    if (c == '_')
        return '-';
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Option names compare without case, "_" standing for "-".
bool sameOptionText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldedOptionChar(a[i]) != foldedOptionChar(b[i]))
            return false;
    return true;
}

// The options that `pattern` names: the one it spells in full, else every one
// it is a prefix of.
std::vector<const KnownOption*> optionsNamedBy(std::string_view pattern)
{
    std::vector<const KnownOption*> found;
    for (const KnownOption& option : kClientOptions) {
        if (option.name.size() < pattern.size() || !sameOptionText(option.name.substr(0, pattern.size()), pattern))
            continue;
        if (option.name.size() == pattern.size())
            return {&option};
        found.push_back(&option);
    }
    return found;
}

struct Resolution {
    const KnownOption* option = nullptr; // none: unknown, or ambiguous
    std::vector<const KnownOption*> candidates;
    Prefix prefix = Prefix::None;
    bool loose = false;
};

// The name as a whole first, so that skip-column-names is an option of its
// own; then without each special prefix, starting over after each.
Resolution resolve(std::string_view name)
{
    Resolution result;
    std::vector<const KnownOption*> found = optionsNamedBy(name);
    if (found.size() == 1)
        result.option = found.front();
    if (!found.empty()) {
        result.candidates = std::move(found);
        return result;
    }
    std::string_view rest = name;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const auto& [word, prefix] : kPrefixes) {
            if (rest.size() <= word.size() || !sameOptionText(rest.substr(0, word.size()), word)
                || (rest[word.size()] != '-' && rest[word.size()] != '_'))
                continue;
            rest.remove_prefix(word.size() + 1);
            result.loose = result.loose || prefix == Prefix::Loose;
            found = optionsNamedBy(rest);
            if (!found.empty()) {
                result.prefix = prefix;
                if (found.size() == 1)
                    result.option = found.front();
                result.candidates = std::move(found);
                return result;
            }
            stripped = true;
            break;
        }
    }
    return result;
}

// The client's switch words; anything else it takes as off, with a warning.
std::optional<bool> switchValue(const std::optional<std::string>& value)
{
    if (!value)
        return true;
    for (const char* on : {"1", "on", "true"})
        if (sameName(*value, on))
            return true;
    for (const char* off : {"0", "off", "false"})
        if (sameName(*value, off))
            return false;
    return std::nullopt;
}

// A number as the client reads one: decimal digits, then optionally one of
// K, M, G, T, P, E (powers of 1024, wrapping past 2^64 as the client's
// arithmetic does; what follows the letter is ignored, as by the client). No
// digits at all is 0. A sign, a value beyond 2^64 or another letter: none.
std::optional<unsigned long long> clientNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        return std::nullopt;
    std::size_t at = 0;
    if (at < text.size() && text[at] == '+')
        ++at;
    const std::size_t digitsStart = at;
    unsigned long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        if (value > (ULLONG_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (at == digitsStart)
        at = 0;
    if (at == text.size())
        return value;
    static constexpr std::string_view kSuffixes = "kmgtpe";
    const std::size_t power = kSuffixes.find(foldedOptionChar(text[at]));
    if (power == std::string_view::npos)
        return std::nullopt;
    for (std::size_t i = 0; i <= power; ++i)
        value *= 1024;
    return value;
}

// "Tcp", "sock", "P": the client takes a prefix of its protocol names.
bool isClientProtocol(std::string_view value)
{
    if (value.empty())
        return true;
    for (std::string_view protocol : {"tcp", "socket", "pipe"})
        if (value.size() <= protocol.size() && sameName(value, protocol.substr(0, value.size())))
            return true;
    return false;
}

std::string describe(const OptionLine& line) { return line.value ? line.name + "=" + *line.value : line.name; }

} // namespace

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\xA0';
}

std::string_view withoutLeadingSpace(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view withoutTrailingSpace(std::string_view text)
{
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view withoutComment(std::string_view line)
{
    char quote = 0;
    bool escaped = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == '\'' || c == '"') && !escaped) {
            if (!quote)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        if (!quote && c == '#')
            return line.substr(0, i);
        escaped = quote && c == '\\' && !escaped;
    }
    return line;
}

std::string valueOf(std::string_view raw)
{
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const char next = raw[++i];
        switch (next) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'b': value += '\b'; break;
        case 's': value += ' '; break;
        case '"':
        case '\'':
        case '\\': value += next; break;
        default:
            value += '\\';
            value += next;
            break;
        }
    }
    return value;
}

std::string applyOption(const OptionLine& line, ClientOptions& options, const std::string& at)
{
    const Resolution found = resolve(line.name);
    if (found.candidates.size() > 1) {
        std::string names;
        for (std::size_t i = 0; i < found.candidates.size() && i < 5; ++i)
            names += (i ? ", " : "") + std::string(found.candidates[i]->name);
        if (found.candidates.size() > 5)
            names += ", ...";
        return kiv::text(TextId::OptionAmbiguous, line.name, names);
    }
    if (!found.option) {
        // Unknown under loose- only earns a warning from the client.
        if (found.loose)
            return {};
        std::string reason = kiv::text(TextId::OptionUnknown, line.name);
        if (line.name.starts_with("-"))
            reason += kiv::text(TextId::OptionWithoutDashes);
        return reason;
    }
    std::optional<std::string> value = line.value;
    // skip-, disable- and enable- always hand the option a value: "0" or "1",
    // and "=0" after them turns it round ("skip-ssl=0" is ssl=1).
    const bool zero = value && *value == "0";
    if (found.prefix == Prefix::Skip || found.prefix == Prefix::Disable)
        value = zero ? "1" : "0";
    else if (found.prefix == Prefix::Enable)
        value = zero ? "0" : "1";

    const KnownOption& option = *found.option;
    const std::string& name = line.name;
    std::optional<bool> on;
    std::optional<unsigned long long> number;
    switch (option.takes) {
    case Takes::Nothing: return value ? kiv::text(TextId::OptionTakesNoValue, name) : std::string();
    case Takes::Stop:
        if (value)
            return kiv::text(TextId::OptionTakesNoValue, name);
        return kiv::text(TextId::OptionShowsAndStops, name, option.name);
    case Takes::Debug: return found.loose ? std::string() : kiv::text(TextId::OptionNeedsDebugging, name);
    case Takes::OptionalText: return {};
    case Takes::Text:
        if (!value)
            return kiv::text(TextId::OptionNeedsValue, name);
        break;
    case Takes::Protocol:
        if (!value)
            return kiv::text(TextId::OptionNeedsValue, name);
        if (!isClientProtocol(*value))
            return kiv::text(TextId::OptionProtocol, describe({name, value}));
        return {};
    case Takes::Switch: on = switchValue(value); break;
    case Takes::Number:
        if (!value)
            return kiv::text(TextId::OptionNeedsValue, name);
        number = clientNumber(*value);
        if (!number) {
            if (option.name == "port")
                return kiv::text(TextId::OptionPortRange, name);
            if (option.name == "connect-timeout")
                return kiv::text(TextId::OptionWholeSeconds, name);
            return kiv::text(TextId::OptionNotNumber, describe({name, value}));
        }
        break;
    }

    if (option.name == "ssl" || option.name == "ssl-verify-server-cert") {
        // The client would warn and switch it off: whatever was meant, it
        // was not that, and off is the unsafe reading.
        if (!on)
            return kiv::text(TextId::OptionNotSwitch, describe({name, value}));
        if (option.name == "ssl")
            options.ssl = *on;
        else
            options.verifyServerCert = *on;
    } else if (option.name == "port") {
        // The client would connect to the port modulo 65536.
        if (*number > 65535)
            return kiv::text(TextId::OptionPortRange, name);
        // 0 is the client's way of saying "the default port".
        if (*number == 0)
            options.port.reset();
        else
            options.port = static_cast<unsigned>(*number);
    } else if (option.name == "connect-timeout") {
        options.connectTimeout = static_cast<unsigned>(std::min(*number, kMaxConnectTimeout));
    } else if (option.name == "socket") {
        options.socket = *value;
    } else if (option.name == "tls-version") {
        options.tlsVersion = *value;
    } else {
        for (const auto& [textName, field] : kTlsTexts) {
            if (option.name == textName) {
                options.*field = *value;
                options.ssl = true;
            }
        }
        // An empty file name: the TLS library would be handed no CA (or no
        // certificate) at all and check nothing, where the client stops
        // with "No such file or directory". Whether it is refused depends on
        // whether TLS stays on (skip-ssl later drops it): decided at the end.
        if (option.name != "ssl-cipher") {
            if (value->empty())
                options.emptyTlsFiles[std::string(option.name)] = at;
            else
                options.emptyTlsFiles.erase(std::string(option.name));
        }
    }
    return {};
}

void settleTls(ClientOptions& options)
{
    if (options.ssl != false) {
        for (const auto& [name, at] : options.emptyTlsFiles)
            keepFirstError(options, at + ": " + kiv::text(TextId::EmptyTlsFile, name));
        return;
    }
    for (const auto& [textName, field] : kTlsTexts)
        (options.*field).clear();
    options.tlsVersion.clear();
}

void keepFirstError(ClientOptions& options, std::string text)
{
    if (options.error.empty())
        options.error = std::move(text);
}

bool ClientOptions::asksForTls() const { return verifyServerCert || ssl.value_or(false); }

std::vector<std::string_view> clientOptionNames()
{
    std::vector<std::string_view> names;
    for (const KnownOption& option : kClientOptions)
        names.push_back(option.name);
    return names;
}

} // namespace kiv::sqltab
