#pragma once

// A page of the maker's (the online guide, the contact page) opened in the user's browser; without its
// address, a message over the window that says why in its place, so that the command never fails in
// silence.
//
//   open_maker_page(maker_services::address(*defaults, maker_services::contact), title, this, open_url);

#include <QMessageBox>
#include <QUrl>
#include <expected>
#include <functional>
#include <string>

namespace quillex::app {

// How a page is opened: the user's browser (QDesktopServices::openUrl); tests put their own.
using OpenUrl = std::function<bool(const QUrl&)>;

// Opens the page, or shows the message window-modal over `parent` under the command's `title` (it deletes
// itself once closed) and gives it.
QMessageBox* open_maker_page(const std::expected<std::string, std::string>& page, const std::string& title,
                             QWidget* parent, const OpenUrl& open_url);

}  // namespace quillex::app
