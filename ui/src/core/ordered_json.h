#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vellumora::ui {

// A JSON value whose objects keep their members in the order written. Stored records
// depend on that order (the preference record's field order, the binding maps' row order),
// which QJsonObject does not keep.
class JsonNode
{
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<QString, JsonNode>;

    JsonNode() = default;
    static JsonNode boolean(bool value);
    static JsonNode number(double value);
    static JsonNode string(QString value);
    static JsonNode array(std::vector<JsonNode> items = {});
    static JsonNode object(std::vector<Member> members = {});
    // Objects become members in key order; good enough for values whose order is free.
    static JsonNode fromQJson(const QJsonValue &value);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isNumber() const { return m_kind == Kind::Number; }
    bool isString() const { return m_kind == Kind::String; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isObject() const { return m_kind == Kind::Object; }

    bool toBool() const { return m_bool; }
    double toNumber() const { return m_number; }
    const QString &toString() const { return m_string; }
    const std::vector<JsonNode> &items() const { return m_items; }
    const std::vector<Member> &members() const { return m_members; }

    const JsonNode *find(const QString &key) const;
    void insert(const QString &key, JsonNode value); // replaces in place or appends

    QJsonValue toQJson() const;
    QByteArray toJson() const;
    static std::optional<JsonNode> parse(QByteArrayView text, QString *error = nullptr);

    friend bool operator==(const JsonNode &a, const JsonNode &b);

private:
    void write(QByteArray &out) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0;
    QString m_string;
    std::vector<JsonNode> m_items;
    std::vector<Member> m_members;
};

} // namespace vellumora::ui
