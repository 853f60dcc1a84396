#!/usr/bin/env python3
"""Writes one follow-mode benchmark case: a script of about N words in paragraphs, the
sentences as spoken (with a paragraph left out or a sentence added when asked), and the
timeline of what is spoken when, once the sentences' durations are known.

  make_case.py script WORDS SEED VARIANT OUT_DIR   -> OUT_DIR/talk.md, OUT_DIR/sentences.json
  make_case.py timeline OUT_DIR                    -> OUT_DIR/timeline.json (from durations.txt)
"""
import json
import random
import re
import sys

SUBJECTS = ["the speaker", "our team", "a new reader", "the studio crew", "every presenter", "the audience", "my colleague",
            "the camera operator", "a young student", "the director", "this small company", "the night editor"]
VERBS = ["looked at", "talked about", "carried", "finished", "explained", "remembered", "changed", "opened", "followed",
         "described", "checked", "painted", "built", "moved", "answered", "counted"]
OBJECTS = ["the morning news", "a long letter", "the heavy boxes", "every single page", "the quiet garden", "a simple plan",
           "the open window", "three green lamps", "the second chapter", "a wooden table", "the river bridge", "the final scene",
           "a red notebook", "the city lights", "the last question", "two old clocks"]
ENDINGS = ["before the show began", "after a short break", "with great care", "during the long winter", "in front of everyone",
           "without a single word", "at the end of the day", "for the first time", "near the main door", "late last night",
           "under the bright lights", "while the music played"]
ADLIB = "well let me tell you something funny that happened to me on the way here this morning"


def words_of(text):
    return re.findall(r"[a-z']+", text.lower())


def make_script(total, seed, variant, out):
    rng = random.Random(seed)
    paragraphs = []
    count = 0
    while count < total:
        paragraph = []
        for _ in range(4):
            sentence = f"{rng.choice(SUBJECTS)} {rng.choice(VERBS)} {rng.choice(OBJECTS)} {rng.choice(ENDINGS)}."
            paragraph.append(sentence[0].upper() + sentence[1:])
            count += len(words_of(sentence))
        paragraphs.append(paragraph)
    with open(f"{out}/talk.md", "w") as script:
        script.write("\n\n".join(" ".join(p) for p in paragraphs) + "\n")
    # What is spoken: [sentence text, index of its first script word or None for an ad-lib].
    spoken = []
    first = 0
    skip = len(paragraphs) // 2 if variant == "skip" else -1
    adlib = len(paragraphs) // 2 if variant == "adlib" else -1
    for number, paragraph in enumerate(paragraphs):
        if number == adlib:
            spoken.append([ADLIB, None])
        for sentence in paragraph:
            if number != skip:
                spoken.append([sentence, first])
            first += len(words_of(sentence))
    with open(f"{out}/sentences.json", "w") as sentences:
        json.dump({"words": first, "spoken": spoken}, sentences)


def make_timeline(out):
    with open(f"{out}/sentences.json") as sentences:
        case = json.load(sentences)
    durations = [float(line) for line in open(f"{out}/durations.txt") if line.strip()]
    timeline = []  # [start, end, first word, word count or 0 for an ad-lib]
    at = 0.0
    for (text, first), length in zip(case["spoken"], durations):
        timeline.append([at, at + length, first, 0 if first is None else len(words_of(text))])
        at += length
    with open(f"{out}/timeline.json", "w") as result:
        json.dump({"words": case["words"], "length": at, "timeline": timeline}, result)


if __name__ == "__main__":
    if sys.argv[1] == "script":
        make_script(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5])
    else:
        make_timeline(sys.argv[2])
