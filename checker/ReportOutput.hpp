#pragma once
// The checker's report as text for a person and as JSON for other tools.

#include <ostream>

#include "checker/CheckReport.hpp"

namespace checker {

// FILE:LINE: error|warning [code] KEY (mode M): message, one finding a line; then each
// mode's summary, what the unit itself did, and the count of findings with the exit code.
void WriteTextReport(std::ostream& out, const CheckReport& report);

// {"file", "findings": [{"severity", "line", "key", "mode", "code", "message"}], "rule": {...},
// "rating_condition": {...}, "modes": [...], "state": {...}, "selections": [...], "unit": {...},
// "exit_code"}. Texts are escaped so that any bytes of the file give valid
// JSON (bytes above 127 as \u00XX, Latin-1); non-finite numbers are null.
void WriteJsonReport(std::ostream& out, const CheckReport& report);

}  // namespace checker
