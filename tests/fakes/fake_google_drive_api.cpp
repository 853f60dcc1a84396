/*
 * Answers Drive requests from files held in memory by id, with a second list that keeps creation
 * order. Folders are files with a special MIME type, and the tree exists only through each file's
 * list of parent ids. answer() splits path from query and chooses a handler by path and method. A
 * listing compiles its `q` text into a predicate through QueryParser and runs it over the files in
 * creation order. Nearly every successful JSON answer is built in full by resource() and then cut
 * down to the members that `fields` names. Whatever adds or removes a file has to keep the map and
 * the order list in step.
 */
#include "fakes/fake_google_drive_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>

namespace vellumora::testing {
namespace {
using File = FakeGoogleDriveApi::File;
using Predicate = std::function<bool(const File &)>;

ScriptedAnswer json(int status, const QJsonObject &body)
{
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json; charset=UTF-8"};
}

ScriptedAnswer driveError(int status, const QString &reason, const QString &message, const QString &location = {})
{
    QJsonObject detail{{"domain", "global"}, {"reason", reason}, {"message", message}};
    // The location pair is added only when the caller names a parameter; the message appears both
    // in the outer error and in its single detail.
    if (!location.isEmpty()) {
        detail.insert("locationType", "parameter");
        detail.insert("location", location);
    }
    return json(status, {{"error", QJsonObject{{"code", status}, {"message", message}, {"errors", QJsonArray{detail}}}}});
}

ScriptedAnswer invalidValue(const QString &location)
{
    return driveError(400, "invalid", QStringLiteral("Invalid Value"), location);
}

ScriptedAnswer notFound(const QString &id)
{
    return driveError(404, "notFound", QStringLiteral("File not found: %1.").arg(id), "fileId");
}

// A query string decoded as an HTML form: "+" is a space.
QMap<QString, QString> formParameters(const QByteArray &query)
{
    QMap<QString, QString> parameters;
    // A name that occurs twice keeps its last value, because insert() replaces.
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // Pluses are replaced before percent-decoding, so an escaped plus survives: "a+b%2Bc"
        // becomes "a b+c". The other way round, %2B would end up as a space.
        auto decode = [](QByteArray text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' '))); };
        parameters.insert(decode(pair.left(equals)), equals < 0 ? QString() : decode(pair.mid(equals + 1)));
    }
    return parameters;
}

// Files of these types, folders among them, have no binary content: resource() gives them no size
// and download() refuses them.
bool isGoogleType(const QString &mimeType)
{
    return mimeType.startsWith(QLatin1String("application/vnd.google-apps."));
}

// Version and size are strings in the answer, not JSON numbers, so a client has to convert them.
QJsonObject resource(const File &file)
{
    QJsonObject object{{"kind", "drive#file"},
                       {"id", file.id},
                       {"name", file.name},
                       {"mimeType", file.mimeType},
                       {"parents", QJsonArray::fromStringList(file.parents)},
                       {"modifiedTime", file.modified.toUTC().toString(Qt::ISODateWithMs)},
                       {"trashed", file.trashed},
                       {"version", QString::number(file.version)}};
    if (!isGoogleType(file.mimeType))
        object.insert("size", QString::number(file.content.size()));
    return object;
}

// Members that the full object lacks are left out without an error; asking for the size of a
// folder simply gives an answer without one.
QJsonObject selected(const QJsonObject &full, const QStringList &members)
{
    QJsonObject object;
    for (const QString &member : members) {
        if (full.contains(member))
            object.insert(member, full.value(member));
    }
    return object;
}

// Drive's query language, as far as the program and the tests speak it.
class QueryParser
{
public:
    explicit QueryParser(const QString &text) : m_text(text) {}

