/*
 * Routes text through one process-wide function pointer that is never null, so WriteConsole calls
 * it unchecked.
 */
#include "platform/Console.hpp"

#include <cstdio>

namespace platform {
namespace {

void writeToStandardOutput(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

ConsoleWriter currentWriter = &writeToStandardOutput;

}  // namespace

void WriteConsole(const char* text) {
  if (text == nullptr) return;
  currentWriter(text);
}

ConsoleWriter SetConsoleWriter(ConsoleWriter writer) {
  ConsoleWriter previous = currentWriter;
  currentWriter = writer != nullptr ? writer : &writeToStandardOutput;
  // The default writer is reported as null, which selects it again when passed back in.
  return previous == &writeToStandardOutput ? nullptr : previous;
}

}  // namespace platform
