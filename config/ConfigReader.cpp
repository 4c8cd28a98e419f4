#include "config/ConfigReader.hpp"

#include <string>

namespace {

enum class LineStatus { Complete, TooLong, ReadError, BeyondLimit };

struct LineRead {
  LineStatus status;
  bool reachedEnd;  // the input ended while this line was read
};

// Reads one line into line, keeping at most kMaxLineLength characters plus a carriage return
// that may turn out to stand before the line feed; anything longer only marks the line too
// long while the rest of it is consumed.
// bytesLeft counts down the bytes the reader may still take; input beyond them ends the line
// as BeyondLimit.
LineRead readLine(std::streambuf& buffer, std::string& line, std::size_t& bytesLeft) {
  line.clear();
  bool tooLong = false;
  bool endedByLineFeed = false;
  bool reachedEnd = false;
  try {
    for (;;) {
      if (bytesLeft == 0) {
        const bool more = !std::streambuf::traits_type::eq_int_type(
            buffer.sgetc(), std::streambuf::traits_type::eof());
        if (more) return {LineStatus::BeyondLimit, true};
        reachedEnd = true;
        break;
      }
      --bytesLeft;
      const std::streambuf::int_type c = buffer.sbumpc();
      if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) {
        reachedEnd = true;
        break;
      }
      const char character = std::streambuf::traits_type::to_char_type(c);
      if (character == '\n') {
        endedByLineFeed = true;
        break;
      }
      if (tooLong) continue;
      if (line.size() <= kMaxLineLength) {
        line.push_back(character);
      } else {
        tooLong = true;
      }
    }
  } catch (...) {
    return {LineStatus::ReadError, true};
  }
  if (endedByLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLineLength) tooLong = true;
  return {tooLong ? LineStatus::TooLong : LineStatus::Complete, reachedEnd};
}

}  // namespace

LinesRead ReadConfigLines(std::istream& input, const ConfigLineVisitor& visitor,
                          std::size_t maxBytes) {
  std::streambuf* const buffer = input.rdbuf();
  if (buffer == nullptr) return LinesRead::Whole;
  std::string line;
  line.reserve(kLineBufferSize + 1);
  std::size_t bytesLeft = maxBytes;

  std::size_t lineNumber = 1;
  LineRead read = readLine(*buffer, line, bytesLeft);  // the header, discarded
  auto cutShort = [](const LineRead& line) {
    return line.status == LineStatus::ReadError || line.status == LineStatus::BeyondLimit;
  };
  while (!cutShort(read) && !read.reachedEnd) {
    read = readLine(*buffer, line, bytesLeft);
    ++lineNumber;
    if (read.status == LineStatus::Complete) {
      if (visitor.Line) visitor.Line(lineNumber, line);
    } else if (read.status == LineStatus::TooLong) {
      if (visitor.TooLong) visitor.TooLong(lineNumber);
    }
  }
  if (read.status == LineStatus::ReadError) return LinesRead::ReadError;
  if (read.status == LineStatus::BeyondLimit) return LinesRead::BeyondLimit;
  return LinesRead::Whole;
}
