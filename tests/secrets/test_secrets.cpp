/*
 * Tests the sealing of texts under a 32-byte key, and the code that finds, creates and stores that
 * key in a credential store or a key file. The sealing tests build a SecretBox from random bytes,
 * take its output apart with payloadOf and feed altered forms back to unseal. The key tests work
 * in temporary directories and read the key file straight from disk, with FakeStore in place of
 * the credential store where its answer has to be chosen. Warnings belong to the checked
 * behaviour: init turns an undeclared one into a failure, so an expected message must be announced
 * before the call that logs it.
 */
#include "secrets/key_provider.h"
#include "secrets/secret_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace vellumora::ui;

using Mutation = std::function<QString(const QString &sealed)>;
using Setup = std::function<void(const QString &dataDirectory)>;
// QTest keeps table cells as metatypes, so addColumn and QFETCH accept functions and the status
// enum only once they are declared here.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(CredentialStore::ReadStatus)

namespace {
// Helpers cut this prefix off by its length. "vsealed:1:" is equally long, 10 characters, which
// lets the tests swap one prefix for another without shifting the payload.
const QString kPrefix = QStringLiteral("vsealed:2:");
// The slot a text is sealed for must be named again to open it; tests use a second name to provoke
// a refusal.
const QString kSlot = QStringLiteral("dropbox:token");
// Decoding with these options is lenient: fromBase64 skips characters outside the alphabet unless
// told to abort on errors.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// bounded(256) yields 0 to 255, so each byte value can occur, zero included. A size of 0 gives an
// empty array, which the wrong-size rows rely on.
QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char &byte : data)
        byte = char(QRandomGenerator::global()->bounded(256));
    return data;
}

// Drops as many characters as the prefix has without checking them, then decodes leniently. A
// result from here therefore says nothing about whether unseal would accept the text.
QByteArray payloadOf(const QString &sealed)
{
    return QByteArray::fromBase64(sealed.mid(kPrefix.size()).toLatin1(), kBase64Url);
}

// Encodes a changed payload again in canonical form under the current prefix, so that a refusal is
// due to the bytes themselves and not to their spelling.
QString sealedFrom(const QByteArray &payload)
{
    return kPrefix + QString::fromLatin1(payload.toBase64(kBase64Url));
}

// Wraps a change to the raw bytes as a change to the sealed text. The change is captured by copy
// because the resulting function sits in a test table and runs after the _data slot has returned.
Mutation onPayload(std::function<void(QByteArray &)> change)
{
    return [change](const QString &sealed) {
        QByteArray payload = payloadOf(sealed);
        change(payload);
        return sealedFrom(payload);
    };
}

// The mask keeps the permission bits plus setuid, setgid and sticky. A failed stat gives
// mode_t(-1), which no masked value can equal, so a missing file fails a mode comparison.
mode_t modeOf(const QString &path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// A file that cannot be opened reads as empty. Where a key must be present, the check for 32 bytes
// covers both cases.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The mode is set by chmod after closing, so it is exact whatever the umask is, and modes such as
// 0400 or 0200 do not get in the way of writing the contents first.
bool writeFile(const QString &path, const QByteArray &data, mode_t mode = 0600)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// SecretBox::open and loadStorageKey receive just the directory, so this name has to match the one
// they use inside it.
QString keyFileIn(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("storage.key"));
}

// The argument is a pattern, not plain text: literal parentheses must come escaped and paths must
// go through quoted. Without the anchors a message with extra text before or after would match
// too.
QRegularExpression exactly(const QString &message)
{
    return QRegularExpression(QLatin1Char('^') + message + QLatin1Char('$'));
}

// Escaping matters even for ordinary paths: the dot in "storage.key" would otherwise match any
// character.
QString quoted(const QString &path)
{
    return QRegularExpression::escape(QDir::toNativeSeparators(path));
}

// Covers one message, so it has to be called again before each load that should fall back. QTest
// also fails a test whose announced message never arrives, which makes this an assertion and not
// just a filter.
void expectFallbackWarning(const QString &keyPath)
{
    QTest::ignoreMessage(QtWarningMsg,
                         exactly(QStringLiteral("No credential store available: the storage key is kept in %1 \\(readable only by you\\)")
                                     .arg(quoted(keyPath))));
}

// Gives a prepared answer to reads and records the keys it is asked to keep, refused ones
// included, so a test can tell "was not asked" from "was asked and declined". It lives on the
// test's stack; the loading functions just borrow a pointer.
class FakeStore : public CredentialStore
{
public:
    ReadResult answer;
    // False plays a store that can be read but will not take a key.
    bool acceptsWrites = true;
    QList<QByteArray> written;

    ReadResult read() override { return answer; }
    bool write(const QByteArray &key) override
    {
        written.append(key);
        return acceptsWrites;
    }
};

// umask swaps the mask and returns the old one, so one call both sets and saves. The mask belongs
// to the whole process, hence the restore in the destructor: a leftover 0277 would strip write
// permission from files created by later tests.
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// qInstallMessageHandler takes a plain function pointer, which cannot carry an object, so the list
// has to be static. It has no lock: messages should come from one thread while it is in use.
struct CapturedMessages
{
    static inline QStringList messages;
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); }
};

// While this is alive, messages bypass QTest's own handler, so neither ignoreMessage nor the
// failOnWarning set in init applies. The destructor brings that handler back even when a QVERIFY
// leaves the test early. The captured list stays readable afterwards and is emptied by the next
// capture.
class MessageCapture
{
public:
    MessageCapture() : m_previous(qInstallMessageHandler(&CapturedMessages::handler)) { CapturedMessages::messages.clear(); }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};
} // namespace

