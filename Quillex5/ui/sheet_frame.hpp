#pragma once

// The one frame of a sheet: its size, a header with the title and a secondary text, the body, and a row of
// buttons in which only the main button takes Return, from anywhere in the sheet, and Cancel does what
// Escape does. The margins of the sheets, their sizes and the sizes of titles are named here once.
//
//   SheetFrame frame(*this, sheet_shapes::padded(12), sheet_sizes::new_family);
//   frame.title(shared_texts::new_family());
//   frame.body().addWidget(list_, 1);
//   frame.buttons().cancel();
//   create_ = frame.buttons().main(shared_texts::create());
//   connect(create_, &QPushButton::clicked, this, [this] { create(); });

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>
#include <string>

namespace quillex::app {

// The sizes of titles, after the text styles they stand for.
enum class TitleSize {
  Headline,     // the body's size, bold
  Third,        // the third-level title: a little larger, semibold
  Placeholder,  // the title of an empty state, in place of what is not there: larger, bold
  Second,       // the second-level title of sheets and windows: larger again, bold
};

// A title, as plain text on as many lines as it needs.
QLabel* title_label(const std::string& text, TitleSize size = TitleSize::Second, QWidget* parent = nullptr);
// A help text in the secondary style, as plain text on as many lines as it needs.
QLabel* secondary_label(const std::string& text, QWidget* parent = nullptr);
// A line between two parts of a sheet.
QFrame* sheet_divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

// A sheet's size: at least `least` (a zero height holds only the width), opened at `ideal` when it has one;
// `fixed` when the user cannot change it, `least` then being the size.
struct SheetSize {
  QSize least;
  QSize ideal;
  bool fixed = false;
};

namespace sheet_sizes {
inline constexpr SheetSize new_collection{{640, 480}, {880, 660}};
inline constexpr SheetSize new_family{{460, 0}, {}};
inline constexpr SheetSize collections{{600, 0}, {}};
inline constexpr SheetSize name{{320, 0}, {}};
inline constexpr SheetSize appearance{{660, 480}, {780, 560}};
inline constexpr SheetSize list_editor{{620, 0}, {}, true};
inline constexpr SheetSize lend{{380, 0}, {}, true};
inline constexpr SheetSize multi_card{{640, 440}, {760, 640}};
inline constexpr SheetSize roles{{}, {600, 600}};
inline constexpr SheetSize web_add{{820, 560}, {1000, 700}};
inline constexpr SheetSize site{{480, 420}, {560, 700}};
inline constexpr SheetSize site_fields{{380, 360}, {460, 560}};
inline constexpr SheetSize site_preview{{640, 520}, {1100, 760}};
inline constexpr SheetSize import{{560, 620}, {}, true};
// The archive's progress, its preview and the CSV export; a preview of a CSV file is wider.
inline constexpr SheetSize archive{{420, 0}, {}, true};
inline constexpr SheetSize csv_preview{{560, 0}, {}, true};
// The account's dialogs, whose review is wider.
inline constexpr SheetSize account{{520, 0}, {}, true};
inline constexpr SheetSize account_review{{600, 0}, {}, true};
}  // namespace sheet_sizes

// Where a sheet's parts stand: its content inside `outer`, then the header, the body and the row of buttons
// `spacing` apart, each inside its own margins, with the spacing between its own items.
struct SheetShape {
  QMargins outer;
  int spacing = 0;
  QMargins header;
  int header_spacing = 0;
  QMargins body;
  int body_spacing = 0;
  QMargins footer;
  // Below zero: the spacing of the sheet's parts.
  int footer_spacing = -1;
  // A divider under the header, and one over the row of buttons.
  bool header_divider = false;
  bool footer_divider = false;
};

namespace sheet_shapes {
// The bands of the wide sheets: the title and its text 24 points from the sides, the buttons under a divider.
inline constexpr QMargins title_band{24, 22, 24, 14};
inline constexpr QMargins button_band{24, 14, 24, 14};

// One column 20 points from every edge of the sheet, its parts and their items `spacing` apart.
constexpr SheetShape padded(int spacing) {
  return {.outer = {20, 20, 20, 20}, .spacing = spacing, .header_spacing = spacing, .body_spacing = spacing};
}
// A wide sheet of bands: its title and text over its body, a divider, then its buttons.
inline constexpr SheetShape banded{.header = title_band,
                                   .header_spacing = 4,
                                   .footer = button_band,
                                   .footer_spacing = 12,
                                   .footer_divider = true};
// A banded sheet with a divider under its header too.
inline constexpr SheetShape banded_divided{.header = title_band,
                                           .header_spacing = 4,
                                           .footer = button_band,
                                           .footer_spacing = 12,
                                           .header_divider = true,
                                           .footer_divider = true};
// The editor of several cards: a header 16 by 10 points inside, holding its titles and its buttons.
inline constexpr SheetShape multi_card{.header = {16, 10, 16, 10}};
// The site sheet: a header row over its panes; its status and buttons stand at its body's foot.
inline constexpr SheetShape site{.header = {20, 18, 20, 12}};
// The private fields over the site sheet: the header over a scrolling form, then OK.
inline constexpr SheetShape site_fields{
    .header = {20, 18, 20, 8}, .header_spacing = 4, .footer = {20, 8, 20, 16}};
// The site's preview: a header row of its title and buttons, the page between dividers, a footer note.
inline constexpr SheetShape site_preview{
    .header = {20, 12, 20, 12}, .footer = {20, 10, 20, 10}, .header_divider = true, .footer_divider = true};
// The account's dialogs: their form 20 points inside, then their buttons 8 points apart, 20 points from the
// sides and 16 from the bottom.
inline constexpr SheetShape account{.spacing = 14,
                                    .body = {20, 20, 20, 0},
                                    .body_spacing = 10,
                                    .footer = {20, 0, 20, 16},
                                    .footer_spacing = 8};
// The add-from-the-web sheet: a header row 16 points inside, the body between dividers, a bottom bar 12
// points inside.
inline constexpr SheetShape web_add{.header = {16, 16, 16, 16},
                                    .footer = {12, 12, 12, 12},
                                    .footer_spacing = 12,
                                    .header_divider = true,
                                    .footer_divider = true};
}  // namespace sheet_shapes

// A row of a sheet's buttons: controls at the leading end, a flexible space, then the trailing controls and
// buttons in the order they are added. No button of the row takes Return, except the main one, which takes
// it from anywhere in the sheet.
class SheetButtons {
 public:
  // Over a row of the sheet; the row's own items stay before the leading controls.
  SheetButtons(QDialog& sheet, QHBoxLayout& row);
  QHBoxLayout& row() const { return row_; }
  // A control at the leading end, after those given before it.
  void lead(QWidget* control, int stretch = 0);
  // A button at the leading end, which never takes Return.
  QPushButton* lead_button(const std::string& text);
  // A control at the trailing end, after those given before it.
  void trail(QWidget* control);
  // Cancel (or the text given): it rejects the sheet, as Escape does.
  QPushButton* cancel(const std::string& text = {});
  // A trailing button that never takes Return.
  QPushButton* button(const std::string& text);
  // The sheet's default button, which Return presses.
  QPushButton* main(const std::string& text);

 private:
  QDialog& sheet_;
  QHBoxLayout& row_;
  int leading_ = 0;
};

class SheetFrame {
 public:
  SheetFrame(QDialog& sheet, const SheetShape& shape, const SheetSize& size);
  // The title at the top of the header, after the symbol when one is named, and the secondary text under it.
  // A sheet without a window title takes this one, which is how a screen reader names the sheet.
  QLabel* title(const std::string& text, TitleSize size = TitleSize::Second, const std::string& symbol = {});
  QLabel* secondary(const std::string& text);
  QVBoxLayout& header() const { return *header_; }
  QVBoxLayout& body() const { return *body_; }
  SheetButtons& buttons() { return buttons_; }

 private:
  QDialog& sheet_;
  QVBoxLayout* column_;
  QVBoxLayout* header_;
  QVBoxLayout* body_;
  QHBoxLayout* footer_;
  SheetButtons buttons_;
};

// Gives the sheet its size.
void size_sheet(QDialog& sheet, const SheetSize& size);

}  // namespace quillex::app
