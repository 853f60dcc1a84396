// Latency of the storage layer for the preference record: every saving change writes the
// whole record, every start reads it. Prints the median and 99th percentile per operation.
#include "i18n/translator.h"
#include "core/ordered_json.h"
#include "storage/local_store.h"
#include "storage/storage_backend.h"
#include "settings/preference_record.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace vellumora::ui;

namespace {
struct Figures
{
    double medianUs;
    double p99Us;
};

template<typename Operation>
Figures measure(int runs, Operation operation)
{
    std::vector<double> samples;
    // Reserving up front keeps the vector from growing between runs.
    samples.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        operation(i);
        // The end time is read before push_back() runs, so storing the sample isn't counted in it.
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    // With 2000 runs the sorted samples give index 1000 as the median and index 1980 as the 99th
    // percentile.
    return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Anything below 100, including text that atoi() reads as 0, becomes 100, so measure() has
    // samples to index.
    const int runs = argc > 1 ? std::max(100, atoi(argv[1])) : 2000;
    // Declared before the stores, so the directory is deleted only after they are destroyed.
    QTemporaryDir dir;
    LocalStore languageStore(dir.filePath(QStringLiteral("lang.db")));
    Translator translator(languageStore, QStringLiteral("en-US"));
    PreferenceRecord record = PreferenceRecord::defaults(translator);
    StorageBackend storage(dir.path(), nullptr);

    const Figures set = measure(runs, [&](int i) {
        // Cycles through 16 to 115, so each write differs from the one before it.
        record.fontSizePx = 16 + i % 100;
        // Serialising the record is part of the timed operation.
        storage.set(QStringLiteral("preferences"), record.toJson().toJson());
    });
    const QByteArray size = record.toJson().toJson();
    // Must follow the set runs, which leave the record that this reads.
    const Figures get = measure(runs, [&](int) {
        if (!storage.get(QStringLiteral("preferences")))
            std::abort();
    });
    std::printf("preference record: %lld bytes, %d runs of each\n", static_cast<long long>(size.size()), runs);
    std::printf("set(\"preferences\")  median %8.1f us   p99 %8.1f us\n", set.medianUs, set.p99Us);
    std::printf("get(\"preferences\")  median %8.1f us   p99 %8.1f us\n", get.medianUs, get.p99Us);
    return 0;
}
