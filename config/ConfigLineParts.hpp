#pragma once
// How one line of Config.csv falls apart: the DataKey, the ModeName, the number text, and the
// number text's comma-separated pieces. The store files its rows from these parts, and the
// configuration checker reads the same parts to say which field of which line it means.

#include <string>
#include <vector>

struct ConfigLineParts {
  std::string DataKey;
  std::string ModeName;
  std::string NumberText;
};

// DataKey is the text before the first comma, ModeName the text between the first and the
// second comma, the number text what follows the second. Where a comma is missing, the
// remaining parts are the whole of what is left: no comma gives DataKey = ModeName = number
// text = the whole line; one comma gives ModeName = number text = the text after it.
ConfigLineParts SplitConfigLine(const std::string& line);

// The pieces of the number text between its commas, in order; an empty text is one empty
// piece, and a trailing comma gives a last empty piece. Each piece is one number of the row.
std::vector<std::string> SplitNumberPieces(const std::string& numberText);
