#pragma once
// The line loop of the configuration reader, on any input stream. It knows nothing of the
// store: the store's ReadConfigStream files the lines it hands out, and the configuration
// checker reads the same lines for their numbers.

#include <cstddef>
#include <functional>
#include <istream>
#include <string>

// Room for one line: the line and its terminating zero must fit into 2000 characters, so a
// line holds at most 1999 (a carriage return before the line feed is not counted).
inline constexpr std::size_t kLineBufferSize = 2000;
inline constexpr std::size_t kMaxLineLength = kLineBufferSize - 1;

// What the line loop hands out: every data line with its number in the file (the header is
// line 1), and the number of every line it skipped as too long.
struct ConfigLineVisitor {
  std::function<void(std::size_t lineNumber, const std::string& line)> Line;
  std::function<void(std::size_t lineNumber)> TooLong;
};

// The line splitting of the unit, alone: the first line is the header and is discarded
// whatever it holds or however long it is. Every further line is handed to visitor.Line,
// including the line that meets the end of the input, so a last line without line feed is
// handed out and a final line feed gives one empty line. A line ends at a line feed; a
// carriage return just before it is removed. A data line longer than kMaxLineLength is
// handed to visitor.TooLong instead, whole, up to and including its line feed; no line is
// ever cut. A read error (the stream's buffer throws) ends the loop; the end of the input
// always ends it. The result says which ended it.
//
// At most maxBytes of the input are read. Input beyond them ends the reading too, told apart
// from a read error; the line that was being read when the limit was reached is not handed
// out. An input of exactly maxBytes is read whole.
inline constexpr std::size_t kNoByteLimit = static_cast<std::size_t>(-1);
enum class LinesRead {
  Whole,        // to the end of the input
  ReadError,    // cut short by a read error
  BeyondLimit,  // cut short at maxBytes, with more input after them
};
LinesRead ReadConfigLines(std::istream& input, const ConfigLineVisitor& visitor,
                          std::size_t maxBytes = kNoByteLimit);
