/*
 * Keeps each value in two SQLite-backed stores and settles which copy counts whenever a key is
 * read. Reads go through resolve(), which loads a Copy from each store, picks a winner and writes
 * it over the other copy. Writes go through write(), which stamps both stores with one sequence
 * number from nextSequence(), so a store that missed a write shows up later by its lower number.
 * Token values pass through sealForStorage() on the way in and unsealFromStorage() on the way out,
 * while m_sequences remembers the highest number seen for a key.
 */
#include "storage/storage_backend.h"
#include "core/log_categories.h"

#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "storage/stored_value_check.h"
#include "secrets/secret_box.h"

#include <QDebug>
#include <QDir>

#include <algorithm>

namespace vellumora::ui {

// What one store holds for one key, as readCopy() found it. A fresh Copy starts as Unreadable with
// sequence 0, so a failed read can never win in resolve().
struct StorageBackend::Copy
{
    // Absent means the store answered and has no value; Unreadable means it did not answer, so
    // nothing can be concluded about the key. Damaged text was read but failed unsealing or the
    // value check.
    enum class State { Unreadable, Absent, Damaged, Present };
    State state = State::Unreadable;
    QString stored; // as the store keeps it: sealed for tokens
    QByteArray json; // the value
    qint64 sequence = 0;
    QString problem;
    bool underFormerKey = false; // a token only the former storage key opens