    // Recursive descent with one method for each level of precedence: disjunction, conjunction,
    // unary, comparison. Each returns a predicate, or nothing on a syntax error, and moves m_at
    // forward. The text has to be used up entirely, so "trashed = false x" is refused although its
    // beginning is valid.
    std::optional<Predicate> parse()
    {
        std::optional<Predicate> predicate = disjunction();
        skipSpace();
        if (!predicate || m_at != m_text.size())
            return std::nullopt;
        return predicate;
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace())
            ++m_at;
    }

    // Consumes the word only when it matches; on a mismatch at most the spaces before it are
    // skipped, so callers can try one word after another.
    bool keyword(const QString &word)
    {
        skipSpace();
        if (!m_text.mid(m_at).startsWith(word))
            return false;
        const qsizetype end = m_at + word.size();
        // A word must not run on into a longer one: "or" does not match the start of "order".
        // Symbols such as "(" and "=" are exempt, since text may follow them directly.
        if (word.at(0).isLetter() && end < m_text.size() && m_text.at(end).isLetterOrNumber())
            return false;
        m_at = end;
        return true;
    }

    // Reads a quoted string and leaves m_at behind the closing quote. Without an opening quote
    // only spaces have been skipped, which lets comparison() go on to try field names. A string
    // that is never closed gives nothing.
    std::optional<QString> literal()
    {
        skipSpace();
        if (m_at >= m_text.size() || m_text.at(m_at) != QLatin1Char('\''))
            return std::nullopt;
        QString value;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            const QChar c = m_text.at(m_at);
            if (c == QLatin1Char('\'')) {
                ++m_at;
                return value;
            }
            if (c == QLatin1Char('\\')) {
                // A backslash makes the next character literal, so 'It\'s' is read as It's. A
                // backslash at the very end has nothing to escape and is an error.
                if (++m_at >= m_text.size())
                    return std::nullopt;
                value.append(m_text.at(m_at));
            } else {
                value.append(c);
            }
        }
        return std::nullopt;
    }

    std::optional<Predicate> disjunction()
    {
        std::optional<Predicate> left = conjunction();
        while (left && keyword(QStringLiteral("or"))) {
            const std::optional<Predicate> right = conjunction();
            if (!right)
                return std::nullopt;
            // Captures copies, because `left` itself is being replaced; a reference would make the
            // new predicate call itself. "a or b or c" grows to (a or b) or c.
            left = [a = *left, b = *right](const File &file) { return a(file) || b(file); };
        }
        return left;
    }

    // Called from disjunction() for each operand, which makes "and" bind tighter: "a or b and c"
    // means a or (b and c).
    std::optional<Predicate> conjunction()
    {
        std::optional<Predicate> left = unary();
        while (left && keyword(QStringLiteral("and"))) {
            const std::optional<Predicate> right = unary();
            if (!right)
                return std::nullopt;
            left = [a = *left, b = *right](const File &file) { return a(file) && b(file); };
        }
        return left;
    }

    std::optional<Predicate> unary()
    {
        // "not" covers just the next unary term, so "not a and b" means (not a) and b. Calling
        // unary() again allows a repeated "not".
        if (keyword(QStringLiteral("not"))) {
            const std::optional<Predicate> inner = unary();
            return inner ? std::optional<Predicate>([p = *inner](const File &file) { return !p(file); }) : std::nullopt;
        }
        // A parenthesis starts again at the lowest precedence, so a whole "or" expression can
        // stand inside it.
        if (keyword(QStringLiteral("("))) {
            std::optional<Predicate> inner = disjunction();
            return inner && keyword(QStringLiteral(")")) ? inner : std::nullopt;
        }
        return comparison();
    }

    std::optional<Predicate> comparison()
    {
        // A term that starts with a quoted string can only be the form 'id' in parents; every
        // other term starts with a field name.
        if (const std::optional<QString> value = literal()) {
            if (!keyword(QStringLiteral("in")) || !keyword(QStringLiteral("parents")))
                return std::nullopt;
            return [parent = *value](const File &file) { return file.parents.contains(parent); };
        }
        for (const char *field : {"mimeType", "name", "trashed"}) {
            if (!keyword(QLatin1String(field)))
                continue;
            const bool negated = keyword(QStringLiteral("!="));
            if (!negated && !keyword(QStringLiteral("=")))
                return std::nullopt;
            Predicate equal;
            // trashed compares with a bare true or false, while the other two fields need a quoted
            // string.
            if (qstrcmp(field, "trashed") == 0) {
                const bool wanted = keyword(QStringLiteral("true"));
                if (!wanted && !keyword(QStringLiteral("false")))
                    return std::nullopt;
                equal = [wanted](const File &file) { return file.trashed == wanted; };
            } else {
                const std::optional<QString> value = literal();
                if (!value)
                    return std::nullopt;
                const bool byType = qstrcmp(field, "mimeType") == 0;
                // Equality is exact and case-sensitive. The lambda captures values and no parser
                // state, since the predicate is used after the parser is gone.
                equal = [byType, wanted = *value](const File &file) { return (byType ? file.mimeType : file.name) == wanted; };
            }
            return negated ? Predicate([equal](const File &file) { return !equal(file); }) : equal;
        }
        return std::nullopt;
    }

    QString m_text;
    qsizetype m_at = 0;
};

