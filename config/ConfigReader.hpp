#pragma once
// The line loop of the configuration reader, on any input stream: ReadConfigFile hands it the
// opened Config.csv; the tests and the fuzz target hand it text.

#include <cstddef>
#include <istream>

class ConfigFile;

// Room for one line: the line and its terminating zero must fit into 2000 characters, so a
// line holds at most 1999 (a carriage return before the line feed is not counted).
inline constexpr std::size_t kLineBufferSize = 2000;
inline constexpr std::size_t kMaxLineLength = kLineBufferSize - 1;

// Reads the rows of a Config.csv from input into store and sets the cursors to the first
// entries of the two OP_CON maps (ConstraintCounter is left as it is).
//
// The first line is the header and is discarded whatever it holds or however long it is.
// Every further line is handed to ParseConfigLine, including the line that meets the end of
// the input, so a last line without line feed is stored and a final line feed gives one empty
// line, which matches no section. A line ends at a line feed; a carriage return just before
// it is removed.
//
// A data line longer than kMaxLineLength is skipped whole, up to and including its line feed:
// "error line longer than 1999 characters skipped in config file \n" is written and reading
// goes on with the next line. No line is ever cut, since a cut row would store wrong numbers.
//
// A read error (the stream's buffer throws) ends the reading: "error reading config file, rows
// after this point lost \n" is written, the rows read so far are kept and the stream is
// marked bad. The end of the input or a failed read always ends the loop.
//
// At most maxBytes of the input are read. Input beyond them ends the reading like a read
// error, with the same message; the line that was being read when the limit was reached is
// not stored. An input of exactly maxBytes is read whole.
inline constexpr std::size_t kNoByteLimit = static_cast<std::size_t>(-1);
void ReadConfigStream(ConfigFile& store, std::istream& input,
                      std::size_t maxBytes = kNoByteLimit);