// QTest runs the private slots as tests; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. As a Q_OBJECT class inside a .cpp file, it needs
// the moc include at the end of the file.
class TestSecrets : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each row. QTest forgets the patterns when a test function
    // ends, so a single registration at the start would not last.
    void init()
    {
        // Every warning a test expects is declared with ignoreMessage; any other one fails it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    // The rows vary the length and the gap between characters and bytes. The long one has 83,890
    // characters but 93,890 UTF-8 bytes, as ü and ï take two bytes each in its 5000 pieces.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("one character") << QStringLiteral("a");
        QTest::newRow("access token") << QStringLiteral("ya29.a0AfH6SMBx3-lIkZ_QwErTy.UiOp+/=");
        QTest::newRow("non-ASCII") << QStringLiteral("Grüße aus Köln, 東京の夜 🎬 ñandú");
        QTest::newRow("control characters") << QStringLiteral("line1\nline2\t\r\x01 end");
        QString longText;
        for (int i = 0; i < 5000; ++i)
            longText += QStringLiteral("refresh-%1-ünï;").arg(i);
        QTest::newRow("long") << longText;
    }

    void roundTrip()
    {
        QFETCH(QString, plain);
        const SecretBox box(randomBytes(32));
        const QString sealed = box.seal(plain, kSlot);
        QVERIFY(SecretBox::isSealed(sealed));
        QVERIFY(sealed.startsWith(kPrefix));
        // Layout: nonce, ciphertext as long as the UTF-8 text, tag.
        const QByteArray payload = payloadOf(sealed);
        // For "a" this is 12 + 1 + 16 = 29 bytes, and for the empty text 28, the shortest payload
        // there can be. The length counts UTF-8 bytes, so plain.size() would be wrong for the
        // non-ASCII row.
        QCOMPARE(payload.size(), 12 + plain.toUtf8().size() + 16);
        // Encoding the decoded bytes again must give the same characters, which shows that the
        // text is canonical and holds nothing a lenient decoder would have skipped.
        QCOMPARE(sealed.mid(kPrefix.size()), QString::fromLatin1(payload.toBase64(kBase64Url)));
        QVERIFY(!sealed.contains(QLatin1Char('=')));
        // Short texts are left out because they can turn up by chance: an "a" may well occur in
        // base64 output, and the empty text is contained in any string.
        if (plain.size() >= 8) {
            QVERIFY(!sealed.contains(plain));
            QVERIFY(!sealed.contains(QString::fromLatin1(plain.toUtf8().toBase64(kBase64Url))));
            QVERIFY(!payload.contains(plain.toUtf8()));
        }
        // Success is judged by has_value, not by the text: for the empty row a correct result is
        // an optional holding an empty string, which is different from nullopt.
        const std::optional<QString> opened = box.unseal(sealed, kSlot);
        QVERIFY(opened.has_value());
        QCOMPARE(*opened, plain);
    }

    // A sealed token copied into another slot does not open there; one sealed before values
    // were bound to slots still opens wherever it was stored.
    void aSealedValueOpensInItsOwnSlotOnly()
    {
        // value_or turns a refusal into an empty string, so a failed unseal shows up as an
        // ordinary mismatch and an empty optional is never dereferenced.
        const SecretBox box(randomBytes(32));
        const QString sealed = box.seal(QStringLiteral("refresh-token-value"), kSlot);
        QCOMPARE(box.unseal(sealed, kSlot).value_or(QString()), QStringLiteral("refresh-token-value"));
        QCOMPARE(box.unseal(sealed, QStringLiteral("googledrive:token")), std::nullopt);
        // An empty slot name is no wildcard; it is refused like any other wrong slot.
        QCOMPARE(box.unseal(sealed, QString()), std::nullopt);

        // The text below is a constant, so it opens only with the key it was sealed under: the
        // fixed bytes 0, 1, 2 up to 31.
        QByteArray key(32, Qt::Uninitialized);
        for (int i = 0; i < 32; ++i)
            key[i] = char(i);
        const QString sealedBeforeSlots = QStringLiteral("vsealed:1:ZGVmZ2hpamtsbW5vMzmqCRKMOLwEQDCEvkcXvGelxi5x8r760HownFYbhQ");
        // The same text must open under two different slot names, since the older format carries
        // no slot to compare with.
        for (const QString &slot : {kSlot, QStringLiteral("googledrive:token")})
            QCOMPARE(SecretBox(key).unseal(sealedBeforeSlots, slot).value_or(QString()), QStringLiteral("{\"token\":\"old\"}"));
    }

    // What the former key sealed still opens, and says so; the former key never seals.
    void aFormerKeyOpensWhatItSealedAndSaysSo()
    {
        const QByteArray current = randomBytes(32);
        const QByteArray former = randomBytes(32);
        const QString underFormer = SecretBox(former).seal(QStringLiteral("old token"), kSlot);
        // The second key is for opening only. The checks below tell the two apart by opening with
        // boxes that hold just one of them.
        const SecretBox box(current, former);
        QVERIFY(box.hasFormerKey());
        bool underFormerKey = false;
        QCOMPARE(box.unseal(underFormer, kSlot, &underFormerKey).value_or(QString()), QStringLiteral("old token"));
        QVERIFY(underFormerKey);
        // The slot is checked under the former key as well; falling back to it must not loosen
        // that rule.
        QCOMPARE(box.unseal(underFormer, QStringLiteral("googledrive:token")), std::nullopt);

        const QString sealed = box.seal(QStringLiteral("new token"), kSlot);
        // A box without the former key opens this text, which proves that it was sealed with the
        // current one.
        QCOMPARE(SecretBox(current).unseal(sealed, kSlot).value_or(QString()), QStringLiteral("new token"));
        // The flag is still true from the earlier call, so this also checks that unseal writes
        // false and does not merely leave the variable alone.
        QCOMPARE(box.unseal(sealed, kSlot, &underFormerKey).value_or(QString()), QStringLiteral("new token"));
        QVERIFY(!underFormerKey);
        QCOMPARE(SecretBox(current).unseal(underFormer, kSlot), std::nullopt);
    }

    // The first 12 bytes are the nonce, which must be new for each call even with the same text,
    // key and slot. With a repeated nonce, equal texts would be recognisable by their equal sealed
    // forms.
    void sealingTwiceGivesDifferentTexts()
    {
        const SecretBox box(randomBytes(32));
        const QString plain = QStringLiteral("same refresh token");
        const QString first = box.seal(plain, kSlot);
        const QString second = box.seal(plain, kSlot);
        QVERIFY(first != second);
        QVERIFY(payloadOf(first).left(12) != payloadOf(second).left(12));
        QCOMPARE(box.unseal(first, kSlot).value_or(QString()), plain);
        QCOMPARE(box.unseal(second, kSlot).value_or(QString()), plain);
    }

    // The text sealed by the test has 19 bytes, so its payload has 12 + 19 + 16 = 47: nonce at 0
    // to 11, ciphertext at 12 to 30, tag at 31 to 46. The byte rows hit both ends of each part;
    // the character rows leave the payload alone and damage its spelling or prefix.
    void damagedTextIsRejected_data()
    {
        QTest::addColumn<Mutation>("mutation");
        auto flip = [](int index) {
            return onPayload([index](QByteArray &payload) {
                // A negative index counts from the end, so the tag can be found without knowing
                // the text length: with 47 bytes, -17 becomes 30, the last ciphertext byte, and
                // -16 becomes 31, the first tag byte.
                const qsizetype at = index >= 0 ? index : payload.size() + index;
                payload[at] = char(payload[at] ^ 0x01);
            });
        };
        QTest::newRow("nonce byte flipped") << flip(0);
        QTest::newRow("last nonce byte flipped") << flip(11);
        QTest::newRow("first ciphertext byte flipped") << flip(12);
        QTest::newRow("last ciphertext byte flipped") << flip(-17);
        QTest::newRow("first tag byte flipped") << flip(-16);
        QTest::newRow("last tag byte flipped") << flip(-1);
        QTest::newRow("truncated by one byte") << onPayload([](QByteArray &p) { p.chop(1); });
        // Leaves 31 bytes, still above the minimum of 28, so a length check alone does not catch
        // it.
        QTest::newRow("tag cut off") << onPayload([](QByteArray &p) { p.chop(16); });
        // These 28 bytes have exactly the shape of a sealed empty text. It has to be the tag that
        // refuses them, or damage could pass for an empty value.
        QTest::newRow("only nonce and tag left") << onPayload([](QByteArray &p) { p = p.left(12) + p.right(16); });
        // One byte below the minimum of 28, where nonce and tag would have to overlap.
        QTest::newRow("shorter than nonce and tag") << onPayload([](QByteArray &p) { p = p.left(27); });
        QTest::newRow("byte appended") << onPayload([](QByteArray &p) { p.append('\0'); });
        QTest::newRow("nonce swapped for another") << onPayload([](QByteArray &p) { p.replace(0, 12, randomBytes(12)); });
        QTest::newRow("last character dropped") << Mutation([](const QString &s) { return s.chopped(1); });
        QTest::newRow("payload empty") << Mutation([](const QString &) { return kPrefix; });
        QTest::newRow("other version") << Mutation([](const QString &s) { return QStringLiteral("vsealed:3:") + s.mid(kPrefix.size()); });
        // The payload is intact and the key is right. If this opened, changing one digit of the
        // prefix would be enough to get round the slot check.
        QTest::newRow("passed off as sealed before slots")
            << Mutation([](const QString &s) { return QStringLiteral("vsealed:1:") + s.mid(kPrefix.size()); });
        QTest::newRow("prefix in capitals") << Mutation(
            [](const QString &s) { return QStringLiteral("VSEALED:2:") + s.mid(kPrefix.size()); });
        QTest::newRow("prefix missing") << Mutation([](const QString &s) { return s.mid(kPrefix.size()); });
        QTest::newRow("leading space") << Mutation([](const QString &s) { return QLatin1Char(' ') + s; });
        QTest::newRow("padding added") << Mutation([](const QString &s) { return s + QStringLiteral("=="); });
        // Position 20 lies past the 10-character prefix, inside the payload. A lenient decoder
        // skips the space and gets the original bytes, so the refusal has to come from checking
        // the characters. The same goes for the added padding and newline.
        QTest::newRow("space inside") << Mutation([](const QString &s) { return QString(s).insert(20, QLatin1Char(' ')); });
        QTest::newRow("newline appended") << Mutation([](const QString &s) { return s + QLatin1Char('\n'); });
        QTest::newRow("character outside base64url")
            << Mutation([](const QString &s) { return QString(s).replace(20, 1, QLatin1Char('*')); });
        // The plus sign belongs to the standard alphabet, where base64url has a minus. Sealed text
        // never contains it, so the replacement is certain to change something.
        QTest::newRow("standard base64 character")
            << Mutation([](const QString &s) { return QString(s).replace(20, 1, QLatin1Char('+')); });
        QTest::newRow("non-ASCII character") << Mutation([](const QString &s) { return QString(s).replace(20, 1, QChar(0x00E9)); });
        QTest::newRow("plain text") << Mutation([](const QString &) { return QStringLiteral("an unsealed token"); });
    }

    // Two guards keep a row from passing for the wrong reason: the untouched text must open, and
    // the mutation must really have changed it.
    void damagedTextIsRejected()
    {
        QFETCH(Mutation, mutation);
        const SecretBox box(randomBytes(32));
        const QString sealed = box.seal(QStringLiteral("refresh-token-value"), kSlot);
        QVERIFY(box.unseal(sealed, kSlot).has_value());
        const QString damaged = mutation(sealed);
        QVERIFY(damaged != sealed);
        QCOMPARE(box.unseal(damaged, kSlot), std::nullopt);
    }

    void nonCanonicalLastCharacterIsRejected()
    {
        const SecretBox box(randomBytes(32));
        // 12 + 3 + 16 = 31 bytes: the last base64 character carries 4 unused low bits.
        const QString sealed = box.seal(QStringLiteral("abc"), kSlot);
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
        const qsizetype value = alphabet.indexOf(sealed.back());
        QVERIFY(value >= 0);
        // 31 bytes are 248 bits. The first 41 characters carry 246 of them and the last one 2,
        // followed by four zero bits, so its value is 0, 16, 32 or 48: A, Q, g or w.
        QCOMPARE(value & 0x0F, 0);
        // Sets the lowest unused bit, for instance turning Q (16) into R (17).
        const QString sneaky = sealed.chopped(1) + alphabet.at(value | 0x01);
        // A lenient decoder reads the same bytes, so only a strict reader notices the change.
        QCOMPARE(payloadOf(sneaky), payloadOf(sealed));
        QCOMPARE(box.unseal(sneaky, kSlot), std::nullopt);
    }

    void wrongKeyIsRejected_data()
    {
        QTest::addColumn<QByteArray>("sealingKey");
        QTest::addColumn<QByteArray>("openingKey");
        const QByteArray key = randomBytes(32);
        QByteArray oneBitOff = key;
        // Changes a single bit in the very last byte, so a box that ignored the end of its key
        // would be noticed.
        oneBitOff[31] = char(oneBitOff[31] ^ 0x80);
        QTest::newRow("unrelated key") << key << randomBytes(32);
        QTest::newRow("one bit off") << key << oneBitOff;
        QTest::newRow("all zero key") << key << QByteArray(32, '\0');
    }

    void wrongKeyIsRejected()
    {
        QFETCH(QByteArray, sealingKey);
        QFETCH(QByteArray, openingKey);
        const QString sealed = SecretBox(sealingKey).seal(QStringLiteral("refresh-token-value"), kSlot);
        QVERIFY(SecretBox::isSealed(sealed));
        QCOMPARE(SecretBox(openingKey).unseal(sealed, kSlot), std::nullopt);
        // Opening with the sealing key at the end shows that the text was sound and that the other
        // key was the sole reason for the refusal.
        QCOMPARE(SecretBox(sealingKey).unseal(sealed, kSlot).value_or(QString()), QStringLiteral("refresh-token-value"));
    }

    void keyOfWrongSizeSealsNothing_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("AES-128 size") << 16;
        QTest::newRow("one byte short") << 31;
        QTest::newRow("one byte over") << 33;
    }

    void keyOfWrongSizeSealsNothing()
    {
        QFETCH(int, size);
        // The text opened further down is sealed with this full-length key, since a box with a bad
        // key cannot produce one.
        const QByteArray good = randomBytes(32);
        // Shares its bytes with the good key, so silently truncating or padding would open the text.
        const QByteArray bad = size <= 32 ? good.left(size) : good + randomBytes(size - 32);
        const QString sealed = SecretBox(good).seal(QStringLiteral("token"), kSlot);
        // Announced once because the constructor is to warn once; a further warning from seal or
        // unseal would fail the test.
        QTest::ignoreMessage(QtWarningMsg,
                             exactly(QStringLiteral("A storage key must have 32 bytes, not %1: nothing can be sealed").arg(size)));
        const SecretBox box(bad);
        // An empty string is how seal reports failure. It cannot be mistaken for a result, as even
        // a sealed empty text has a prefix and a payload.
        QCOMPARE(box.seal(QStringLiteral("token"), kSlot), QString());
        QCOMPARE(box.unseal(sealed, kSlot), std::nullopt);
    }

    // A true answer means "has a known prefix", not "can be opened": the bare prefix counts as
    // sealed here, while damagedTextIsRejected expects unseal to refuse it.
    void isSealedLooksAtThePrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sealed");
        QTest::newRow("prefix only") << QStringLiteral("vsealed:2:") << true;
        QTest::newRow("prefix and payload") << QStringLiteral("vsealed:2:abc") << true;
        QTest::newRow("sealed before slots") << QStringLiteral("vsealed:1:abc") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("prefix without colon") << QStringLiteral("vsealed:2") << false;
        QTest::newRow("capitals") << QStringLiteral("VSEALED:2:abc") << false;
        QTest::newRow("leading space") << QStringLiteral(" vsealed:2:abc") << false;
        QTest::newRow("other version") << QStringLiteral("vsealed:3:abc") << false;
        QTest::newRow("plain token") << QStringLiteral("ya29.token") << false;
    }

    void isSealedLooksAtThePrefix()
    {
        QFETCH(QString, text);
        QFETCH(bool, sealed);
        QCOMPARE(SecretBox::isSealed(text), sealed);
    }

    // The masks pull in both directions. With 000 nothing is removed from a careless creation
    // mode, while 0277 cuts 0600 down to 0400, so the expected 0600 cannot be reached through the
    // creation mode alone.
    void fileOnlyCreatesPrivateKeyFile_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
        QTest::newRow("umask 277") << 0277;
    }

    void fileOnlyCreatesPrivateKeyFile()
    {
        QFETCH(int, mask);
        // Made before the mask changes: under 0277 a directory created as 0700 would end up as
        // 0500, and no key file could be created in it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dataDirectory = dir.path();
        const QString keyPath = keyFileIn(dir);
        std::unique_ptr<SecretBox> box;
        {
            const UmaskScope scope{mode_t(mask)};
            box = SecretBox::open(dataDirectory, SecretBox::KeySource::FileOnly);
        }
        QVERIFY(box);
        QCOMPARE(modeOf(keyPath), mode_t(0600));
        // Qt reports the rights of the owner and those of the current user as separate flags. The
        // file belongs to the user running the test, so both sets are expected.
        QCOMPARE(QFile::permissions(keyPath), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QByteArray key = contentsOf(keyPath);
        QCOMPARE(key.size(), 32);
        QVERIFY(key != QByteArray(32, '\0'));
        // Nothing half-made is left behind.
        QCOMPARE(QDir(dataDirectory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("storage.key")});
        // The key in the file is the one the box seals with.
        const QString sealed = box->seal(QStringLiteral("access"), kSlot);
        QCOMPARE(SecretBox(key).unseal(sealed, kSlot).value_or(QString()), QStringLiteral("access"));
    }

    void fileOnlyReusesTheKey()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The data directory does not exist yet on first start.
        const QString dataDirectory = dir.filePath(QStringLiteral("not/yet/there"));
        const QString keyPath = QDir(dataDirectory).filePath(QStringLiteral("storage.key"));
        const auto first = SecretBox::open(dataDirectory, SecretBox::KeySource::FileOnly);
        QVERIFY(first);
        const QByteArray key = contentsOf(keyPath);
        QCOMPARE(key.size(), 32);
        const QString sealed = first->seal(QStringLiteral("refresh-token-value"), kSlot);

        // The second box has to get its key from disk. Opening the text sealed by the first one
        // shows that the key was read back and not made anew.
        const auto second = SecretBox::open(dataDirectory, SecretBox::KeySource::FileOnly);
        QVERIFY(second);
        QCOMPARE(second->unseal(sealed, kSlot).value_or(QString()), QStringLiteral("refresh-token-value"));
        QCOMPARE(contentsOf(keyPath), key);
        QCOMPARE(modeOf(keyPath), mode_t(0600));
    }

    void eachDataDirectoryGetsItsOwnKey()
    {
        QTemporaryDir one;
        QTemporaryDir two;
        QVERIFY(one.isValid() && two.isValid());
        const auto first = SecretBox::open(one.path(), SecretBox::KeySource::FileOnly);
        const auto second = SecretBox::open(two.path(), SecretBox::KeySource::FileOnly);
        QVERIFY(first && second);
        QVERIFY(contentsOf(keyFileIn(one)) != contentsOf(keyFileIn(two)));
        // A sealed value is tied to its data directory's key, so moving the value alone to another
        // directory leaves it unreadable.
        QCOMPARE(second->unseal(first->seal(QStringLiteral("token"), kSlot), kSlot), std::nullopt);
    }

    // Threads play the part of program instances that all find no key file at the same moment.
    // They must agree on one key, or the losers would seal values that nobody can open later. The
    // race does not show in every run, hence 25 rounds, each with a new directory.
    void instancesStartingTogetherShareOneKey()
    {
        constexpr int kInstances = 4;
        for (int round = 0; round < 25; ++round) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            std::latch start(kInstances);
            // Sized before the threads start, and each thread writes its own element, so no lock
            // is needed; the elements are read after the joins.
            std::vector<std::optional<QByteArray>> keys(kInstances);
            std::vector<std::thread> threads;
            for (int i = 0; i < kInstances; ++i) {
                // The index is captured by value because the loop goes on changing it while the
                // threads run.
                threads.emplace_back([&, i] {
                    // Holds the threads back until all four have arrived, so that they reach the
                    // key file as close together as possible.
                    start.arrive_and_wait();
                    keys[size_t(i)] = loadOrCreateKeyFile(keyFileIn(dir));
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            const QByteArray onDisk = contentsOf(keyFileIn(dir));
            QCOMPARE(onDisk.size(), 32);
            for (const std::optional<QByteArray> &key : keys) {
                QVERIFY(key.has_value());
                QCOMPARE(*key, onDisk);
            }
            // One entry means just the key file: whoever loses the race must clean up any
            // temporary file.
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        }
    }

    void keyFileOfWrongSizeIsRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one byte short") << 31;
        QTest::newRow("one byte over") << 33;
        QTest::newRow("twice the size") << 64;
    }

    // An existing file of 0 bytes is refused like the others and not treated as a missing key to
    // be filled in.
    void keyFileOfWrongSizeIsRefused()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray contents = randomBytes(size);
        QVERIFY(writeFile(keyFileIn(dir), contents));
        QTest::ignoreMessage(
            QtWarningMsg,
            exactly(QStringLiteral("The storage key file %1 holds %2 bytes instead of 32").arg(quoted(keyFileIn(dir))).arg(size)));
        QVERIFY(!SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly));
        // Left as it was: replacing it would lose whatever it sealed.
        QCOMPARE(contentsOf(keyFileIn(dir)), contents);
    }

    // A warning holds {key} and {dir} as placeholders because the temporary directory is not known
    // until the row runs. An empty dataSubdirectory means the temporary directory itself.
    // rootCanBypass marks the rows that depend on permission bits, which root is not held to.
    void unusableKeyLocationGivesNoBox_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("dataSubdirectory");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("rootCanBypass");
        QTest::newRow("key file is a directory")
            << Setup([](const QString &d) { QDir(d).mkdir(QStringLiteral("storage.key")); }) << QString()
            << QStringLiteral("The storage key file {key} is not a regular file") << false;
        QTest::newRow("key file unreadable") << Setup([](const QString &d) {
            writeFile(QDir(d).filePath(QStringLiteral("storage.key")), randomBytes(32), 0200);
        }) << QString() << QStringLiteral("The storage key file {key} cannot be read: Permission denied")
                                             << true;
        // This error text is what opening a link with O_NOFOLLOW gives on Linux, whether or not
        // the target exists. The link must not be followed, not even to create the missing target.
        QTest::newRow("key file is a dangling link") << Setup([](const QString &d) {
            QFile::link(QDir(d).filePath(QStringLiteral("gone")), QDir(d).filePath(QStringLiteral("storage.key")));
        }) << QString() << QStringLiteral("The storage key file {key} cannot be read: Too many levels of symbolic links")
                                                     << false;
        // The target is a proper key with mode 0600, so the link itself is the one thing left to
        // object to.
        QTest::newRow("key file is a link to a key") << Setup([](const QString &d) {
            writeFile(QDir(d).filePath(QStringLiteral("elsewhere.key")), randomBytes(32), 0600);
            QFile::link(QDir(d).filePath(QStringLiteral("elsewhere.key")), QDir(d).filePath(QStringLiteral("storage.key")));
        }) << QString() << QStringLiteral("The storage key file {key} cannot be read: Too many levels of symbolic links")
                                                     << false;
        // Mode 0500 still allows looking inside the directory, so the missing key is noticed and
        // it is the creation that fails.
        QTest::newRow("directory cannot be written")
            << Setup([](const QString &d) { ::chmod(QFile::encodeName(d).constData(), 0500); }) << QString()
            << QStringLiteral("The storage key file {key} cannot be created: Permission denied") << true;
        QTest::newRow("a file blocks the data directory")
            << Setup([](const QString &d) { writeFile(QDir(d).filePath(QStringLiteral("blocked")), "x"); })
            << QStringLiteral("blocked/data") << QStringLiteral("The data directory {dir} cannot be created") << false;
    }

    void unusableKeyLocationGivesNoBox()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, dataSubdirectory);
        QFETCH(QString, warning);
        QFETCH(bool, rootCanBypass);
        if (rootCanBypass && ::geteuid() == 0)
            QSKIP("File permissions do not bind root");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        setup(dir.path());
        const QString dataDirectory = dataSubdirectory.isEmpty() ? dir.path() : dir.filePath(dataSubdirectory);
        const QString keyPath = QDir(dataDirectory).filePath(QStringLiteral("storage.key"));
        // The paths go in already escaped because the finished text is used as a pattern.
        QTest::ignoreMessage(QtWarningMsg, exactly(QString(warning)
                                                       .replace(QStringLiteral("{key}"), quoted(keyPath))
                                                       .replace(QStringLiteral("{dir}"), quoted(dataDirectory))));
        // The result is checked only after the directory has its rights back: a failing QVERIFY
        // returns at once, and QTemporaryDir could then not delete what a read-only directory
        // holds.
        const auto box = SecretBox::open(dataDirectory, SecretBox::KeySource::FileOnly);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        QVERIFY(!box);
    }

    // Any right for group or others calls for the change. A stricter mode is left alone: 0400
    // stays 0400 and is not widened to 0600.
    void keyFileReadableByOthersIsRestricted_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("restricted");
        QTest::newRow("world readable") << 0644 << true;
        QTest::newRow("group read/write") << 0660 << true;
        QTest::newRow("others only") << 0604 << true;
        QTest::newRow("everyone") << 0666 << true;
        QTest::newRow("owner only") << 0600 << false;
        QTest::newRow("owner read only") << 0400 << false;
    }

    void keyFileReadableByOthersIsRestricted()
    {
        QFETCH(int, mode);
        QFETCH(bool, restricted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray key = randomBytes(32);
        QVERIFY(writeFile(keyFileIn(dir), key, mode_t(mode)));
        if (restricted)
            QTest::ignoreMessage(QtWarningMsg,
                                 exactly(QStringLiteral("The storage key file %1 was readable by others; it is now readable only by you")
                                             .arg(quoted(keyFileIn(dir)))));
        const auto box = SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly);
        QVERIFY(box);
        QCOMPARE(modeOf(keyFileIn(dir)), restricted ? mode_t(0600) : mode_t(mode));
        // Restricting the file must not replace the key, so a text sealed by the box has to open
        // with the original bytes.
        QCOMPARE(SecretBox(key).unseal(box->seal(QStringLiteral("token"), kSlot), kSlot).value_or(QString()), QStringLiteral("token"));
    }

    void headlessMachineFallsBackToKeyFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        expectFallbackWarning(keyFileIn(dir));
        QElapsedTimer clock;
        clock.start();
        // The key source is left at its default here and named in the next open, so both spellings
        // must lead to the same fallback.
        const auto box = SecretBox::open(dir.path());
        // The store fails at once here; waiting out the 3 s limit would mean the answer was missed.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
        QVERIFY(box);
        QCOMPARE(modeOf(keyFileIn(dir)), mode_t(0600));
        QCOMPARE(contentsOf(keyFileIn(dir)).size(), 32);
        const QString sealed = box->seal(QStringLiteral("refresh-token-value"), kSlot);

        expectFallbackWarning(keyFileIn(dir));
        const auto again = SecretBox::open(dir.path(), SecretBox::KeySource::CredentialStoreThenFile);
        QVERIFY(again);
        QCOMPARE(again->unseal(sealed, kSlot).value_or(QString()), QStringLiteral("refresh-token-value"));
        // No warning is announced for this call: with FileOnly the key file is the chosen place,
        // not a fallback, so open must stay quiet.
        const auto fileOnly = SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly);
        QVERIFY(fileOnly);
        QCOMPARE(fileOnly->unseal(sealed, kSlot).value_or(QString()), QStringLiteral("refresh-token-value"));
    }

    // A usable key in the store settles the matter: nothing is written back and no key file
    // appears beside it.
    void keyInStoreIsUsed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeStore store;
        const QByteArray key = randomBytes(32);
        store.answer = {CredentialStore::ReadStatus::Found, key};
        QCOMPARE(loadStorageKey(dir.path(), &store), key);
        QVERIFY(store.written.isEmpty());
        QVERIFY(!QFile::exists(keyFileIn(dir)));
    }

    void keyInStoreWinsOverLeftoverFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray leftover = randomBytes(32);
        QVERIFY(writeFile(keyFileIn(dir), leftover));
        FakeStore store;
        const QByteArray key = randomBytes(32);
        store.answer = {CredentialStore::ReadStatus::Found, key};
        QByteArray leftInFile;
        // The optional third argument receives the file's key when it differs from the one in the
        // store.
        QCOMPARE(loadStorageKey(dir.path(), &store, &leftInFile), key);
        QVERIFY(store.written.isEmpty());
        QCOMPARE(contentsOf(keyFileIn(dir)), leftover);
        // What a run without the store sealed under the file's key stays readable.
        QCOMPARE(leftInFile, leftover);

        // With the same key in both places there is no second key to report, so the output stays
        // empty. It is cleared first so that the earlier result cannot be taken for this one.
        QVERIFY(writeFile(keyFileIn(dir), key));
        leftInFile.clear();
        QCOMPARE(loadStorageKey(dir.path(), &store, &leftInFile), key);
        QVERIFY(leftInFile.isEmpty());
    }

    void keyInStoreOfWrongSizeIsRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("AES-128 size") << 16;
        QTest::newRow("one byte over") << 33;
    }

    // A store holding something unusable is not the same as an empty one. Writing a new key would
    // overwrite the entry, and falling back to a file would hide it, so neither may happen.
    void keyInStoreOfWrongSizeIsRefused()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeStore store;
        store.answer = {CredentialStore::ReadStatus::Found, randomBytes(size)};
        QTest::ignoreMessage(QtWarningMsg,
                             exactly(QStringLiteral("The credential store holds a storage key of %1 bytes instead of 32").arg(size)));
        QCOMPARE(loadStorageKey(dir.path(), &store), std::nullopt);
        QVERIFY(store.written.isEmpty());
        QVERIFY(!QFile::exists(keyFileIn(dir)));
    }

    void emptyStoreReceivesNewKey()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeStore store;
        store.answer.status = CredentialStore::ReadStatus::NotFound;
        const std::optional<QByteArray> key = loadStorageKey(dir.path(), &store);
        QVERIFY(key.has_value());
        QCOMPARE(key->size(), 32);
        // Comparing the whole list checks two things at once: the store was asked exactly once,
        // and it received the key that the caller got.
        QCOMPARE(store.written, QList<QByteArray>{*key});
        QVERIFY(!QFile::exists(keyFileIn(dir)));

        // The same directory with another empty store must give another key, which rules out a key
        // derived from the path.
        FakeStore other;
        other.answer.status = CredentialStore::ReadStatus::NotFound;
        QVERIFY(loadStorageKey(dir.path(), &other) != key);
    }

    // The key moves from the file into the store. Its bytes have to stay the same, as a fresh key
    // would leave values already sealed under the file's key unreadable.
    void emptyStoreAdoptsTheKeyFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray key = randomBytes(32);
        QVERIFY(writeFile(keyFileIn(dir), key));
        FakeStore store;
        store.answer.status = CredentialStore::ReadStatus::NotFound;
        QCOMPARE(loadStorageKey(dir.path(), &store), key);
        QCOMPARE(store.written, QList<QByteArray>{key});
        QVERIFY(!QFile::exists(keyFileIn(dir)));
    }

    void emptyStoreRemovingKeyFileFails()
    {
        if (::geteuid() == 0)
            QSKIP("File permissions do not bind root");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray key = randomBytes(32);
        QVERIFY(writeFile(keyFileIn(dir), key));
        // Removing a file takes write permission on its directory, not on the file, so 0500 allows
        // reading the key but not deleting it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0500) == 0);
        FakeStore store;
        store.answer.status = CredentialStore::ReadStatus::NotFound;
        QTest::ignoreMessage(
            QtWarningMsg,
            exactly(QStringLiteral("The storage key is now in the credential store but %1 cannot be removed").arg(quoted(keyFileIn(dir)))));
        const std::optional<QByteArray> loaded = loadStorageKey(dir.path(), &store);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        // Failing to remove the file costs a warning and nothing more: the key is still returned
        // and has been stored.
        QCOMPARE(loaded, key);
        QCOMPARE(store.written, QList<QByteArray>{key});
    }

    // Two kinds of store end in the same fallback: one that gives no answer, and one that reports
    // no key but then declines to keep a new one.
    void storeThatCannotKeepTheKeyFallsBackToFile_data()
    {
        QTest::addColumn<CredentialStore::ReadStatus>("status");
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("unavailable, no file") << CredentialStore::ReadStatus::Unavailable << false;
        QTest::newRow("unavailable, file") << CredentialStore::ReadStatus::Unavailable << true;
        QTest::newRow("refuses writes, no file") << CredentialStore::ReadStatus::NotFound << false;
        QTest::newRow("refuses writes, file") << CredentialStore::ReadStatus::NotFound << true;
    }

    void storeThatCannotKeepTheKeyFallsBackToFile()
    {
        QFETCH(CredentialStore::ReadStatus, status);
        QFETCH(bool, fileBefore);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray earlier = randomBytes(32);
        if (fileBefore)
            QVERIFY(writeFile(keyFileIn(dir), earlier));
        FakeStore store;
        store.answer.status = status;
        store.acceptsWrites = false;
        expectFallbackWarning(keyFileIn(dir));
        const std::optional<QByteArray> key = loadStorageKey(dir.path(), &store);
        QVERIFY(key.has_value());
        // The returned key has to be the one on disk. Otherwise values sealed in this run could
        // not be opened in the next.
        QCOMPARE(contentsOf(keyFileIn(dir)), *key);
        QCOMPARE(modeOf(keyFileIn(dir)), mode_t(0600));
        if (fileBefore)
            QCOMPARE(*key, earlier);
        // Only a store that answered is asked to keep the key.
        QCOMPARE(store.written.size(), status == CredentialStore::ReadStatus::NotFound ? 1 : 0);
    }

    void unusableKeyFileIsNotReplacedThroughTheStore_data()
    {
        QTest::addColumn<CredentialStore::ReadStatus>("status");
        QTest::newRow("store without key") << CredentialStore::ReadStatus::NotFound;
        QTest::newRow("store unavailable") << CredentialStore::ReadStatus::Unavailable;
    }

    // The 20-byte file has to be noticed before anything goes to the store. A new key written
    // there would win over the file from then on, as keyInStoreWinsOverLeftoverFile shows, and the
    // unusable file would go unnoticed.
    void unusableKeyFileIsNotReplacedThroughTheStore()
    {
        QFETCH(CredentialStore::ReadStatus, status);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray contents = randomBytes(20);
        QVERIFY(writeFile(keyFileIn(dir), contents));
        FakeStore store;
        store.answer.status = status;
        QTest::ignoreMessage(QtWarningMsg,
                             exactly(QStringLiteral("The storage key file %1 holds 20 bytes instead of 32").arg(quoted(keyFileIn(dir)))));
        QCOMPARE(loadStorageKey(dir.path(), &store), std::nullopt);
        QVERIFY(store.written.isEmpty());
        QCOMPARE(contentsOf(keyFileIn(dir)), contents);
    }

    // Here done is called while the request is still being started, possibly before any waiting
    // has begun. The answer must be remembered; if it were lost, the call would run into its 5 s
    // limit.
    void waitEndsWithAnAnswerGivenAtOnce()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitWithin(5000, [](QObject *, const std::function<void()> &done) { done(); }));
        QVERIFY(clock.elapsed() < 1000);
    }

    void waitEndsWithALaterAnswer()
    {
        QElapsedTimer clock;
        clock.start();
        // The timer fires from an event loop in this thread, so waitWithin has to process events
        // while it waits; simply blocking would never see the answer.
        QVERIFY(waitWithin(5000, [](QObject *context, const std::function<void()> &done) { QTimer::singleShot(30, context, done); }));
        QVERIFY(clock.elapsed() < 5000);
    }

    void waitGivesUpOnSilence()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!waitWithin(100, [](QObject *, const std::function<void()> &) {}));
        // The lower bound shows that the limit was really waited out; the generous upper one
        // leaves room for a busy machine.
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(clock.elapsed() < 5000);
    }

    // The timer is tied to the context object, so it can fire at 300 ms only if that object
    // outlives the wait of 50 ms. It must not, since done would then report to a wait that is
    // already over.
    void answerAfterTheWaitReachesNobody()
    {
        int calls = 0;
        QVERIFY(!waitWithin(50, [&calls](QObject *context, const std::function<void()> &done) {
            QTimer::singleShot(300, context, [&calls, done] {
                ++calls;
                done();
            });
        }));
        // Runs the event loop until about 550 ms after the start, well past the 300 ms at which a
        // surviving timer would have fired.
        QTest::qWait(500);
        QCOMPARE(calls, 0);
    }

    // Provokes the messages that deal with a key and then searches them for that key in several
    // notations. The secrets are gathered along the way, so a new case here must also append its
    // key to the list and raise the expected count.
    void messagesNeverShowKeyMaterial()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QList<QByteArray> secrets;
        {
            const MessageCapture capture;
            const QByteArray tooShort = randomBytes(31);
            secrets.append(tooShort);
            QVERIFY(writeFile(keyFileIn(dir), tooShort));
            QVERIFY(!SecretBox::open(dir.path(), SecretBox::KeySource::FileOnly));

            const QByteArray loose = randomBytes(32);
            secrets.append(loose);
            QVERIFY(writeFile(keyFileIn(dir), loose, 0644));
            FakeStore store;
            store.answer.status = CredentialStore::ReadStatus::Unavailable;
            // Logs two messages: one about the 0644 file being restricted, one about the fallback
            // to it.
            QCOMPARE(loadStorageKey(dir.path(), &store), loose);

            FakeStore oddStore;
            oddStore.answer = {CredentialStore::ReadStatus::Found, randomBytes(24)};
            secrets.append(oddStore.answer.data);
            QCOMPARE(loadStorageKey(dir.path(), &oddStore), std::nullopt);

            const QByteArray badKey = randomBytes(30);
            secrets.append(badKey);
            const SecretBox box(badKey);
            QVERIFY(box.seal(QStringLiteral("token"), kSlot).isEmpty());
        }
        const QStringList messages = CapturedMessages::messages;
        // One for the 31-byte file, two for the loose one, one for the 24-byte store entry and one
        // for the 30-byte key. The exact count keeps the search below from passing merely because
        // nothing was logged.
        QCOMPARE(messages.size(), 5);
        // Looks for hex with and without spaces, both base64 alphabets, and the first 8 raw bytes,
        // which would also reveal a key that was printed only in part. Ignoring case covers
        // upper-case hex.
        for (const QByteArray &secret : secrets) {
            const QStringList forms
                = {QString::fromLatin1(secret.toHex()), QString::fromLatin1(secret.toHex(' ')), QString::fromLatin1(secret.toBase64()),
                   QString::fromLatin1(secret.toBase64(kBase64Url)), QString::fromLatin1(secret.left(8))};
            for (const QString &message : messages) {
                for (const QString &form : forms)
                    QVERIFY2(!message.contains(form, Qt::CaseInsensitive), qPrintable(message));
            }
        }
    }
};

// The bus address is set before the application object and the tests exist, so the first attempt
// to connect already meets it. That is what makes headlessMachineFallsBackToKeyFile give the same
// result on a desktop as on a server.
int main(int argc, char *argv[])
{
    // A bus that does not exist: the test must neither depend on nor touch the developer's real keyring.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellumora-test-bus");
    // The waits, timers and qWait used by the tests need an event loop, which in Qt requires an
    // application object.
    QCoreApplication app(argc, argv);
    TestSecrets test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_secrets.moc"