// "nextPageToken,files(id,name)" → {"nextPageToken": {}, "files": {"id", "name"}}.
std::optional<QMap<QString, QStringList>> parseFields(const QString &fields)
{
    // An empty map means that no fields were asked for, and callers then fall back to their
    // defaults. An empty member list means that the object was named without parentheses and is
    // wanted whole.
    QMap<QString, QStringList> parsed;
    qsizetype at = 0;
    // For "nextPageToken,files(id,name)" the first round ends at the comma, index 13, and the next
    // starts at 14. It stops at the parenthesis at 19, finds the closing one at 27 and sets `at`
    // to 29, past the end.
    while (at < fields.size()) {
        qsizetype end = at;
        while (end < fields.size() && fields.at(end) != QLatin1Char(',') && fields.at(end) != QLatin1Char('('))
            ++end;
        const QString name = fields.mid(at, end - at).trimmed();
        QStringList members;
        if (end < fields.size() && fields.at(end) == QLatin1Char('(')) {
            const qsizetype close = fields.indexOf(QLatin1Char(')'), end);
            if (close < 0)
                return std::nullopt;
            for (const QString &member : fields.mid(end + 1, close - end - 1).split(QLatin1Char(',')))
                members.append(member.trimmed());
            end = close + 1;
        }
        // Catches a leading or doubled comma and a member list with no name in front of it.
        if (name.isEmpty())
            return std::nullopt;
        parsed.insert(name, members);
        at = end + 1;
    }
    return parsed;
}

// The parts of a multipart body: each one's headers (names in lower case) and content.
struct Part
{
    QMap<QByteArray, QByteArray> headers;
    QByteArray content;
};

