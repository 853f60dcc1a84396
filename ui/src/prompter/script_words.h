#pragma once

#include <QString>

namespace vellumora::ui {

// How many words a reader speaks in a script, and how long that takes.
namespace ScriptWords {

// A reader's pace at a lectern, in words a minute.
inline constexpr int kSpeakingPace = 150;

// Words as read aloud: markup, HTML tags and link targets are not spoken, so they do not count;
// a run of letters or digits joined by punctuation ("don't", "2-3") is one word.
int count(const QString &markdown);

// Whole seconds, a part second counting as one, as in the time left.
int readingSeconds(int words, int wordsPerMinute = kSpeakingPace);
int wholeSecondsUp(double seconds);

} // namespace ScriptWords

} // namespace vellumora::ui
