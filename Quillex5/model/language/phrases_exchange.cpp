// The phrase helpers of the add-from-the-web sheet, the role proposals and the site publication.

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::phrases {

// The status is text, so a numeric code has to be turned into digits by the caller.
std::string web_failed(std::string_view source, std::string_view status) {
  return filled("web.failed", {{"source", source}, {"status", status}});
}
std::string web_source_plus(std::string_view base, std::string_view by) {
  return filled("web.sourcePlus", {{"base", base}, {"by", by}});
}
// Albums and volumes have a key each, chosen by the caller, so the noun is part of the translated
// text and is not passed in as a value.
std::string web_badge_albums(std::int64_t count) { return counted("web.badgeAlbums", count); }
std::string web_badge_volumes(std::int64_t count) { return counted("web.badgeVolumes", count); }
std::string web_basket(std::int64_t count) { return counted("web.basket", count); }
std::string web_add_count(std::int64_t count) { return counted("web.addCount", count); }
std::string web_choose_selected(std::int64_t count) { return counted("web.chooseSelected", count); }
std::string web_remove_selected(std::int64_t count) { return counted("web.removeSelected", count); }
// The result of number is a temporary here, without a named local. It lives until the end of the
// return statement, after filled has built its string, so the value can still be read when it is
// needed.
std::string web_complement_choose_several(std::int64_t count, std::string_view source) {
  return filled("web.complementChooseSeveral", {{"count", number(count)}, {"source", source}});
}
std::string web_adding(std::string_view done, std::string_view total) {
  return filled("web.adding", {{"done", done}, {"total", total}});
}

std::string roles_model_found(std::int64_t count) { return counted("roles.modelFound", count); }

// Sending and copying are separate steps with the same two places. The caller writes both numbers
// and calls the function for the step in progress.
std::string publish_step_sending(std::string_view done, std::string_view total) {
  return filled("publish.stepSending", {{"done", done}, {"total", total}});
}
std::string publish_step_copying(std::string_view done, std::string_view total) {
  return filled("publish.stepCopying", {{"done", done}, {"total", total}});
}
std::string publish_not_shown(std::string_view address, std::string_view folder) {
  return filled("publish.notShown", {{"address", address}, {"folder", folder}});
}
std::string publish_missing_images(std::int64_t count) { return counted("publish.missingImages", count); }
std::string publish_problem_refused(std::string_view path) {
  return filled("publish.problemRefused", {{"path", path}});
}
// The host is the name that was asked for and the names are those set against it. Several names
// have to be joined into one string beforehand.
std::string publish_certificate_other_name(std::string_view host, std::string_view names) {
  return filled("publish.certificateOtherName", {{"host", host}, {"names", names}});
}

}  // namespace quillex::app::phrases