std::optional<QList<Part>> multipartParts(const QByteArray &body, const QByteArray &boundary)
{
    // The line break before a boundary belongs to the delimiter and not to the content, so content
    // is returned without an extra CRLF. Putting one in front of the body lets the first boundary,
    // which has no line before it, match the same pattern.
    const QByteArray delimiter = "\r\n--" + boundary;
    const QByteArray text = "\r\n" + body;
    qsizetype at = text.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    QList<Part> parts;
    while (true) {
        at += delimiter.size();
        // Two dashes after a boundary mark the end. This is the only successful way out, so a body
        // cut off before its closing boundary is refused.
        if (text.mid(at, 2) == "--")
            return parts;
        if (text.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype next = text.indexOf(delimiter, at);
        const qsizetype headerEnd = text.indexOf("\r\n\r\n", at);
        // A blank line found only beyond the next boundary belongs to a later part, which means
        // that this part has no end to its headers.
        if (next < 0 || headerEnd < 0 || headerEnd > next)
            return std::nullopt;
        Part part;
        // Splitting at "\n" leaves a "\r" on the lines, which trimmed() removes from the values.
        for (const QByteArray &line : text.mid(at, headerEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // The 4 skips the CRLF CRLF that ends the headers; the content runs from there up to the
        // next delimiter.
        part.content = text.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        at = next;
    }
}
} // namespace

// Includes milliseconds, which resource() writes out as 08:30:15.250.
const QDateTime FakeGoogleDriveApi::kModified = QDateTime(QDate(2026, 2, 7), QTime(8, 30, 15, 250), Qt::UTC);

// A folder is stored as a file without content, so lookups, listing, trashing and deletion need no
// second path for folders.
QString FakeGoogleDriveApi::addFolder(const QString &name, const QString &parent, const QString &id)
{
    return addFile(name, QString::fromLatin1(kFolderType), {}, parent, false, id);
}

QString FakeGoogleDriveApi::addFile(const QString &name, const QString &mimeType, const QByteArray &content, const QString &parent,
                                    bool trashed, const QString &id)
{
    // Generated ids are numbered from "1fakeDriveId0001xQ"; an explicit id does not advance the
    // counter. An explicit id must not be in use already, since m_order would then list it twice.
    const QString assigned = id.isEmpty() ? QStringLiteral("1fakeDriveId%1xQ").arg(++m_created, 4, 10, QLatin1Char('0')) : id;
    m_files.insert(assigned, File{assigned, name, mimeType, {parent}, content, kModified, trashed});
    m_order.append(assigned);
    return assigned;
}

std::optional<FakeGoogleDriveApi::File> FakeGoogleDriveApi::file(const QString &id) const
{
    const auto found = m_files.constFind(id);
    return found == m_files.constEnd() ? std::nullopt : std::optional<File>(*found);
}

// Makes the same changes as a content update over HTTP, but without a request, so a client that
// remembered the old version can notice the difference. The id has to exist: operator[] would
// otherwise create an entry that m_order does not know.
void FakeGoogleDriveApi::changeElsewhere(const QString &id, const QByteArray &content)
{
    File &file = m_files[id];
    file.content = content;
    ++file.version;
    file.modified = QDateTime::currentDateTimeUtc();
}

// Several files may share a name and a parent, so the result is a list, in creation order. Trashed
// files are included.
QList<FakeGoogleDriveApi::File> FakeGoogleDriveApi::named(const QString &name, const QString &parent) const
{
    QList<File> files;
    for (const QString &id : m_order) {
        const File &file = m_files[id];
        if (file.name == name && file.parents.contains(parent))
            files.append(file);
    }
    return files;
}

std::optional<ScriptedAnswer> FakeGoogleDriveApi::answer(const RecordedRequest &request)
{
    const qsizetype question = request.target.indexOf('?');
    const QByteArray path = request.target.left(question < 0 ? request.target.size() : question);
    const QMap<QString, QString> parameters = formParameters(question < 0 ? QByteArray() : request.target.mid(question + 1));
    if (path == "/upload/drive/v3/files" && request.method == "POST")
        return upload(request, parameters);
    // The id is percent-decoded only after the path has been separated from the query, so an
    // escaped "?" in it cannot split the target.
    if (path.startsWith("/upload/drive/v3/files/") && request.method == "PATCH")
        return update(QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(int(qstrlen("/upload/drive/v3/files/"))))), request,
                      parameters);
    if (path == "/drive/v3/files" && request.method == "GET")
        return list(parameters);
    // Methods other than GET on the bare collection path end here without an answer, as
    // unsupported methods on a single file do below.
    if (!path.startsWith("/drive/v3/files/"))
        return std::nullopt;
    const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(int(qstrlen("/drive/v3/files/")))));
    if (request.method == "GET")
        return download(id, parameters);
    if (request.method == "DELETE")
        return remove(id);
    if (request.method == "PATCH")
        return updateMetadata(id, request, parameters);
    return std::nullopt;
}

