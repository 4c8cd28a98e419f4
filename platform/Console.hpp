#pragma once
// Console text of the unit: the configuration's and the unit model's diagnostics and the
// location lines of instantiation go to standard output, exactly as given, with no line
// break added. Tests replace the writer through the seam below to read the texts back.

namespace platform {

using ConsoleWriter = void (*)(const char* text);

// Writes the text to standard output and flushes it, so that the unit's lines stand in
// order with whatever the master prints itself. A null text writes nothing.
void WriteConsole(const char* text);

// Replaces the writer (null restores standard output); returns the previous one.
ConsoleWriter SetConsoleWriter(ConsoleWriter writer);

}  // namespace platform
