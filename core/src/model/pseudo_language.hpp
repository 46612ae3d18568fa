#pragma once

// The pseudo-language form of an interface text, for trying layouts on longer texts, letters outside
// ASCII and texts cut at either end: "Save" becomes "⟦Šàvé ····⟧". Format placeholders ("%@", "%%",
// "%1$@") are kept exactly, so the stretched text still formats.

#include <string>
#include <string_view>

namespace quillex::model::pseudo_language {

// The text with its plain letters accented, a tail of middle dots (a blank before every sixth), between
// "⟦" and "⟧". The empty text stays empty.
std::string stretched(std::string_view text);

}  // namespace quillex::model::pseudo_language
