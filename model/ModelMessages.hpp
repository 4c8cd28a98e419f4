#pragma once
// The unit model's console texts. They are part of the unit's interface (an unattended run is
// read back from its console), so they stay byte for byte as they are, odd spellings included:
// "mose " with its trailing blank, and "/n" (slash, letter n) where a line feed was meant.

namespace model_messages {

inline constexpr const char* kInconsistentSolutionSpace = "Error in CModeSolutionSpace for mose ";
inline constexpr const char* kNoCooling = "Model was not able to provide cooling.";
inline constexpr const char* kLimitsExceeded = "Environmental conditions exceeded model limits./n";

// Followed by the error number in decimal and a line feed.
inline constexpr const char* kTessellationFailed =
    "An exception occurred in Tessellate. Exception Nr. ";

// A start-up cut short by an exception (an exhausted memory): the first text, what failed
// ("out of memory"), then one of the three ends, the mode's number in decimal after the
// second. The modes built before stay; the master's logger hears of it too.
inline constexpr const char* kIncomplete = "unit model incomplete: ";
inline constexpr const char* kIncompleteWhileCreating = " while creating the unit model\n";
inline constexpr const char* kIncompleteWhileBuildingMode = " while building mode ";
inline constexpr const char* kIncompleteWhileReading = " while reading the configuration\n";

}  // namespace model_messages
