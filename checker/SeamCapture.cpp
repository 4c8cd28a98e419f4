/*
 * Puts two recording functions in place of the process-wide console writer and waiter, and puts
 * the earlier ones back at the end. The functions carry no object, so what they record goes to
 * lists at file level. Texts and Waits return references to those lists, which Clear or the next
 * capture empties.
 */
#include "checker/SeamCapture.hpp"

#include "platform/BlockingWait.hpp"
#include "platform/Console.hpp"

namespace checker {
namespace {

std::vector<std::string> capturedTexts;
std::vector<long long> capturedWaits;
platform::ConsoleWriter previousWriter = nullptr;
platform::Waiter previousWaiter = nullptr;

void keepText(const char* text) { capturedTexts.emplace_back(text); }
void countWait(long long milliseconds) { capturedWaits.push_back(milliseconds); }

}  // namespace

SeamCapture::SeamCapture() {
  // The lists outlive a capture, so they are emptied before the new writer and waiter can add to
  // them.
  Clear();
  previousWriter = platform::SetConsoleWriter(&keepText);
  previousWaiter = platform::SetWaiter(&countWait);
}

SeamCapture::~SeamCapture() {
  platform::SetConsoleWriter(previousWriter);
  platform::SetWaiter(previousWaiter);
}

const std::vector<std::string>& SeamCapture::Texts() const { return capturedTexts; }
const std::vector<long long>& SeamCapture::Waits() const { return capturedWaits; }

void SeamCapture::Clear() {
  capturedTexts.clear();
  capturedWaits.clear();
}

}  // namespace checker
