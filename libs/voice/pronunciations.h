#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace vellumora::voice {

// A pronouncing dictionary in the recogniser's format: one "word PH ON ES" a line,
// alternatives as "word(2) ...".
class Pronunciations
{
public:
    // Reads the dictionary at `path`; empty, with `error` set, when it cannot be read.
    static Pronunciations load(const QString &path, QString *error = nullptr);
    static Pronunciations fromText(const QString &text);

    bool contains(const QString &word) const { return m_entries.contains(word); }
    // Every pronunciation of the word, as phone strings.
    QStringList of(const QString &word) const { return m_entries.value(word); }
    qsizetype size() const { return m_entries.size(); }

private:
    QHash<QString, QStringList> m_entries;
};

} // namespace vellumora::voice
