#include "voice/audio_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vellumora::ui {

double levelOf(const QByteArray &pcm)
{
    int peak = 0;
    for (qsizetype at = 0; at + 1 < pcm.size(); at += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, pcm.constData() + at, sizeof sample);
        peak = std::max(peak, std::abs(int(sample)));
    }
    if (peak == 0)
        return 0;
    // Decibels from -60 (nothing shown) to 0 (full scale), as a meter shows them.
    const double decibels = 20 * std::log10(peak / 32768.0);
    return std::clamp((decibels + 60) / 60, 0.0, 1.0);
}

} // namespace vellumora::ui
