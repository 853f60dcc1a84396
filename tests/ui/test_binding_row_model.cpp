/*
 * Checks a list model that turns the binding lists published by the stores into rows. Setting a
 * list replaces the old one through a model reset, and reading a cell gives the action, the
 * description or the entire entry depending on the role. Two small helpers build entries and read
 * cells. In two of the tests Qt's model tester is attached as well, so a breach of the item model
 * rules fails them even where no comparison looks.
 */
#include "input/binding_row_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace vellumora::ui;

namespace {
// Adds the two names to a copy of binding, so the caller's map stays as it was. An "action" or
// "description" already in it would be overwritten.
QVariantMap entry(const QString &action, const QString &description, const QVariantMap &binding)
{
    QVariantMap map = binding;
    map.insert(QStringLiteral("action"), action);
    map.insert(QStringLiteral("description"), description);
    return map;
}

// Does no range check: a row past the end is passed on, and the model itself has to answer with an
// invalid variant.
QVariant at(const BindingRowModel &model, int row, int role)
{
    return model.data(model.index(row), role);
}
} // namespace

class TestBindingRowModel : public QObject
{
    Q_OBJECT
private slots:
    // The three lists the stores publish: a key with its modifiers, a gamepad button not yet
    // chosen, a MIDI control.
    void eachEntryIsARowOfItsActionDescriptionAndBinding_data()
    {
        QTest::addColumn<QVariantMap>("binding");
        QTest::newRow("key") << entry(QStringLiteral("toggle-play"), QStringLiteral("Play / Pause"),
                                      {{"key", " "}, {"ctrlKey", false}, {"altKey", false}, {"shiftKey", false}});
        // The buttonIndex key is there with a null value, which is not the same map as one without
        // the key. BindingRole has to keep that difference.
        QTest::newRow("gamepad button") << entry(QStringLiteral("section-next"), QStringLiteral("Next section"),
                                                 {{"buttonIndex", QVariant::fromValue(nullptr)}});
        QTest::newRow("MIDI control") << entry(QStringLiteral("speed"), QStringLiteral("Speed fader"),
                                               {{"trigger", QVariantMap{{"kind", "control"}, {"channel", 3}, {"number", 7}}}});
    }

    void eachEntryIsARowOfItsActionDescriptionAndBinding()
    {
        QFETCH(QVariantMap, binding);
        BindingRowModel model;
        // Attached before the first setEntries, because it can check just the changes it sees.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Fills row 0 so that the entry under test sits in row 1; a model that ignored the row
        // number would be noticed.
        const QVariantMap unbound = entry(QStringLiteral("go-end"), QStringLiteral("End"), {});
        model.setEntries({unbound, binding});

        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(at(model, 1, BindingRowModel::ActionRole).toString(), binding.value("action").toString());
        QCOMPARE(at(model, 1, BindingRowModel::DescriptionRole).toString(), binding.value("description").toString());
        // The role gives the full entry, action and description included, not just the key, button
        // or trigger part.
        QCOMPARE(at(model, 1, BindingRowModel::BindingRole).toMap(), binding);
        QCOMPARE(at(model, 0, BindingRowModel::ActionRole).toString(), QStringLiteral("go-end"));
        QCOMPARE(model.entries(), (QVariantList{unbound, binding}));
    }

    // The delegates' required properties are named after the roles.
    void theRolesAreNamedForTheRowsProperties()
    {
        const QHash<int, QByteArray> names = BindingRowModel().roleNames();
        QCOMPARE(names.value(BindingRowModel::ActionRole), QByteArray("action"));
        QCOMPARE(names.value(BindingRowModel::DescriptionRole), QByteArray("description"));
        QCOMPARE(names.value(BindingRowModel::BindingRole), QByteArray("binding"));
    }

    // A store publishes its whole list on every change; the rows are rebuilt each time, even
    // from an equal list, and a shorter list leaves no stale row behind.
    void everyListRebuildsTheRows()
    {
        BindingRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Both spies start before the first list is set, since the counts below include that call.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &BindingRowModel::entriesChanged);
        const QVariantList three{entry("a", "A", {{"key", "a"}}), entry("b", "B", {{"key", "b"}}), entry("c", "C", {{"key", ""}})};

        model.setEntries(three);
        // The same list again must still count: two calls, two resets and two change signals.
        model.setEntries(three);
        QCOMPARE(resets.count(), 2);
        QCOMPARE(changes.count(), 2);

        model.setEntries({entry("c", "C", {{"key", "x"}})});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(at(model, 0, BindingRowModel::ActionRole).toString(), QStringLiteral("c"));
        // "c" had an empty key before and has "x" now, so this also shows that the row carries the
        // new binding and not the old one.
        QCOMPARE(at(model, 0, BindingRowModel::BindingRole).toMap().value("key").toString(), QStringLiteral("x"));

        model.setEntries({});
        QCOMPARE(model.rowCount(), 0);
        // Two calls with three entries, one with a single entry and one with none make 4, so
        // clearing the list is a reset too.
        QCOMPARE(resets.count(), 4);
    }

    void outsideTheRowsOrRolesThereIsNoData()
    {
        BindingRowModel model;
        model.setEntries({entry("a", "A", {{"key", "a"}})});
        // Row 1 is the first one past the end of a list with one entry.
        QVERIFY(!at(model, 1, BindingRowModel::ActionRole).isValid());
        QVERIFY(!at(model, 0, Qt::DisplayRole).isValid());
        QVERIFY(!model.data(QModelIndex(), BindingRowModel::ActionRole).isValid());
    }
};

QTEST_GUILESS_MAIN(TestBindingRowModel)
#include "test_binding_row_model.moc"
