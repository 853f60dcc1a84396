/*
 * Reads and writes JSON text through a tree of JsonNode values whose objects are member lists, so
 * a parsed record is written back with its members in the same order. parse() hands the text to a
 * recursive-descent Parser, which builds the tree and gives up at the first error; toJson() walks
 * the tree with write(), appending to one buffer. fromQJson and toQJson convert from and to Qt's
 * own values, where the written order is lost. A node has a field for each kind of value, and
 * m_kind tells which one counts.
 */
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <cmath>

namespace vellumora::ui {

// Here and in the other factories the fields of the other kinds keep their defaults, which lets
// operator== simply compare all of them.
JsonNode JsonNode::boolean(bool value)
{
    JsonNode node;
    node.m_kind = Kind::Bool;
    node.m_bool = value;
    return node;
}

JsonNode JsonNode::number(double value)
{
    JsonNode node;
    node.m_kind = Kind::Number;
    node.m_number = value;
    return node;
}

JsonNode JsonNode::string(QString value)
{
    JsonNode node;
    node.m_kind = Kind::String;
    node.m_string = std::move(value);
    return node;
}

JsonNode JsonNode::array(std::vector<JsonNode> items)
{
    JsonNode node;
    node.m_kind = Kind::Array;
    node.m_items = std::move(items);
    return node;
}

// Takes the members as they are, without looking for repeated names; find() would then return the
// first of them.
JsonNode JsonNode::object(std::vector<Member> members)
{
    JsonNode node;
    node.m_kind = Kind::Object;
    node.m_members = std::move(members);
    return node;
}

JsonNode JsonNode::fromQJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return boolean(value.toBool());
    case QJsonValue::Double:
        return number(value.toDouble());
    case QJsonValue::String:
        return string(value.toString());
    case QJsonValue::Array: {
        std::vector<JsonNode> items;
        for (const QJsonValue &item : value.toArray())
            items.push_back(fromQJson(item));
        return array(std::move(items));
    }
    case QJsonValue::Object: {
        std::vector<Member> members;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace_back(it.key(), fromQJson(it.value()));
        // Qualified, because the local variable object hides the factory of that name.
        return JsonNode::object(std::move(members));
    }
    // JSON text has no undefined, so both become a null node.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Searches linearly in member order; null when the name is absent. The pointer leads into
// m_members, so an insert that appends can invalidate it.
const JsonNode *JsonNode::find(const QString &key) const
{
    for (const Member &member : m_members) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

// Meant for object nodes: the kind is not changed, so a null node given a member would still be
// written as null.
void JsonNode::insert(const QString &key, JsonNode value)
{
    for (Member &member : m_members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(key, std::move(value));
}

QJsonValue JsonNode::toQJson() const
{
    switch (m_kind) {
    case Kind::Null:
        return QJsonValue::Null;
    case Kind::Bool:
        return m_bool;
    case Kind::Number:
        return m_number;
    case Kind::String:
        return m_string;
    case Kind::Array: {
        QJsonArray array;
        for (const JsonNode &item : m_items)
            array.append(item.toQJson());
        return array;
    }
    case Kind::Object: {
        // QJsonObject sorts by key, and for a repeated name the last value wins.
        QJsonObject object;
        for (const Member &member : m_members)
            object.insert(member.first, member.second.toQJson());
        return object;
    }
    }
    return QJsonValue::Null;
}

// Member order counts: {"a":1,"b":2} and {"b":2,"a":1} are not equal.
bool operator==(const JsonNode &a, const JsonNode &b)
{
    return a.m_kind == b.m_kind && a.m_bool == b.m_bool && a.m_number == b.m_number && a.m_string == b.m_string && a.m_items == b.m_items
           && a.m_members == b.m_members;
}

namespace {
// Works on the UTF-8 bytes. What needs escaping is a single ASCII byte, while the bytes of longer
// characters are 0x80 or above, so those pass through unbroken.
void writeString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            // The cast matters where char is signed: the byte 0xC3 would be negative there and be
            // taken for a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out.append(escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// One cursor, m_pos, moves through the text. A parse method returns nullopt only after it, or a
// method it called, has recorded a reason with fail(), so callers just pass the failure up. The
// text is viewed, not copied, and must outlive the parser.
class Parser
{
public:
    explicit Parser(QByteArrayView text) : m_text(text) {}

    std::optional<JsonNode> document(QString *error)
    {
        std::optional<JsonNode> value = parseValue(0);
        skipSpace();
        if (value && m_pos != m_text.size())
            fail("unexpected text after the value");
        if (!m_error.isEmpty()) {
            // m_pos is where reading stopped, past any space: "[1 2]" gives "expected , or ]" at
            // offset 3.
            if (error)
                *error = m_error + QStringLiteral(" at offset %1").arg(m_pos);
            return std::nullopt;
        }
        return value;
    }

private:
    // Bounds the recursion, which deeply nested text could otherwise drive until the stack runs
    // out. The top value has depth 0, so 257 nested arrays are accepted and a 258th is refused.
    static constexpr int kMaxDepth = 256;

    void fail(const char *why)
    {
        if (m_error.isEmpty())
            m_error = QString::fromLatin1(why);
    }
    void skipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r' || m_text[m_pos] == '\t'))
            ++m_pos;
    }
    // Skips space even when it answers false, so a caller can try one character after another at
    // the same place.
    bool consume(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool literal(const char *word)
    {
        const qsizetype length = qsizetype(std::strlen(word));
        // The length is tested first because sliced() must stay within the view. What follows the
        // word is not looked at: "truex" reads as true, and the x is then refused by whichever
        // method reads on.
        if (m_pos + length <= m_text.size() && m_text.sliced(m_pos, length) == QByteArrayView(word, length)) {
            m_pos += length;
            return true;
        }
        return false;
    }

    std::optional<JsonNode> parseValue(int depth)
    {
        if (depth > kMaxDepth) {
            fail("nesting too deep");
            return std::nullopt;
        }
        skipSpace();
        if (m_pos >= m_text.size()) {
            fail("unexpected end");
            return std::nullopt;
        }
        const char c = m_text[m_pos];
        if (c == '{')
            return parseObject(depth);
        if (c == '[')
            return parseArray(depth);
        if (c == '"') {
            std::optional<QString> text = parseString();
            return text ? std::optional<JsonNode>(JsonNode::string(*text)) : std::nullopt;
        }
        if (literal("true"))
            return JsonNode::boolean(true);
        if (literal("false"))
            return JsonNode::boolean(false);
        if (literal("null"))
            return JsonNode();
        // Whatever is left has to be a number, so a stray word such as "nope" is reported as
        // "invalid value".
        return parseNumber();
    }

    // Walks over the number by hand before converting it, so that forms which from_chars takes but
    // JSON does not, such as "inf" or ".5", never reach the conversion.
    std::optional<JsonNode> parseNumber()
    {
        const qsizetype start = m_pos;
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            return m_pos > from;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        if (!digits()) {
            fail("invalid value");
            return std::nullopt;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (!digits()) {
                fail("invalid number");
                return std::nullopt;
            }
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            if (!digits()) {
                fail("invalid number");
                return std::nullopt;
            }
        }
        double value = 0;
        const char *begin = m_text.data() + start;
        // from_chars ignores the locale, so the decimal separator is a dot on every system. 1e999
        // is well formed but does not fit a double, and fails here.
        const auto [end, ec] = std::from_chars(begin, m_text.data() + m_pos, value);
        if (ec != std::errc() || end != m_text.data() + m_pos || !std::isfinite(value)) {
            fail("number out of range");
            return std::nullopt;
        }
        return JsonNode::number(value);
    }

    // Expects m_pos on the opening quote, which is skipped without a check; both callers test for
    // it. Plain bytes and simple escapes gather in utf8, and flush() decodes them into the result.
    std::optional<QString> parseString()
    {
        ++m_pos; // opening quote
        QByteArray utf8;
        QString result;
        auto flush = [&] {
            result += QString::fromUtf8(utf8);
            utf8.clear();
        };
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                flush();
                return result;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in string");
                return std::nullopt;
            }
            if (c != '\\') {
                utf8.append(c);
                continue;
            }
            // This break leaves the loop, not a switch, so text ending in a backslash is reported
            // as unterminated.
            if (m_pos >= m_text.size())
                break;
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"':
                utf8.append('"');
                break;
            case '\\':
                utf8.append('\\');
                break;
            case '/':
                utf8.append('/');
                break;
            case 'b':
                utf8.append('\b');
                break;
            case 'f':
                utf8.append('\f');
                break;
            case 'n':
                utf8.append('\n');
                break;
            case 'r':
                utf8.append('\r');
                break;
            case 't':
                utf8.append('\t');
                break;
            case 'u': {
                if (m_pos + 4 > m_text.size()) {
                    fail("short unicode escape");
                    return std::nullopt;
                }
                bool ok = false;
                const char16_t unit = char16_t(QByteArray(m_text.data() + m_pos, 4).toUShort(&ok, 16));
                if (!ok) {
                    fail("bad unicode escape");
                    return std::nullopt;
                }
                m_pos += 4;
                flush();
                result.append(QChar(unit));
                break;
            }
            default:
                fail("bad escape");
                return std::nullopt;
            }
        }
        fail("unterminated string");
        return std::nullopt;
    }

    std::optional<JsonNode> parseArray(int depth)
    {
        ++m_pos;
        std::vector<JsonNode> items;
        if (consume(']'))
            return JsonNode::array(std::move(items));
        for (;;) {
            // After a comma another value must follow, so "[1,]" fails here with "invalid value".
            std::optional<JsonNode> item = parseValue(depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
            if (consume(','))
                continue;
            if (consume(']'))
                return JsonNode::array(std::move(items));
            fail("expected , or ]");
            return std::nullopt;
        }
    }

    std::optional<JsonNode> parseObject(int depth)
    {
        ++m_pos;
        JsonNode object = JsonNode::object();
        if (consume('}'))
            return object;
        for (;;) {
            skipSpace();
            // Tested on every round, so a comma directly before the closing brace is refused too.
            if (m_pos >= m_text.size() || m_text[m_pos] != '"') {
                fail("expected a member name");
                return std::nullopt;
            }
            std::optional<QString> key = parseString();
            if (!key)
                return std::nullopt;
            if (!consume(':')) {
                fail("expected :");
                return std::nullopt;
            }
            std::optional<JsonNode> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            // A repeated name keeps its first place and takes the last value: {"a":1,"b":2,"a":3}
            // becomes {"a":3,"b":2}.
            object.insert(*key, std::move(*value));
            if (consume(','))
                continue;
            if (consume('}'))
                return object;
            fail("expected , or }");
            return std::nullopt;
        }
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    QString m_error;
};
} // namespace

void JsonNode::write(QByteArray &out) const
{
    switch (m_kind) {
    case Kind::Null:
        out.append("null");
        break;
    case Kind::Bool:
        out.append(m_bool ? "true" : "false");
        break;
    case Kind::Number: {
        char buffer[32];
        // Without a format, to_chars writes the shortest digits that read back as the same double:
        // 0.1 stays 0.1 and 5000.0 becomes 5000. The longest such text has 24 characters, so the
        // buffer suffices.
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, m_number);
        out.append(buffer, ec == std::errc() ? end - buffer : 0);
        break;
    }
    case Kind::String:
        writeString(out, m_string);
        break;
    case Kind::Array:
        out.append('[');
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i)
                out.append(',');
            m_items[i].write(out);
        }
        out.append(']');
        break;
    case Kind::Object:
        out.append('{');
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            if (i)
                out.append(',');
            writeString(out, m_members[i].first);
            out.append(':');
            m_members[i].second.write(out);
        }
        out.append('}');
        break;
    }
}

QByteArray JsonNode::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

// The error is written only on failure, and the pointer may be null. The result owns its strings,
// so the text has to live only for the call.
std::optional<JsonNode> JsonNode::parse(QByteArrayView text, QString *error)
{
    return Parser(text).document(error);
}

} // namespace vellumora::ui
