#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The readers of outside and stored input, each driven by one input of bytes. They are the entry
// points of the libFuzzer programs (built on request with clang, see scripts/fuzz.sh) and are fed
// every saved corpus input by the ordinary tests. A reader may refuse an input in its own documented
// way; a crash, a sanitizer report or any other exception is a finding.
namespace mirn::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;  // also the folder of its corpus: fuzz/corpus/<name>/
    Entry run;
};

// The typed quick-add line: the rule-based extractor and the parser, in two locales.
int typedLine(const std::uint8_t* data, std::size_t size);
// A JSON list pasted into the quick-add line.
int jsonPaste(const std::uint8_t* data, std::size_t size);
// One iCalendar item file as the vdir store reads it: items, fields and the occurrences in a month;
// the quick reader, when it takes the file, must give libical's records.
int calendarItem(const std::uint8_t* data, std::size_t size);
// The decoders of stored records; the first byte picks the decoder ('a' the first), the rest is JSON.
int storedRecords(const std::uint8_t* data, std::size_t size);
// The update feed (an appcast) and the version comparison over its items.
int updateFeed(const std::uint8_t* data, std::size_t size);

const std::vector<Target>& targets();

// Once per process before the first input: quiet logging and the test host (no files of its own).
void prepareProcess();

}  // namespace mirn::fuzz