    bool usable() const { return state == State::Absent || state == State::Present; }
    // A stored JSON null is Present yet counts as no value, just like Absent.
    bool hasValue() const { return state == State::Present && json != "null"; }
    // Compares the text as stored, not the opened value, so a token sealed again differs from its
    // earlier copy even though json is equal.
    bool sameAs(const Copy &other) const { return state == other.state && stored == other.stored && sequence == other.sequence; }
};

const QStringList &StorageBackend::keyTable()
{
    static const QStringList keys = {
        QStringLiteral("vellumora:content"),           QStringLiteral("vellumora:scrollPosition"),
        QStringLiteral("vellumora:dropbox_token"),     QStringLiteral("vellumora:dropbox_refresh_token"),
        QStringLiteral("vellumora:googledrive_token"), QStringLiteral("vellumora:googledrive_refresh_token"),
        QStringLiteral("vellumora:editorDraft"),
    };
    return keys;
}

const QStringList &StorageBackend::sealedKeys()
{
    // Takes positions 2 to 5 of keyTable(), the four token keys. Reordering that table or
    // inserting before them changes which values get sealed.
    static const QStringList keys = keyTable().mid(2, 4);
    return keys;
}

namespace {
QStringList everyKey()
{
    // The preferences key is not part of keyTable(), so work that must cover the whole store adds
    // it here.
    return QStringList{QString::fromLatin1(StorageBackend::kPreferencesKey)} + StorageBackend::keyTable();
}
} // namespace

// The SecretBox is only borrowed and must outlive this object. Both stores are created even when
// the database does not open.
StorageBackend::StorageBackend(const QString &dataDirectory, const SecretBox *secrets, StoredRecordCheck recordCheck)
      : m_primary(std::make_unique<LocalStore>(QDir(dataDirectory).filePath(primaryFileName()), QStringLiteral("vellumora_data"),
                                               QStringLiteral("Storage database"))),
        m_mirror(std::make_unique<LocalStore>(QDir(dataDirectory).filePath(mirrorFileName()))), m_secrets(secrets),
        m_recordCheck(std::move(recordCheck))
{
    if (!m_primary->isOpen())
        qCWarning(lcStorage).noquote() << "Storage open error: values are kept in the mirror only";
}

StorageBackend::~StorageBackend() = default;

QString StorageBackend::fileNameOf(const LocalStore &store) const
{
    // Tells the stores apart by address, so anything that is not the primary is named as the
    // mirror.
    return &store == m_primary.get() ? primaryFileName() : mirrorFileName();
}

std::optional<QString> StorageBackend::sealForStorage(const QString &key, const QByteArray &json) const
{
    // A null is stored in the clear even under a token key, and unsealFromStorage() lets it
    // through the same way.
    if (!sealedKeys().contains(key) || json == "null")
        return QString::fromUtf8(json);
    if (!m_secrets)
        return std::nullopt;
    const QString sealed = m_secrets->seal(QString::fromUtf8(json), key);
    if (sealed.isEmpty())
        return std::nullopt;
    // The sealed text is wrapped as a JSON string, so the stores hold JSON for tokens too.
    return QString::fromUtf8(JsonNode::string(sealed).toJson());
}

std::optional<QByteArray> StorageBackend::unsealFromStorage(const QString &key, const QString &stored, bool *underFormerKey) const
{
    if (!sealedKeys().contains(key) || stored == QLatin1String("null"))
        return stored.toUtf8();
    const std::optional<JsonNode> node = JsonNode::parse(stored.toUtf8());
    // Token text that is not a sealed JSON string is refused rather than returned as it is, so a
    // token lying in the clear comes out as damaged.
    if (!m_secrets || !node || !node->isString() || !SecretBox::isSealed(node->toString()))
        return std::nullopt;
    const std::optional<QString> plain = m_secrets->unseal(node->toString(), key, underFormerKey);
    if (!plain)
        return std::nullopt;
    return plain->toUtf8();
}

StorageBackend::Copy StorageBackend::readCopy(LocalStore &store, const QString &key) const
{
    Copy copy;
    const std::optional<LocalStore::Versioned> read = store.readVersioned(key, &copy.problem);
    if (!read)
        return copy;
    // Set before the value is judged, because resolve() compares the number of a damaged copy too.
    copy.sequence = read->sequence;
    if (!read->value) {
        copy.state = Copy::State::Absent;
        return copy;
    }
    copy.stored = *read->value;
    const std::optional<QByteArray> json = unsealFromStorage(key, copy.stored, &copy.underFormerKey);
    if (!json || !isUsableStoredValue(key, *json, m_recordCheck)) {
        copy.state = Copy::State::Damaged;
        copy.problem = json ? QStringLiteral("not a value this key can hold") : QStringLiteral("cannot be opened");
        // Handed on when no copy is usable, so the reader can say what is wrong with it.
        if (json && hasPlausibleSize(key, *json) && JsonNode::parse(*json))
            copy.json = *json;
        return copy;
    }
    copy.state = Copy::State::Present;
    copy.json = *json;
    return copy;
}

bool StorageBackend::bringUpToDate(LocalStore &store, const QString &key, const Copy &winner, const Copy &stale)
{
    // An absent winner is passed on as a removal. The winner's own number is written, not a new
    // one, so that both copies compare equal on the next read.
    const std::optional<QString> value = winner.state == Copy::State::Present ? std::optional<QString>(winner.stored) : std::nullopt;
    QString error;
    // When a winner is resealed, stale is its own earlier state with the same json, and the log
    // should not name the other store as the source.
    const QString from = stale.underFormerKey && stale.json == winner.json ? QStringLiteral("itself, sealed again under the storage key")
                                                                           : fileNameOf(&store == m_primary.get() ? *m_mirror : *m_primary);
    if (!store.writeVersioned(key, value, winner.sequence, &error)) {
        qCWarning(lcStorage).noquote() << "Storage repair error:" << key << "in" << fileNameOf(store) << "was not replaced by the copy in"
                                       << from + ":" << error;
        return false;
    }
    const char *why = stale.state == Copy::State::Damaged ? "damaged"
                      : stale.underFormerKey              ? "sealed under the former key"
                      : stale.sequence < winner.sequence  ? "older"
                                                          : "different";
    qCWarning(lcStorage).noquote() << "Storage repaired:" << key << "in" << fileNameOf(store)
                                   << "(" + QLatin1String(why) + ") replaced by the copy in" << from;
    return true;
}

// Reading also repairs: the losing store is rewritten here even when repairs is null and nothing
// is reported back.
std::optional<QByteArray> StorageBackend::resolve(const QString &key, StorageRepairs *repairs)
{
    Copy primary = readCopy(*m_primary, key);
    Copy mirror = readCopy(*m_mirror, key);
    if (primary.state == Copy::State::Unreadable)
        qCWarning(lcStorage).noquote() << "Storage get error:" << primary.problem;
    // Keeps the remembered number at or above both stores, so the next write outranks every copy
    // just seen.
    m_sequences[key] = std::max({m_sequences.value(key), primary.sequence, mirror.sequence});

    // A copy that says there is no value does not beat an unusable one unless it is newer (a
    // removal): the unusable copy is then handed on as it is, for the caller to judge.
    const auto contends = [](const Copy &copy, const Copy &rival) {
        // If the primary is absent at 4 and the mirror damaged at 4, neither contends and the
        // damaged text may be handed on. With the primary absent at 5, the removal is newer and
        // wins. A copy with a value contends whatever the rival's number.
        return copy.hasValue() || (copy.usable() && !(rival.state == Copy::State::Damaged && copy.sequence <= rival.sequence));
    };
    const Copy *winner = nullptr;
    if (contends(primary, mirror) && contends(mirror, primary)) {
        // Primary at 7 and mirror at 9 picks the mirror. At equal numbers the primary wins, unless
        // it has no value and the mirror has one.
        const bool mirrorNewer
            = mirror.sequence > primary.sequence || (mirror.sequence == primary.sequence && !primary.hasValue() && mirror.hasValue());
        winner = mirrorNewer ? &mirror : &primary;
    } else if (contends(primary, mirror)) {
        winner = &primary;
    } else if (contends(mirror, primary)) {
        winner = &mirror;
    }
    for (const Copy *copy : {&primary, &mirror}) {
        if (copy->state == Copy::State::Damaged)
            qCWarning(lcStorage).noquote() << "Storage: the copy of" << key << "in" << fileNameOf(copy == &primary ? *m_primary : *m_mirror)
                                           << "is unusable (" + copy->problem + ")"
                                           << (winner ? "- the other copy is used" : "- there is no usable copy");
    }
    if (!winner) {
        // The json of a damaged copy is filled only if it could be opened, has a plausible size
        // and parses; the primary's is tried first. Neither store is changed on this path.
        for (const Copy *copy : {&primary, &mirror}) {
            if (copy->state == Copy::State::Damaged && !copy->json.isEmpty())
                return copy->json;
        }
        return std::nullopt;
    }

    // A copy, because resealing changes it while the untouched winner still serves as the stale
    // side for bringUpToDate().
    Copy chosen = *winner;
    LocalStore &winnerStore = winner == &primary ? *m_primary : *m_mirror;
    const Copy &other = winner == &primary ? mirror : primary;
    LocalStore &otherStore = winner == &primary ? *m_mirror : *m_primary;
    // A token only the former key opens is sealed again under the key, in both stores.
    if (chosen.underFormerKey) {
        if (const std::optional<QString> resealed = sealForStorage(key, chosen.json)) {
            chosen.stored = *resealed;
            // The flag clears only once the resealed text is written; until then the stored token
            // still depends on the former key.
            chosen.underFormerKey = !bringUpToDate(winnerStore, key, chosen, *winner);
        }
    }
    // A store that could not be read is left alone, as its content is unknown. After resealing,
    // stored differs, so the other store receives the new text as well.
    if (other.state != Copy::State::Unreadable && !other.sameAs(chosen)) {
        const bool replaced = bringUpToDate(otherStore, key, chosen, other);
        // A mere difference in sequence or sealing is not reported as a restored key, because the
        // value stayed the same.
        const bool valueDiffered = other.state != chosen.state || other.json != chosen.json;
        if (repairs && chosen.hasValue() && valueDiffered && (replaced || other.state == Copy::State::Damaged))
            repairs->restoredKeys.append(key);
        // The other store still holds a token under the former key, even if the winner no longer
        // does.
        if (!replaced && other.underFormerKey)
            chosen.underFormerKey = true;
    }
    if (repairs && chosen.underFormerKey)
        repairs->formerKeyStillNeeded = true;
    return chosen.hasValue() ? std::optional<QByteArray>(chosen.json) : std::nullopt;
}

StorageRepairs StorageBackend::reconcile()
{
    StorageRepairs repairs;
    for (const LocalStore *store : {m_primary.get(), m_mirror.get()}) {
        if (!store->setAsidePath().isEmpty())
            repairs.setAsideFiles.append(store->setAsidePath());
    }
    for (const QString &key : everyKey())
        resolve(key, &repairs);
    // Must come after the loop: one token that could not be resealed under any key keeps the
    // former key in place.
    if (m_secrets && m_secrets->hasFormerKey() && !repairs.formerKeyStillNeeded)
        m_secrets->retireFormerKey();
    return repairs;
}

std::optional<QByteArray> StorageBackend::get(const QString &key)
{
    return resolve(key, nullptr);
}

qint64 StorageBackend::nextSequence(const QString &key)
{
    // For a key not resolved yet, the number continues from the stores: 3 in one and 5 in the
    // other gives 6. A store that cannot be read adds nothing.
    if (!m_sequences.contains(key)) {
        QString ignored;
        qint64 highest = 0;
        for (LocalStore *store : {m_primary.get(), m_mirror.get()}) {
            if (const std::optional<LocalStore::Versioned> read = store->readVersioned(key, &ignored))
                highest = std::max(highest, read->sequence);
        }
        m_sequences.insert(key, highest);
    }
    return ++m_sequences[key];
}

void StorageBackend::write(const QString &key, const std::optional<QString> &stored)
{
    const qint64 sequence = nextSequence(key);
    const char *operation = stored ? "set" : "remove";
    QString error;
    // The second store is written even if the first fails. Its higher number then lets resolve()
    // bring the other one up.
    if (!m_primary->writeVersioned(key, stored, sequence, &error))
        qCWarning(lcStorage).noquote() << QStringLiteral("Storage %1 error:").arg(QLatin1String(operation)) << error;
    if (!m_mirror->writeVersioned(key, stored, sequence, &error))
        qCWarning(lcStorage).noquote() << QStringLiteral("LocalStorage %1 error:").arg(QLatin1String(operation)) << key + ":" << error;
}

void StorageBackend::set(const QString &key, const QByteArray &json)
{
    const std::optional<QString> stored = sealForStorage(key, json);
    // Nothing is written when sealing fails, so an earlier value of the key stays in both stores.
    if (!stored) {
        qCWarning(lcStorage).noquote() << "Storage set error: no key to seal" << key << "- the value is not stored";
        return;
    }
    write(key, stored);
}

void StorageBackend::remove(const QString &key)
{
    write(key, std::nullopt);
}

void StorageBackend::clear()
{
    QString error;
    bool primaryCleared = m_primary->isOpen() && m_primary->clear();
    bool mirrorCleared = true;
    // Each key also gets a numbered removal, so a copy that survives in one store is older than
    // the removal in the other.
    for (const QString &key : everyKey()) {
        const qint64 sequence = nextSequence(key);
        // The write stands before the && so that an earlier failure does not skip it for the
        // remaining keys.
        primaryCleared = m_primary->writeVersioned(key, std::nullopt, sequence, &error) && primaryCleared;
        mirrorCleared = m_mirror->writeVersioned(key, std::nullopt, sequence, &error) && mirrorCleared;
    }
    if (!primaryCleared)
        qCWarning(lcStorage).noquote() << "Storage clear error:"
                                       << (m_primary->isOpen() ? error : QStringLiteral("the database is not open"));
    if (!mirrorCleared)
        qCWarning(lcStorage).noquote() << "LocalStorage clear error: some keys could not be removed";
}

QStringList StorageBackend::keys()
{
    QString error;
    if (const std::optional<QStringList> listed = m_primary->readKeys(&error))
        return *listed;
    qCWarning(lcStorage).noquote() << "Storage keys error:" << error;
    QStringList result;
    for (const QString &key : m_mirror->keys()) {
        // The fallback list is limited to keyTable(), which leaves the preferences key out.
        if (keyTable().contains(key))
            result.append(key);
    }
    return result;
}

} // namespace vellumora::ui