ScriptedAnswer FakeGoogleDriveApi::list(const QMap<QString, QString> &parameters)
{
    const QString q = parameters.value(QStringLiteral("q"));
    // Recorded before any check, so refused queries are listed too, and each further page adds its
    // query again.
    queries.append(q);
    // Without a query everything matches, trashed files included; a client that does not want
    // those has to say so in `q`.
    std::optional<Predicate> matches = q.isEmpty() ? Predicate([](const File &) { return true; }) : QueryParser(q).parse();
    if (!matches)
        return invalidValue(QStringLiteral("q"));
    const QString orderBy = parameters.value(QStringLiteral("orderBy"));
    if (!orderBy.isEmpty() && orderBy != QLatin1String("folder,name"))
        return invalidValue(QStringLiteral("orderBy"));
    const std::optional<QMap<QString, QStringList>> fields = parseFields(parameters.value(QStringLiteral("fields")));
    if (!fields)
        return invalidValue(QStringLiteral("fields"));
    int size = pageSize;
    if (parameters.contains(QStringLiteral("pageSize"))) {
        bool ok = false;
        // The request's page size replaces the configured default and has to lie between 1 and
        // 1000; text that is not a number is refused as well.
        size = parameters.value(QStringLiteral("pageSize")).toInt(&ok);
        if (!ok || size < 1 || size > 1000)
            return invalidValue(QStringLiteral("pageSize"));
    }
    // A page token stands for the position in this very listing and nothing else.
    int offset = 0;
    if (parameters.contains(QStringLiteral("pageToken"))) {
        const QJsonObject token = QJsonDocument::fromJson(QByteArray::fromBase64(parameters.value(QStringLiteral("pageToken")).toLatin1(),
                                                                                 QByteArray::Base64UrlEncoding))
                                      .object();
        // Both tests are needed. A token that does not decode gives an empty object, whose missing
        // "q" reads as "" and would pass for a listing without a query; the missing offset then
        // gives it away.
        if (token.value("q").toString() != q || !token.contains("offset"))
            return invalidValue(QStringLiteral("pageToken"));
        offset = token.value("offset").toInt();
    }

    QList<File> found;
    // Walking m_order gives each request the same sequence, which the offset in a page token
    // relies on.
    for (const QString &id : m_order) {
        if ((*matches)(m_files[id]))
            found.append(m_files[id]);
    }
    if (!orderBy.isEmpty()) {
        // Folders come first, then names without regard to case: a folder "Zoo" precedes a file
        // "apple.txt". The sort is stable, so files with equal names stay in creation order and do
        // not change places between pages.
        std::stable_sort(found.begin(), found.end(), [](const File &a, const File &b) {
            const bool aFolder = a.mimeType == QLatin1String(kFolderType);
            const bool bFolder = b.mimeType == QLatin1String(kFolderType);
            if (aFolder != bFolder)
                return aFolder;
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
    }
    // With five matches and a size of 2, offset 0 ends at 2, offset 2 at 4 and offset 4 at 5; only
    // the first two pages carry a token.
    const int end = qMin<int>(found.size(), offset + size);
    // No `fields` at all gives four default members per file, "files" alone gives whole resources,
    // and "files(id,name)" just those two.
    const QStringList fileMembers
        = fields->isEmpty() ? QStringList{"kind", "id", "name", "mimeType"} : fields->value(QStringLiteral("files"));
    QJsonArray files;
    for (int i = offset; i < end; ++i)
        files.append(fileMembers.isEmpty() ? resource(found.at(i)) : selected(resource(found.at(i)), fileMembers));
    QJsonObject full{{"kind", "drive#fileList"}, {"incompleteSearch", false}, {"files", files}};
    if (end < found.size()) {
        const QJsonObject token{{"q", q}, {"offset", end}};
        full.insert("nextPageToken",
                    QString::fromLatin1(QJsonDocument(token).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding)));
    }
    // The token is filtered like any other member: a client whose `fields` leaves out
    // nextPageToken is not told that more files follow.
    return json(200, fields->isEmpty() ? full : selected(full, fields->keys()));
}

ScriptedAnswer FakeGoogleDriveApi::download(const QString &id, const QMap<QString, QString> &parameters)
{
    const auto found = m_files.constFind(id);
    if (found == m_files.constEnd())
        return notFound(id);
    // Without alt=media a GET returns the file's metadata, which is why this comes before the
    // content type check: metadata of folders can be read, their content cannot.
    if (parameters.value(QStringLiteral("alt")) != QLatin1String("media"))
        return answerWithFields(*found, parameters);
    if (isGoogleType(found->mimeType))
        return driveError(403, "fileNotDownloadable",
                          QStringLiteral("Only files with binary content can be downloaded. Use Export with Docs Editors files."), "alt");
    return {200, found->content, found->mimeType.toUtf8()};
}

ScriptedAnswer FakeGoogleDriveApi::upload(const RecordedRequest &request, const QMap<QString, QString> &parameters)
{
    const QByteArray contentType = request.headers.value("content-type");
    // The Content-Type has to begin with exactly this text, and whatever follows is taken as the
    // boundary, character for character.
    const QByteArray prefix = "multipart/related; boundary=";
    if (parameters.value(QStringLiteral("uploadType")) != QLatin1String("multipart") || !contentType.startsWith(prefix))
        return driveError(400, "badContent", QStringLiteral("Unsupported content with type: %1").arg(QString::fromLatin1(contentType)));
    const std::optional<QList<Part>> parts = multipartParts(request.body, contentType.mid(prefix.size()));
    // Exactly two parts in a fixed order: the JSON metadata, then the content.
    if (!parts || parts->size() != 2 || !parts->at(0).headers.value("content-type").startsWith("application/json"))
        return driveError(400, "badMultipart", QStringLiteral("Malformed multipart body."));
    const QJsonDocument metadata = QJsonDocument::fromJson(parts->at(0).content);
    if (!metadata.isObject())
        return driveError(400, "parseError", QStringLiteral("Parse Error"));
    const QJsonObject fields = metadata.object();
    QStringList parents;
    for (const QJsonValue parent : fields.value("parents").toArray())
        parents.append(parent.toString());
    // A file without parents goes to "root", an alias that is accepted below although no file has
    // to be stored under it.
    if (parents.isEmpty())
        parents.append(QStringLiteral("root"));
    for (const QString &parent : parents) {
        // Each parent has to be an existing folder. contains() comes first so that operator[] does
        // not create an entry for an unknown id.
        if (parent != QLatin1String("root") && (!m_files.contains(parent) || m_files[parent].mimeType != QLatin1String(kFolderType)))
            return notFound(parent);
    }
    // A type in the metadata wins over the Content-Type of the content part.
    const QString mimeType = fields.value("mimeType").toString(QString::fromLatin1(parts->at(1).headers.value("content-type")));
    const QString id = addFile(fields.value("name").toString(QStringLiteral("Untitled")), mimeType, parts->at(1).content, parents.first());
    // addFile() takes one parent and stamps the fixed test time, so the full parent list and the
    // current time are set afterwards. An upload always creates a new file, even when the name is
    // taken.
    m_files[id].parents = parents;
    m_files[id].modified = QDateTime::currentDateTimeUtc();
    return answerWithFields(m_files[id], parameters);
}

// A PATCH to the upload address changes a file's content (media: the body is the content;
// multipart: metadata, then content). The parents and the name stay unless the metadata
// names new ones.
ScriptedAnswer FakeGoogleDriveApi::update(const QString &id, const RecordedRequest &request, const QMap<QString, QString> &parameters)
{
    const auto found = m_files.find(id);
    if (found == m_files.end())
        return notFound(id);
    const QString uploadType = parameters.value(QStringLiteral("uploadType"));
    const QByteArray contentType = request.headers.value("content-type");
    QByteArray content;
    if (uploadType == QLatin1String("media")) {
        // A multipart body sent as media would otherwise be stored with its boundaries and part
        // headers as the file's content.
        if (contentType.isEmpty() || contentType.startsWith("multipart/"))
            return driveError(400, "badContent", QStringLiteral("Unsupported content with type: %1").arg(QString::fromLatin1(contentType)));
        content = request.body;
    } else if (uploadType == QLatin1String("multipart")) {
        const QByteArray prefix = "multipart/related; boundary=";
        const std::optional<QList<Part>> parts
            = contentType.startsWith(prefix) ? multipartParts(request.body, contentType.mid(prefix.size())) : std::nullopt;
        if (!parts || parts->size() != 2 || !parts->at(0).headers.value("content-type").startsWith("application/json"))
            return driveError(400, "badMultipart", QStringLiteral("Malformed multipart body."));
        const QJsonObject fields = QJsonDocument::fromJson(parts->at(0).content).object();
        // The body of an update cannot move a file; naming parents in it is an error and is not
        // ignored.
        if (fields.contains("parents"))
            return driveError(403, "fieldNotWritable",
                              QStringLiteral("The resource body includes fields which are not directly writable."));
        if (fields.contains("name"))
            found->name = fields.value("name").toString();
        content = parts->at(1).content;
    } else {
        // Reached for a missing uploadType as well, since that reads as an empty string.
        return invalidValue(QStringLiteral("uploadType"));
    }
    found->content = content;
    ++found->version;
    found->modified = QDateTime::currentDateTimeUtc();
    return answerWithFields(*found, parameters);
}

// A file resource with the members `fields` names, or Drive's default few.
ScriptedAnswer FakeGoogleDriveApi::answerWithFields(const File &file, const QMap<QString, QString> &parameters) const
{
    const QString fields = parameters.value(QStringLiteral("fields"));
    if (fields.isEmpty())
        return json(200, selected(resource(file), {"kind", "id", "name", "mimeType"}));
    const std::optional<QMap<QString, QStringList>> parsed = parseFields(fields);
    if (!parsed)
        return invalidValue(QStringLiteral("fields"));
    // Only the top-level names count here, because the answer is the file itself; members in
    // parentheses have no effect.
    return json(200, selected(resource(file), parsed->keys()));
}

ScriptedAnswer FakeGoogleDriveApi::updateMetadata(const QString &id, const RecordedRequest &request,
                                                  const QMap<QString, QString> &parameters)
{
    // A metadata update is a JSON body, and says so.
    if (!request.headers.value("content-type").startsWith("application/json"))
        return driveError(
            400, "badContent",
            QStringLiteral("Unsupported content with type: %1").arg(QString::fromLatin1(request.headers.value("content-type"))));
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject())
        return driveError(400, "parseError", QStringLiteral("Parse Error"));
    if (!m_files.contains(id))
        return notFound(id);
    const QJsonObject fields = body.object();
    if (fields.contains(QLatin1String("name")))
        m_files[id].name = fields.value(QLatin1String("name")).toString();
    // A value that is not a boolean is ignored. The same branch handles false, so restoring a
    // folder also restores whatever lies beneath it.
    if (const QJsonValue trashed = fields.value(QLatin1String("trashed")); trashed.isBool()) {
        // Whatever a trashed folder holds is in the trash with it.
        QStringList affected{id};
        // The list grows while it is walked, hence the index instead of iterators. For folder A
        // holding folder B holding file C it goes from {A} to {A, B} to {A, B, C}. The contains()
        // test keeps a file with two affected parents from being added twice and ends the walk if
        // parents form a circle.
        for (qsizetype i = 0; i < affected.size(); ++i) {
            for (const QString &candidate : m_order) {
                if (m_files[candidate].parents.contains(affected.at(i)) && !affected.contains(candidate))
                    affected.append(candidate);
            }
        }
        for (const QString &item : affected)
            m_files[item].trashed = trashed.toBool();
    }
    // Only the file named in the request gets a new time; those trashed or restored along with it
    // keep theirs.
    m_files[id].modified = QDateTime::currentDateTimeUtc();
    const std::optional<QMap<QString, QStringList>> selection = parseFields(parameters.value(QStringLiteral("fields")));
    if (!selection)
        return invalidValue(QStringLiteral("fields"));
    const QStringList members = selection->isEmpty() ? QStringList{"kind", "id", "name", "mimeType"} : selection->keys();
    return json(200, selected(resource(m_files[id]), members));
}

ScriptedAnswer FakeGoogleDriveApi::remove(const QString &id)
{
    if (!m_files.contains(id))
        return notFound(id);
    // A folder's contents go with it.
    QStringList doomed{id};
    // Collects first and deletes afterwards, because the search reads the parents of files that
    // are about to go. A file with several parents is removed as soon as one of them is.
    for (qsizetype i = 0; i < doomed.size(); ++i) {
        for (const QString &candidate : m_order) {
            if (m_files[candidate].parents.contains(doomed.at(i)) && !doomed.contains(candidate))
                doomed.append(candidate);
        }
    }
    for (const QString &gone : doomed) {
        // Map and order list are cleaned together; an id left in m_order would be looked up by the
        // next listing.
        m_files.remove(gone);
        m_order.removeAll(gone);
    }
    return {204, {}, "text/plain"};
}

} // namespace vellumora::testing
