#include "shell/process_stats.h"

#include <QTest>
#include <QThread>

#include <cstring>
#include <memory>

using namespace vellumora::host;

class TestProcessStats : public QObject
{
    Q_OBJECT
private slots:
    void theAgeCountsFromTheProcessStartAndGrows()
    {
        const std::optional<double> first = processAgeMs();
        QVERIFY(first.has_value());
        // Not a wall-clock time since boot: a test program is seconds old, not hours.
        QVERIFY(*first >= 0);
        QVERIFY(*first < 120'000);
        QThread::msleep(120);
        const std::optional<double> later = processAgeMs();
        QVERIFY(later.has_value());
        // The kernel counts the start in clock ticks of 10 ms.
        QVERIFY(*later - *first >= 100);
    }

    void residentMemoryFollowsWhatIsTouched()
    {
        const std::optional<std::int64_t> before = residentMemoryBytes();
        QVERIFY(before.has_value());
        QVERIFY(*before > 0);
        constexpr size_t kBytes = 64 * 1024 * 1024;
        auto block = std::make_unique<char[]>(kBytes);
        std::memset(block.get(), 1, kBytes);
        const std::optional<std::int64_t> after = residentMemoryBytes();
        QVERIFY(after.has_value());
        QVERIFY2(*after - *before >= std::int64_t(kBytes) * 9 / 10, qPrintable(QString::number(*after - *before)));
        QCOMPARE(block[kBytes - 1], char(1));
        // The peak keeps the block once the memory is given back.
        block.reset();
        const std::optional<std::int64_t> peak = peakResidentMemoryBytes();
        QVERIFY(peak.has_value());
        QVERIFY2(*peak - *before >= std::int64_t(kBytes) * 9 / 10, qPrintable(QString::number(*peak - *before)));
    }
};

QTEST_GUILESS_MAIN(TestProcessStats)
#include "test_process_stats.moc"
